#!/usr/bin/env python3
"""slotmath's simulation beside the numpy reference, in one run: interleaved rounds of the same spins.

Each round runs `slotmath rtp MACHINE --threads 1` and then slot_sim.py on the same spins, for each
method. The walk plays the very same spins in both, so their figures must agree exactly (the script
fails when they do not); the random method draws its stops from different generators. Prints each
round, then per method the median and the best rate of each side and the ratio of the medians.

usage: compare.py SLOTMATH [--machine vellamire] [--spins 5000000] [--rounds 5] [--seed 1]
                  [--methods walk,random]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def numpy_python():
    for candidate in (sys.executable, "python3", "/usr/bin/python3"):
        try:
            if subprocess.run([candidate, "-c", "import numpy"], capture_output=True).returncode == 0:
                return candidate
        except OSError:
            continue
    sys.exit("compare.py: no Python with numpy found (install python3-numpy)")


def run_json(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("compare.py: " + " ".join(cmd) + " failed:\n" + out.stderr)
    return json.loads(out.stdout)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("slotmath", help="the slotmath program")
    ap.add_argument("--machine", default="vellamire")
    ap.add_argument("--spins", type=int, default=5_000_000)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--methods", default="walk,random")
    a = ap.parse_args()
    py = numpy_python()
    methods = a.methods.split(",")
    rates = {m: {"slotmath": [], "numpy": []} for m in methods}
    failed = False
    for r in range(a.rounds):
        for m in methods:
            c = run_json([a.slotmath, "rtp", a.machine, "--threads", "1", "--method", m, "--spins",
                          str(a.spins), "--seed", str(a.seed), "--json"])
            p = run_json([py, os.path.join(HERE, "slot_sim.py"), a.machine, "--method", m, "--spins",
                          str(a.spins), "--seed", str(a.seed)])
            rates[m]["slotmath"].append(c["spinsPerSecond"])
            rates[m]["numpy"].append(p["spinsPerSecond"])
            same = c["winningSpins"] == p["winningSpins"] and c["totalPayout"] == p["totalPayout"]
            note = ("same figures" if same else "FIGURES DIFFER") if m == "walk" else "own draws"
            if m == "walk" and not same:
                failed = True
            print(f"round {r + 1} {m:6s}  slotmath {c['spinsPerSecond'] / 1e6:7.2f} M/s "
                  f"(RTP {c['rtp']:.3f} %)   numpy {p['spinsPerSecond'] / 1e6:6.2f} M/s "
                  f"(RTP {p['rtp']:.3f} %)   {note}")
    print()
    for m in methods:
        cs, ps = rates[m]["slotmath"], rates[m]["numpy"]
        cm, pm = statistics.median(cs), statistics.median(ps)
        print(f"{m:6s}  slotmath median {cm / 1e6:.2f} M/s (best {max(cs) / 1e6:.2f}), numpy median "
              f"{pm / 1e6:.2f} M/s (best {max(ps) / 1e6:.2f}): ratio {cm / pm:.1f}x "
              f"(best to best {max(cs) / max(ps):.1f}x)")
    if failed:
        print("the walk's figures differ between slotmath and the reference", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
