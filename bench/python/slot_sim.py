#!/usr/bin/env python3
"""A vectorised (numpy) simulation of a machine's spins, independent of the game's code: the reference
slotmath's simulation is measured against.

It reads the theme's configuration files, builds and shuffles the strips as the reels do (the same
generator, seeded the same way, so a seed gives the same strips as `slotmath rtp --seed`), and plays:

  walk    the reels' own walk: each spin takes, from every column's running strip place, the next
          rows + 2 entries and shows the first rows. Its spins are the very spins of slotmath's walk,
          so the figures must agree to the last coin.
  random  independent uniform stops from numpy's generator: other draws than slotmath's, the same
          distribution.

Every line's pay is one table look-up: the pay of every possible sequence of a line's symbols is worked
out once by the pay rule, and a line's symbols, read for a whole batch of spins at once, index it.
Prints one JSON record.
"""
import argparse
import json
import os
import sys
import time

import numpy as np

MASK = (1 << 64) - 1


class Xoshiro:
    """The game's generator (xoshiro256** seeded by splitmix64) and its bounded draw (Lemire)."""

    def __init__(self, seed):
        x = seed & MASK
        self.s = []
        for _ in range(4):
            x = (x + 0x9E3779B97F4A7C15) & MASK
            z = x
            z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
            z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
            self.s.append(z ^ (z >> 31))

    @staticmethod
    def _rotl(v, k):
        return ((v << k) | (v >> (64 - k))) & MASK

    def next(self):
        s = self.s
        result = (self._rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = self._rotl(s[3], 45)
        return result

    def range(self, lo, hi):
        span = hi - lo + 1
        m = self.next() * span
        low = m & MASK
        if low < span:
            threshold = ((1 << 64) - span) % span
            while low < threshold:
                m = self.next() * span
                low = m & MASK
        return lo + (m >> 64)


def load_machine(folder):
    configs = os.path.join(folder, "configs")
    if not os.path.isdir(configs):
        configs = folder
    with open(os.path.join(configs, "configMachine.json")) as f:
        machine = json.load(f)
    with open(os.path.join(configs, "configPayouts.json")) as f:
        payouts = json.load(f)
    return machine, payouts


def line_pay(ids, symbol_tags, pays):
    """The pay rule applied to one line's symbol ids (0: an empty cell), as the game reads it."""
    counts = {}
    pending = 0
    only_wilds = False
    for k, sid in enumerate(ids):
        for t in symbol_tags[sid]:
            if k == 0:
                counts[t] = 1
                if t == "wild":
                    pending += 1
                    only_wilds = True
            elif t == "wild" and only_wilds:
                counts[t] = counts.get(t, 0) + 1
                pending += 1
            elif t == "wild":
                for tag in counts:
                    if counts[tag] == k:
                        counts[tag] += 1
            elif only_wilds or counts.get(t, 0) + pending == k:
                counts[t] = counts.get(t, 0) + pending + 1
                pending = 0
                only_wilds = False
    best = 0.0
    for tag, c in counts.items():
        row = pays.get(tag, [])
        if 1 <= c <= len(row) and row[c - 1] > best:
            best = row[c - 1]
    return best


class ReelSet:
    def __init__(self, machine, payouts, setup, rng):
        reels = machine["reels"]
        columns = setup["regular"]["columns"]
        self.rows = [c["rows"] for c in columns]
        ncols = len(columns)
        strips = [[] for _ in range(ncols)]
        for sid, symbol in enumerate(reels, start=1):
            for c, n in enumerate(symbol.get("reelStrips", [])[:ncols]):
                strips[c].extend([sid] * max(int(n), 0))
        if rng is not None:
            for strip in strips:
                for i in range(len(strip), 1, -1):
                    j = rng.range(1, i)
                    strip[i - 1], strip[j - 1] = strip[j - 1], strip[i - 1]
        self.length = [len(s) for s in strips]
        # Each strip followed by its first entries, so that a window never wraps.
        self.strips = [np.array([s[i % len(s)] for i in range(len(s) + r + 2)], dtype=np.int32)
                       for s, r in zip(strips, self.rows)]
        first = np.cumsum([0] + self.rows)
        cells = int(first[-1])
        self.cell_column = np.repeat(np.arange(ncols), self.rows)
        self.cell_row = np.concatenate([np.arange(r) for r in self.rows])
        self.lines = []
        for line in payouts["paylines"]:
            cells_of_line = []
            for p in line:
                if p < 1 or p > cells:
                    break
                cells_of_line.append(p - 1)
            self.lines.append(cells_of_line)
        symbol_tags = [[]] + [list(s.get("tags", [])) for s in reels]
        pays = {}
        for row in payouts["tags"]:
            name = row[0][0] if isinstance(row[0], list) else row[0]
            pays.setdefault(name, [float(v) for v in row[1:]])
        self.nids = len(reels) + 1
        # The pay of every sequence of ids a line of each length can show, indexed by the ids in base nids.
        self.tables = {}
        for n in {len(l) for l in self.lines}:
            table = np.zeros(self.nids ** n)
            for idx in range(self.nids ** n):
                ids, v = [], idx
                for _ in range(n):
                    ids.append(v % self.nids)
                    v //= self.nids
                table[idx] = line_pay(ids, symbol_tags, pays)
            self.tables[n] = table

    def wins(self, stops):
        """The win of each spin; stops is an (spins, columns) array of 0-based strip places."""
        # Each visible cell's ids for the whole batch once, already multiplied by the weight its place
        # on a line gives it; a line then adds its cells' arrays and looks the sum up.
        weighted = {}
        for cells in self.lines:
            for k, cell in enumerate(cells):
                if (cell, k) not in weighted:
                    c, r = self.cell_column[cell], self.cell_row[cell]
                    weighted[(cell, k)] = self.strips[c][stops[:, c] + r] * np.int32(self.nids ** k)
        total = np.zeros(stops.shape[0])
        for cells in self.lines:
            idx = weighted[(cells[0], 0)].copy() if cells else np.zeros(stops.shape[0], dtype=np.int32)
            for k in range(1, len(cells)):
                idx += weighted[(cells[k], k)]
            total += self.tables[len(cells)][idx]
        return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("machine", help="a theme folder, or a built-in machine id")
    ap.add_argument("--spins", type=int, default=1_000_000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--method", choices=["walk", "random"], default="walk")
    ap.add_argument("--batch", type=int, default=1 << 16)
    a = ap.parse_args()
    folder = a.machine
    if not os.path.isdir(folder):
        folder = os.path.join(here, "..", "..", "assets", "slots", "themes", a.machine)
    machine, payouts = load_machine(folder)
    rng = Xoshiro(a.seed)
    sets = [ReelSet(machine, payouts, setup, rng) for setup in machine["machineSetup"]]
    draws = np.random.default_rng(a.seed)

    start = time.perf_counter()
    spins = winning = 0
    total = 0.0
    done = 0
    while done < a.spins:
        n = min(a.batch, a.spins - done)
        win = np.zeros(n)
        for s in sets:
            length = np.array(s.length, dtype=np.int64)
            if a.method == "walk":
                # A fresh set has drawn rows + 1 entries per column; each spin then moves rows + 2 on.
                step = np.array(s.rows, dtype=np.int64) + 2
                first = (np.array(s.rows, dtype=np.int64) + 1) % length
                n_at = np.arange(done, done + n, dtype=np.int64)[:, None]
                stops = (first + (n_at % length) * (step % length)) % length
            else:
                stops = draws.integers(0, length, size=(n, len(length)))
            win += s.wins(stops)
        spins += n
        winning += int(np.count_nonzero(win > 0))
        total += float(win.sum())
        done += n
    secs = time.perf_counter() - start
    print(json.dumps({"machine": os.path.basename(os.path.normpath(folder)), "method": a.method,
                      "seed": a.seed, "spins": spins, "winningSpins": winning, "totalPayout": total,
                      "rtp": 100.0 * total / spins if spins else 0.0, "seconds": secs,
                      "spinsPerSecond": spins / secs if secs > 0 else 0.0}))


if __name__ == "__main__":
    sys.exit(main())
