#!/usr/bin/env python3
"""Draws one picture of the manifest: writes its SVG and rasterises it with rsvg-convert.

    draw.py JOB.json OUT.png

JOB.json holds the manifest entry ("path", "size", "make" with the recipe and its arguments). The SVG is
kept beside the job file (JOB.svg) so that a picture can be inspected or re-rendered by hand.
"""

import json
import os
import subprocess
import sys

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pictures import RECIPES  # noqa: E402
from svgkit import Doc  # noqa: E402


def draw(entry):
    make = dict(entry["make"])
    name = make.pop("recipe")
    if name not in RECIPES:
        raise SystemExit(f"draw.py: {entry['path']}: unknown recipe {name!r}")
    w, h = entry["size"]
    doc = Doc(w, h)
    RECIPES[name](doc, make)
    return doc.svg()


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: draw.py JOB.json OUT.png")
    job, out = sys.argv[1], sys.argv[2]
    with open(job, encoding="utf-8") as fh:
        entry = json.load(fh)
    svg = draw(entry)
    svg_path = os.path.splitext(job)[0] + ".svg"
    with open(svg_path, "w", encoding="utf-8") as fh:
        fh.write(svg)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    w, h = entry["size"]
    tmp = out + ".part"
    subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", tmp, svg_path], check=True)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
