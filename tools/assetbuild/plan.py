#!/usr/bin/env python3
"""Turns the asset manifest into build rules. Run by CMake when it configures the build.

    plan.py --manifest M --assets DIR --resources DIR --work DIR --npm DIR --out RULES.cmake

For every resource it writes a small job file into WORK/jobs (only when its content changed, so that
make sees an unchanged job as up to date) and one line of RULES.cmake:

    vellamire_asset(<kind> <output> <job or source> [<extra dependency> ...])

kind is "picture" (drawn from SVG), "sound" (synthesised) or "copy" (copied as it is).
"""

import argparse
import json
import os
import sys

# Pictures whose recipe embeds the hand-drawn forest.
FOREST_RECIPES = {"machineBackground", "splash", "lobbyBackground", "machineTile"}


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


def cmake_quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    ap = argparse.ArgumentParser()
    for opt in ("manifest", "assets", "resources", "work", "npm", "out"):
        ap.add_argument("--" + opt, required=True)
    a = ap.parse_args()
    with open(a.manifest, encoding="utf-8") as fh:
        manifest = json.load(fh)
    with open(os.path.join(a.assets, "sounds.json"), encoding="utf-8") as fh:
        sounds = json.load(fh)["sounds"]

    errors, lines, seen = [], [], set()
    for e in manifest["resources"]:
        path, make = e["path"], e["make"]
        if path in seen:
            errors.append(f"{path}: listed twice")
            continue
        seen.add(path)
        out = os.path.join(a.resources, path)
        job = os.path.join(a.work, "jobs", path + ".json")
        if "recipe" in make:
            if not e.get("size"):
                errors.append(f"{path}: a picture needs a size")
                continue
            write_if_changed(job, json.dumps(e, sort_keys=True, indent=1) + "\n")
            deps = [os.path.join(a.assets, "art", "forest-night.svg")] if make["recipe"] in FOREST_RECIPES else []
            lines.append(("picture", out, job, deps))
        elif "sound" in make:
            steps = sounds.get(make["sound"])
            if steps is None:
                errors.append(f"{path}: no sound recipe named {make['sound']!r} in sounds.json")
                continue
            write_if_changed(job, json.dumps({"path": path, "steps": steps}, indent=1) + "\n")
            lines.append(("sound", out, job, []))
        elif "copy" in make:
            src = make["copy"].replace("${NPM}", a.npm)
            if not os.path.isabs(src):
                src = os.path.join(a.assets, src)
            if not os.path.isfile(src):
                errors.append(f"{path}: source file {src} is missing")
                continue
            lines.append(("copy", out, src, []))
        else:
            errors.append(f"{path}: no way to make it (recipe, sound or copy)")

    if errors:
        sys.stderr.write("asset manifest problems:\n  " + "\n  ".join(errors) + "\n")
        return 1
    text = "# Written by tools/assetbuild/plan.py from assets/manifest.json; do not edit.\n"
    text += "".join(f"vellamire_asset({kind} {cmake_quote(out)} {cmake_quote(src)}"
                    + "".join(" " + cmake_quote(d) for d in deps) + ")\n"
                    for kind, out, src, deps in lines)
    write_if_changed(a.out, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
