#!/usr/bin/env python3
"""Synthesises one sound from its recipe with sox.

    sounds.py JOB.json OUT.mp3

JOB.json holds {"path": ..., "steps": [[sox arguments], ...]}; "{out}" in a step stands for OUT and
"{t0}", "{t1}", ... for scratch WAV files that live in a private folder for the length of the run.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: sounds.py JOB.json OUT.mp3")
    with open(sys.argv[1], encoding="utf-8") as fh:
        job = json.load(fh)
    out = os.path.abspath(sys.argv[2])
    os.makedirs(os.path.dirname(out), exist_ok=True)
    part = out + ".part.mp3"
    scratch = tempfile.mkdtemp(prefix="sound-")
    try:
        def fill(arg):
            if arg == "{out}":
                return part
            return re.sub(r"\{t(\d+)\}", lambda m: os.path.join(scratch, f"t{m.group(1)}.wav"), arg)

        for step in job["steps"]:
            cmd = ["sox", "-V1"] + [fill(a) for a in step]
            r = subprocess.run(cmd, capture_output=True, text=True)
            if r.returncode != 0:
                raise SystemExit(f"sounds.py: {job['path']}: sox failed: {' '.join(cmd)}\n{r.stderr}")
        os.replace(part, out)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if os.path.exists(part):
            os.remove(part)


if __name__ == "__main__":
    main()
