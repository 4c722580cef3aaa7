#!/usr/bin/env python3
"""Lays every picture of the resource folder out on labelled PNG pages for review, and lists the other
resources (sounds, fonts, particle descriptions, configurations) with their sizes on a last page.

    contact_sheet.py MANIFEST RESOURCE_DIR OUT_DIR [--jobs N]
"""

import argparse
import base64
import html
import json
import os
import struct
import subprocess
from concurrent.futures import ThreadPoolExecutor

PAGE_W, PAGE_H = 1800, 1300
CELL_W, CELL_H = 220, 250
COLS = PAGE_W // CELL_W
ROWS = (PAGE_H - 70) // CELL_H
BIG = 2  # pictures wider or taller than a cell take a block of BIG x BIG cells


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def checker(x, y, w, h):
    # a light checkerboard so that transparent pictures read as such
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="url(#chk)"/>')


def layout(entries):
    """Fills page after page: each page takes, in manifest order, every picture that still fits on it;
    small pictures take one cell, large ones a block of BIG x BIG cells."""
    def span_of(e):
        w, h = e["px"]
        return BIG if (w > CELL_W - 20 or h > CELL_H - 50) and max(w, h) >= 300 else 1

    pages, left = [], list(entries)
    while left:
        grid = [[False] * COLS for _ in range(ROWS)]
        page, rest = [], []
        for e in left:
            span = span_of(e)
            spot = next(((r, c) for r in range(ROWS - span + 1) for c in range(COLS - span + 1)
                         if all(not grid[r + i][c + j] for i in range(span) for j in range(span))), None)
            if spot is None:
                rest.append(e)
                continue
            r, c = spot
            for i in range(span):
                for j in range(span):
                    grid[r + i][c + j] = True
            page.append((e, r, c, span))
        pages.append(page)
        left = rest
    return pages


def page_svg(items, number, total, res_dir):
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           f'width="{PAGE_W}" height="{PAGE_H}">',
           '<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">'
           '<rect width="16" height="16" fill="#d8d4e0"/><rect width="8" height="8" fill="#bfb9cc"/>'
           '<rect x="8" y="8" width="8" height="8" fill="#bfb9cc"/></pattern></defs>',
           f'<rect width="{PAGE_W}" height="{PAGE_H}" fill="#f4f2f7"/>',
           f'<text x="20" y="40" font-family="DejaVu Sans" font-size="26" font-weight="bold" fill="#24093f">'
           f'Vellamire assets — page {number} of {total}</text>']
    for e, r, c, span in items:
        x, y = c * CELL_W + 6, 60 + r * CELL_H
        cw, ch = CELL_W * span - 12, CELL_H * span - 10
        iw, ih = e["px"]
        box_h = ch - 46
        k = min(1.0, (cw - 8) / iw, (box_h - 8) / ih)
        dw, dh = iw * k, ih * k
        out.append(f'<rect x="{x}" y="{y}" width="{cw}" height="{ch}" rx="6" fill="#ffffff" stroke="#c9c2d6"/>')
        out.append(checker(x + (cw - dw) / 2, y + 4 + (box_h - dh) / 2, dw, dh))
        with open(os.path.join(res_dir, e["path"]), "rb") as fh:
            data = base64.b64encode(fh.read()).decode("ascii")
        out.append(f'<image x="{x + (cw - dw) / 2:.1f}" y="{y + 4 + (box_h - dh) / 2:.1f}" width="{dw:.1f}" '
                   f'height="{dh:.1f}" xlink:href="data:image/png;base64,{data}"/>')
        label = e["path"]
        lines = [label[i:i + 34 * span] for i in range(0, len(label), 34 * span)][:2]
        for i, line in enumerate(lines):
            out.append(f'<text x="{x + 6}" y="{y + ch - 30 + i * 13}" font-family="DejaVu Sans" font-size="11" '
                       f'fill="#24093f">{html.escape(line)}</text>')
        note = f'{iw} x {ih}' + (f'  (drawn {e["drawn"][0]} x {e["drawn"][1]})' if e.get("drawn") and
                                  list(e["drawn"]) != [iw, ih] else "")
        out.append(f'<text x="{x + 6}" y="{y + ch - 4}" font-family="DejaVu Sans" font-size="10" '
                   f'fill="#6d6680">{note}</text>')
    out.append("</svg>")
    return "".join(out)


def others_svg(others, number, total, res_dir):
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{PAGE_W}" height="{PAGE_H}">',
           f'<rect width="{PAGE_W}" height="{PAGE_H}" fill="#f4f2f7"/>',
           f'<text x="20" y="40" font-family="DejaVu Sans" font-size="26" font-weight="bold" fill="#24093f">'
           f'Vellamire assets — page {number} of {total}: sounds, fonts, descriptions</text>']
    per_col = 58
    for i, e in enumerate(others):
        x = 20 + (i // per_col) * 600
        y = 80 + (i % per_col) * 20
        size = os.path.getsize(os.path.join(res_dir, e["path"]))
        out.append(f'<text x="{x}" y="{y}" font-family="DejaVu Sans Mono" font-size="13" fill="#24093f">'
                   f'{html.escape(e["path"])}  <tspan fill="#6d6680">{size // 1024 or 1} KiB</tspan></text>')
    out.append("</svg>")
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("manifest")
    ap.add_argument("resources")
    ap.add_argument("out")
    ap.add_argument("--jobs", type=int, default=2)
    a = ap.parse_args()
    with open(a.manifest, encoding="utf-8") as fh:
        manifest = json.load(fh)
    pictures, others, missing = [], [], []
    for e in manifest["resources"]:
        full = os.path.join(a.resources, e["path"])
        if not os.path.isfile(full):
            missing.append(e["path"])
            continue
        if e["path"].endswith(".png"):
            e = dict(e)
            e["px"] = png_size(full)
            pictures.append(e)
        else:
            others.append(e)
    if missing:
        raise SystemExit("contact sheet: missing from the resource folder:\n  " + "\n  ".join(missing))
    pages = layout(pictures)
    total = len(pages) + 1
    os.makedirs(a.out, exist_ok=True)
    svgs = [page_svg(p, i + 1, total, a.resources) for i, p in enumerate(pages)]
    svgs.append(others_svg(others, total, total, a.resources))

    def render(i):
        svg_path = os.path.join(a.out, f"page-{i + 1:02d}.svg")
        with open(svg_path, "w", encoding="utf-8") as fh:
            fh.write(svgs[i])
        subprocess.run(["rsvg-convert", "-o", os.path.join(a.out, f"page-{i + 1:02d}.png"), svg_path], check=True)
        os.remove(svg_path)

    with ThreadPoolExecutor(max(1, a.jobs)) as ex:
        list(ex.map(render, range(len(svgs))))
    print(f"contact sheet: {len(pictures)} pictures and {len(others)} other files on {total} pages in {a.out}")


if __name__ == "__main__":
    main()
