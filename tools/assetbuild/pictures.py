"""Every picture recipe of the game. A recipe is a function (doc, args) -> None that draws into a Doc
of the picture's pixel size; the manifest names the recipe and its arguments for each file."""

import math
import os

from svgkit import (PALETTES, Doc, button, circle, embed_svg, emoji, esc, f, fit_size, gem, gold_text, group,
                    mix, panel, path, rays, rect, round_button, sparkle, star_points, text)

ART_DIR = os.environ.get("VELLAMIRE_ART_DIR", "")

RECIPES = {}


def recipe(fn):
    RECIPES[fn.__name__] = fn
    return fn


def pal_of(args):
    return PALETTES[args.get("theme", "vellamire")]


def art(name):
    return os.path.join(ART_DIR, name)


# Hue turns that carry the violet forest into the other machines' palettes.
THEME_HUE = {"vellamire": 0, "bonusMachine": 200, "twoMachines": 70}


# --- backgrounds ----------------------------------------------------------------------------------------

def forest(doc, theme, x=0, y=0, w=None, h=None, mirror=False, moon=True):
    w, h = w or doc.w, h or doc.h
    extra = f'filter="{doc.hue(THEME_HUE[theme])}"' if THEME_HUE.get(theme) else ""
    layer = embed_svg(art("forest-night.svg"), 0, 0, w, h, without=() if moon else ("moonlight",))
    t = f"translate({f(x + w)},{f(y)}) scale(-1,1)" if mirror else f"translate({f(x)},{f(y)})"
    return group(layer, t, extra)


@recipe
def machineBackground(doc, a):
    """Full-screen machine backdrop: the forest with the reel windows and their gold frame."""
    theme = a["theme"]
    pal = PALETTES[theme]
    doc.add(forest(doc, theme))
    for block in a["blocks"]:
        # a narrow margin: the tournament panel stands left of the reels from x 0 to 216
        x0 = min(c[0] for c in block) - 16
        x1 = max(c[0] + c[2] for c in block) + 16
        y0 = min(c[1] for c in block) - 14
        y1 = max(c[1] + c[3] for c in block) + 14
        doc.add(rect(x0 - 8, y0 - 8, x1 - x0 + 16, y1 - y0 + 16, 30, fill="#000000", extra='opacity="0.35"'))
        doc.add(panel(doc, x0, y0, x1 - x0, y1 - y0, pal, r=24, border=8,
                      fill_stops=[pal["dark"], pal["deep"], pal["dark"]]))
        for (cx, cy, cw, ch) in block:
            well = doc.linear([pal["deep"], mix(pal["dark"], "#000000", 0.2), pal["deep"]])
            doc.add(rect(cx - 4, cy - 2, cw + 8, ch + 4, 12, fill=well, stroke=pal["gold3"], sw=1.5))
            shine = doc.linear([("0", "#ffffff", 0.10), ("0.5", "#ffffff", 0.0), ("1", "#000000", 0.25)])
            doc.add(rect(cx - 4, cy - 2, cw + 8, ch + 4, 12, fill=shine))
        for i in range(len(block) - 1):
            gx = (block[i][0] + block[i][2] + block[i + 1][0]) / 2
            doc.add(rect(gx - 1.5, y0 + 16, 3, y1 - y0 - 32, 1.5, fill=doc.linear([pal["gold3"], pal["gold1"],
                                                                                   pal["gold3"]])))
        doc.add(group([gem(doc, x0 + 10, (y0 + y1) / 2, 12, pal["accent"]),
                       gem(doc, x1 - 10, (y0 + y1) / 2, 12, pal["accent"])]))


@recipe
def splash(doc, a):
    pal = PALETTES["vellamire"]
    doc.add(forest(doc, "vellamire"))
    doc.add(rect(0, 0, doc.w, doc.h, fill=doc.radial([(0, "#000000", 0.0), (1, "#000000", 0.55)])))
    doc.add(circle(640, 300, 260, fill=doc.radial([(0, pal["glow"], 0.45), (1, pal["glow"], 0)])))
    doc.add(emoji("1f9da", 460, 150, 150), emoji("1f344", 690, 190, 120))
    doc.add(gold_text(doc, 640, 360, "VELLAMIRE", 118, pal, spacing=6))
    doc.add(text(doc, 640, 450, "ENCHANTED FOREST SLOTS", 34, fill=pal["glow"], spacing=8,
                 stroke=pal["deep"], sw=4))
    for x, y, r in ((360, 300, 16), (930, 280, 20), (820, 420, 12), (420, 440, 10)):
        doc.add(sparkle(x, y, r, pal["gold1"]))


@recipe
def lobbyBackground(doc, a):
    pal = PALETTES["vellamire"]
    doc.add(forest(doc, "vellamire", 0, 0, 1280, 720))
    doc.add(forest(doc, "vellamire", 1280, 0, 1280, 720, mirror=True, moon=False))
    doc.add(rect(0, 0, doc.w, 90, fill=doc.linear([("0", "#000000", 0.5), ("1", "#000000", 0)])))
    for x in range(200, doc.w, 420):
        doc.add(sparkle(x, 150 + (x * 37) % 120, 10 + (x % 7), pal["gold1"], 0.8))


@recipe
def freeSpinsAmbience(doc, a):
    """Laid over the machine during a free-spin run: a violet glow at the edges and falling stars. The reel
    frame (x 230-1050, y 68-505) and the tournament panel on the left cover the middle and the left edge,
    so the words stand in the free column right of the reels."""
    pal = PALETTES["vellamire"]
    doc.add(rect(0, 0, doc.w, doc.h, fill=doc.radial([(0, pal["glow"], 0.0), (0.6, pal["glow"], 0.0),
                                                      (1, pal["light"], 0.55)], r=0.75)))
    doc.add(rect(0, 0, doc.w, 110, fill=doc.linear([("0", pal["mid"], 0.7), ("1", pal["mid"], 0)])))
    for i in range(40):
        x = (i * 211) % doc.w
        y = (i * 97) % doc.h
        if 220 < x < 1060 and 90 < y < 520:
            continue
        doc.add(sparkle(x, y, 5 + (i % 5) * 2, pal["gold1"], 0.55 + (i % 3) * 0.15))
    doc.add(gold_text(doc, 1165, 250, "FREE", 44, pal, spacing=6))
    doc.add(gold_text(doc, 1165, 310, "SPINS", 44, pal, spacing=6))


# --- reel symbols -----------------------------------------------------------------------------------------

LETTER_COLOURS = {"J": ("#7dffb0", "#0f8a4a"), "Q": ("#ff9ccc", "#b0185e"), "K": ("#9cc8ff", "#1d4fc4"),
                  "A": ("#ffb08a", "#c42d12")}


def symbol_glow(doc, pal, w, h, color=None):
    c = color or pal["glow"]
    return circle(w / 2, h / 2, min(w, h) * 0.5, fill=doc.radial([(0, c, 0.55), (0.6, c, 0.15), (1, c, 0)]))


@recipe
def cardLetter(doc, a):
    """Card symbols as ornate letters: coloured serif capitals in a gold rim, with vines and a gem."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    letter = a["letter"]
    top, bottom = LETTER_COLOURS[letter]
    if a.get("theme") == "twoMachines":
        top, bottom = mix(top, "#ffffff", 0.2), mix(bottom, "#400010", 0.3)
    s = min(w, h)
    cx, cy = w / 2, h / 2 + s * 0.04
    doc.add(symbol_glow(doc, pal, w, h, bottom))
    # vines curling around the letter
    vine = pal["gold2"]
    doc.add(path(f"M{f(cx - s * 0.42)},{f(cy + s * 0.28)} C{f(cx - s * 0.5)},{f(cy - s * 0.05)} "
                 f"{f(cx - s * 0.2)},{f(cy - s * 0.05)} {f(cx - s * 0.3)},{f(cy - s * 0.32)}",
                 stroke=vine, sw=s * 0.03))
    doc.add(path(f"M{f(cx + s * 0.42)},{f(cy + s * 0.28)} C{f(cx + s * 0.5)},{f(cy - s * 0.05)} "
                 f"{f(cx + s * 0.2)},{f(cy - s * 0.05)} {f(cx + s * 0.3)},{f(cy - s * 0.32)}",
                 stroke=vine, sw=s * 0.03))
    for sx in (-1, 1):
        for k, (lx, ly) in enumerate(((0.38, 0.12), (0.31, -0.2), (0.45, 0.3))):
            doc.add(path(f"M{f(cx + sx * s * lx)},{f(cy + s * ly)} q{f(sx * s * 0.07)},{f(-s * 0.06)} "
                         f"{f(sx * s * 0.13)},{f(s * 0.0)} q{f(-sx * s * 0.06)},{f(s * 0.06)} "
                         f"{f(-sx * s * 0.13)},0 Z", fill=mix(pal["accent"], "#0a5a40", 0.3 * k)))
    fill = doc.linear(["#ffffff", top, bottom], 0, 0, 0, 1)
    size = s * 0.78
    doc.add(text(doc, cx + 2, cy + 4, letter, size, fill="#000000", family="DejaVu Serif", weight=700,
                 stroke="#000000", sw=size * 0.1, extra='opacity="0.5"'))
    doc.add(text(doc, cx, cy, letter, size, fill=fill, family="DejaVu Serif", weight=700,
                 stroke=doc.linear([pal["gold1"], pal["gold2"], pal["gold4"]]), sw=size * 0.075))
    doc.add(gem(doc, cx, cy - size * 0.5, s * 0.07, pal["glow"]))
    doc.add(sparkle(cx + size * 0.3, cy - size * 0.3, s * 0.06, "#ffffff", 0.9))


def medallion(doc, pal, w, h, ring=None, inner=None):
    s = min(w, h)
    cx, cy, r = w / 2, h / 2, s * 0.44
    ring = ring or [pal["gold1"], pal["gold2"], pal["gold3"], pal["gold4"]]
    inner = inner or [pal["light"], pal["mid"], pal["deep"]]
    return group([
        circle(cx, cy + 3, r + 2, fill="#000000", extra='opacity="0.45"'),
        circle(cx, cy, r, fill=doc.radial([(0, inner[0]), (0.6, inner[1]), (1, inner[2])], fy=0.35, fx=0.5)),
        circle(cx, cy, r, fill="none", stroke=doc.linear(ring, 0, 0, 1, 1), sw=s * 0.06),
        circle(cx, cy, r - s * 0.055, fill="none", stroke=pal["gold4"], sw=1.2, extra='opacity="0.7"'),
    ])


@recipe
def emojiMedallion(doc, a):
    """High symbols: the figure on a glowing medallion."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    inner = a.get("inner")
    doc.add(symbol_glow(doc, pal, w, h, a.get("glow")))
    doc.add(medallion(doc, pal, w, h, inner=inner))
    e = s * a.get("scale", 0.66)
    doc.add(emoji(a["emoji"], (w - e) / 2, (h - e) / 2 + s * a.get("dy", 0), e))
    if a.get("label"):
        label = a["label"]
        by = h / 2 + s * 0.33
        bw = s * 0.9
        doc.add(path(f"M{f(w / 2 - bw / 2)},{f(by - s * 0.09)} L{f(w / 2 + bw / 2)},{f(by - s * 0.09)} "
                     f"L{f(w / 2 + bw / 2 - s * 0.05)},{f(by)} L{f(w / 2 + bw / 2)},{f(by + s * 0.09)} "
                     f"L{f(w / 2 - bw / 2)},{f(by + s * 0.09)} L{f(w / 2 - bw / 2 + s * 0.05)},{f(by)} Z",
                     fill=doc.linear(a.get("banner", [pal["gold2"], pal["gold3"]])), stroke=pal["gold4"],
                     sw=1.5))
        fs = fit_size(label, bw * 0.8, s * 0.13)
        doc.add(text(doc, w / 2, by, label, fs, fill="#ffffff", stroke=pal["gold4"], sw=fs * 0.18))
    for k in range(a.get("sparkles", 2)):
        ang = math.radians(-40 + k * 140)
        doc.add(sparkle(w / 2 + math.cos(ang) * s * 0.42, h / 2 + math.sin(ang) * s * 0.42, s * 0.07,
                        "#ffffff", 0.9))


@recipe
def wildSymbol(doc, a):
    """The wild: a blazing golden star with WILD across it."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    cx, cy = w / 2, h / 2
    doc.add(rays(doc, cx, cy, s * 0.62, 16, pal["gold1"], 0.8))
    doc.add(circle(cx, cy, s * 0.42, fill=doc.radial([(0, "#ffffff", 0.95), (0.35, pal["gold2"], 0.8),
                                                      (1, pal["gold3"], 0)])))
    star_fill = [pal["gold1"], pal["accent"], pal["mid"]] if a.get("theme") == "twoMachines" else \
        [pal["gold1"], pal["gold2"], pal["gold3"]]
    doc.add(path(star_points(cx, cy - s * 0.02, s * 0.42, s * 0.19, 5), fill=doc.linear(star_fill),
                 stroke=pal["gold4"], sw=s * 0.025))
    doc.add(emoji(a.get("emoji", "2728"), cx - s * 0.16, cy - s * 0.3, s * 0.32))
    by = cy + s * 0.22
    doc.add(rect(cx - s * 0.46, by - s * 0.12, s * 0.92, s * 0.24, s * 0.1,
                 fill=doc.linear([pal["light"], pal["mid"], pal["deep"]]), stroke=pal["gold2"], sw=s * 0.025))
    doc.add(text(doc, cx, by + 1, "WILD", s * 0.2, fill=doc.linear([pal["gold1"], pal["gold2"]]),
                 stroke=pal["gold4"], sw=s * 0.02, spacing=2))


@recipe
def gemSymbol(doc, a):
    """A faceted gem drawn as vectors (the purple gem of the second machine)."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    cx, cy = w / 2, h / 2
    light, mid, dark = a["colors"]
    doc.add(symbol_glow(doc, pal, w, h, mid))
    top_y, gird_y, bot_y = cy - s * 0.3, cy - s * 0.08, cy + s * 0.38
    half = s * 0.4
    crown = f"M{f(cx - half * 0.6)},{f(top_y)} L{f(cx + half * 0.6)},{f(top_y)} L{f(cx + half)},{f(gird_y)} " \
            f"L{f(cx - half)},{f(gird_y)} Z"
    pav = f"M{f(cx - half)},{f(gird_y)} L{f(cx + half)},{f(gird_y)} L{f(cx)},{f(bot_y)} Z"
    doc.add(path(crown, fill=doc.linear([light, mid]), stroke=dark, sw=2))
    doc.add(path(pav, fill=doc.linear([mid, dark]), stroke=dark, sw=2))
    for fx in (-0.6, -0.2, 0.2, 0.6):
        doc.add(path(f"M{f(cx + half * fx)},{f(gird_y)} L{f(cx)},{f(bot_y)}", stroke=light, sw=1.2,
                     extra='opacity="0.6"'))
    doc.add(path(f"M{f(cx - half * 0.6)},{f(top_y)} L{f(cx - half * 0.25)},{f(gird_y)} L{f(cx)},{f(top_y)} "
                 f"L{f(cx + half * 0.25)},{f(gird_y)} L{f(cx + half * 0.6)},{f(top_y)}", stroke=light, sw=1.2))
    doc.add(sparkle(cx - half * 0.35, top_y + s * 0.08, s * 0.08, "#ffffff"))


@recipe
def diamondSymbol(doc, a):
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    doc.add(symbol_glow(doc, pal, w, h, "#8fd8ff"))
    doc.add(rays(doc, w / 2, h / 2, s * 0.5, 8, "#bfeaff", 0.5, 12))
    e = s * 0.78
    doc.add(emoji("1f48e", (w - e) / 2, (h - e) / 2, e))
    doc.add(sparkle(w / 2 + s * 0.28, h / 2 - s * 0.28, s * 0.1))
    doc.add(sparkle(w / 2 - s * 0.32, h / 2 + s * 0.2, s * 0.06))


# --- lobby tiles ------------------------------------------------------------------------------------------

@recipe
def machineTile(doc, a):
    """A machine's tile in the lobby: its name over a window for the miniature reels."""
    theme = a["theme"]
    pal = PALETTES[theme]
    w, h = doc.w, doc.h
    doc.add(rect(10, 14, w - 20, h - 20, 30, fill="#000000", extra='opacity="0.5"'))
    doc.add(group(forest(doc, theme, 8, 8, w - 16, h - 16),
                  extra=f'clip-path="{doc.clip(rect(8, 8, w - 16, h - 16, 26))}"'))
    doc.add(panel(doc, 4, 4, w - 8, h - 8, pal, r=28, border=8, fill_stops=[("0", pal["mid"], 0.35),
                                                                            ("1", pal["deep"], 0.75)]))
    # miniature reels sit 60 units below the tile's top plus their own column offsets
    for (x0, x1) in a["windows"]:
        doc.add(rect(x0 - 6, 204, x1 - x0 + 12, 132, 10, fill=pal["deep"], stroke=pal["gold2"], sw=3))
    for e, x, y, sz in a.get("emojis", []):
        doc.add(emoji(e, x, y, sz))
    title = a["title"]
    fs = fit_size(title, w - 70, 46, 0.8)
    doc.add(gold_text(doc, w / 2, 120, title, fs, pal))
    doc.add(text(doc, w / 2, 166, a.get("subtitle", ""), 18, fill=pal["glow"], spacing=3))
    if a.get("variant") == "bonus":
        doc.add(rect(w / 2 - 90, 42, 180, 34, 17, fill=doc.linear(["#ff8fb8", "#c2185b"]), stroke=pal["gold2"],
                     sw=2.5))
        doc.add(text(doc, w / 2, 59, "BONUS", 20, fill="#ffffff", stroke="#5a0727", sw=3, spacing=4))
    doc.add(rect(w / 2 - 110, 372, 220, 44, 22, fill=doc.linear([pal["gold2"], pal["gold3"]]),
                 stroke=pal["gold4"], sw=2))
    doc.add(text(doc, w / 2, 394, "PLAY", 24, fill="#3b1a00", spacing=4))


@recipe
def machineTileLock(doc, a):
    """Laid over a tile that the player's level has not opened yet: a veil and a padlock."""
    pal = PALETTES[a["theme"]]
    w, h = doc.w, doc.h
    doc.add(rect(8, 8, w - 16, h - 16, 26, fill=doc.linear([("0", "#05010c", 0.55), ("1", "#05010c", 0.8)])))
    doc.add(rect(8, 8, w - 16, h - 16, 26, fill="none", stroke="#8a8199", sw=4))
    # The lobby sets "Level N" across the tile 105 below its top, where the tile's own title lies: a dark
    # plate there keeps the two from running into each other.
    doc.add(rect(30, 105 - 34, w - 60, 76, 20, fill="#05010c", stroke="#8a8199", sw=2, extra='opacity="0.97"'))
    cx, cy = w / 2, 270
    doc.add(path(f"M{f(cx - 42)},{f(cy - 30)} L{f(cx - 42)},{f(cy - 70)} A42,42 0 0 1 {f(cx + 42)},{f(cy - 70)} "
                 f"L{f(cx + 42)},{f(cy - 30)}", stroke=doc.linear(["#f4f1fa", "#8d86a0"]), sw=16))
    doc.add(rect(cx - 68, cy - 34, 136, 110, 18, fill=doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]]),
                 stroke=pal["gold4"], sw=4))
    doc.add(circle(cx, cy + 12, 13, fill=pal["gold4"]))
    doc.add(rect(cx - 5, cy + 16, 10, 30, 4, fill=pal["gold4"]))


# --- HUD --------------------------------------------------------------------------------------------------

def coin_face(doc, cx, cy, r, pal, squash=1.0, back=False):
    rx = max(0.6, r * abs(squash))
    face = doc.radial([(0, pal["gold1"]), (0.7, pal["gold2"]), (1, pal["gold3"])], fx=0.35, fy=0.3) if not back \
        else doc.radial([(0, pal["gold2"]), (1, pal["gold4"])])
    parts = [f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(r)}" fill="{face}" stroke="{pal["gold4"]}" '
             f'stroke-width="{f(r * 0.08)}"/>']
    if rx > r * 0.3:
        parts.append(f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx * 0.76)}" ry="{f(r * 0.76)}" fill="none" '
                     f'stroke="{pal["gold3"]}" stroke-width="{f(r * 0.07)}"/>')
        star = star_points(0, 0, r * 0.46, r * 0.2, 5)
        parts.append(group(path(star, fill=pal["gold3"] if not back else pal["gold2"], stroke=pal["gold4"],
                                sw=r * 0.04), f"translate({f(cx)},{f(cy)}) scale({f(abs(squash))},1)"))
    return group(parts)


@recipe
def coinIcon(doc, a):
    pal = PALETTES["vellamire"]
    s = min(doc.w, doc.h)
    doc.add(circle(doc.w / 2, doc.h / 2 + s * 0.04, s * 0.44, fill="#000000", extra='opacity="0.35"'))
    doc.add(coin_face(doc, doc.w / 2, doc.h / 2, s * 0.44, pal))
    doc.add(sparkle(doc.w * 0.72, doc.h * 0.26, s * 0.12))


@recipe
def coinSheet(doc, a):
    """Six frames of a coin turning over, side by side, each 100 x 100."""
    pal = PALETTES["vellamire"]
    n = a.get("frames", 6)
    fw = doc.w / n
    for i in range(n):
        ang = math.radians(i * 180 / n)
        doc.add(coin_face(doc, fw * i + fw / 2, doc.h / 2, doc.h * 0.42, pal, math.cos(ang), back=i >= n / 2 + 0.5))


@recipe
def diamondIcon(doc, a):
    s = min(doc.w, doc.h)
    doc.add(circle(doc.w / 2, doc.h / 2, s * 0.5, fill=doc.radial([(0, "#bfeaff", 0.6), (1, "#bfeaff", 0)])))
    e = s * 1.0
    doc.add(emoji("1f48e", (doc.w - e) / 2, (doc.h - e) / 2, e))
    if s > 40:
        doc.add(sparkle(doc.w * 0.78, doc.h * 0.25, s * 0.12))


@recipe
def plate(doc, a):
    """The dark glass plates behind the name, the coins and the level bar of the HUD."""
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(rect(2, 2, w - 4, h - 4, (h - 4) / 2, fill=doc.linear([pal["deep"], pal["dark"], pal["deep"]]),
                 stroke=doc.linear([pal["gold1"], pal["gold3"]]), sw=2.5))
    doc.add(rect(8, 5, w - 16, h * 0.35, h * 0.2, fill=doc.linear([("0", "#ffffff", 0.18), ("1", "#ffffff", 0)])))


@recipe
def progressBar(doc, a):
    w, h = doc.w, doc.h
    # The HUD writes "LVL N" in white across the bar: the teal stays deep enough under the type to read.
    doc.add(rect(1, 3, w - 2, h - 6, (h - 6) / 2, fill=doc.linear(["#3fdcbc", "#12977f", "#07584b"]),
                 stroke="#06453a", sw=1.5))
    doc.add(rect(6, 6, w - 12, (h - 6) * 0.3, h * 0.15, fill=doc.linear([("0", "#ffffff", 0.45),
                                                                        ("1", "#ffffff", 0.0)])))
    for x in range(14, w, 28):
        doc.add(sparkle(x, h / 2 + 3, 3, "#ffffff", 0.5))


def glyph_home(cx, cy, r):
    return path(f"M{f(cx - r * 0.55)},{f(cy)} L{f(cx)},{f(cy - r * 0.5)} L{f(cx + r * 0.55)},{f(cy)} "
                f"L{f(cx + r * 0.38)},{f(cy)} L{f(cx + r * 0.38)},{f(cy + r * 0.45)} L{f(cx + r * 0.1)},{f(cy + r * 0.45)} "
                f"L{f(cx + r * 0.1)},{f(cy + r * 0.15)} L{f(cx - r * 0.1)},{f(cy + r * 0.15)} "
                f"L{f(cx - r * 0.1)},{f(cy + r * 0.45)} L{f(cx - r * 0.38)},{f(cy + r * 0.45)} "
                f"L{f(cx - r * 0.38)},{f(cy)} Z", fill="#ffffff", stroke="#1d0636", sw=max(1, r * 0.06))


def glyph_menu(cx, cy, r):
    return group([rect(cx - r * 0.5, cy - r * 0.42 + i * r * 0.34, r, r * 0.17, r * 0.08, fill="#ffffff",
                       stroke="#1d0636", sw=max(0.8, r * 0.04)) for i in range(3)])


def glyph_x(cx, cy, r):
    d = r * 0.38
    return path(f"M{f(cx - d)},{f(cy - d)} L{f(cx + d)},{f(cy + d)} M{f(cx + d)},{f(cy - d)} L{f(cx - d)},{f(cy + d)}",
                stroke="#ffffff", sw=r * 0.2)


def glyph_arrow(direction):
    def draw(cx, cy, r):
        k = 1 if direction == "right" else -1
        return path(f"M{f(cx - k * r * 0.25)},{f(cy - r * 0.45)} L{f(cx + k * r * 0.3)},{f(cy)} "
                    f"L{f(cx - k * r * 0.25)},{f(cy + r * 0.45)}", stroke="#ffffff", sw=r * 0.2)
    return draw


GLYPHS = {"home": glyph_home, "menu": glyph_menu, "x": glyph_x, "left": glyph_arrow("left"),
          "right": glyph_arrow("right")}


@recipe
def roundButton(doc, a):
    doc.add(round_button(doc, doc.w, doc.h, GLYPHS[a["glyph"]], a.get("style", "violet"), a.get("pressed", False)))


@recipe
def pillButton(doc, a):
    doc.add(button(doc, doc.w, doc.h, a.get("label", ""), a.get("style", "gold"), a.get("pressed", False),
                   r=a.get("r"), size=a.get("size")))


@recipe
def arrowTab(doc, a):
    """A tall arrow (page arrows, the tournament tab, the profile's page arrows)."""
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    k = 1 if a["direction"] == "right" else -1
    cx = w / 2
    pts = (f"M{f(cx - k * w * 0.32)},{f(h * 0.08)} L{f(cx + k * w * 0.4)},{f(h / 2)} "
           f"L{f(cx - k * w * 0.32)},{f(h * 0.92)} L{f(cx - k * w * 0.12)},{f(h / 2)} Z")
    doc.add(path(pts, fill="#000000", extra=f'opacity="0.4" transform="translate(0,{f(h * 0.03)})"'))
    doc.add(path(pts, fill=doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]]), stroke=pal["gold4"],
                 sw=max(1.5, w * 0.05)))


@recipe
def levelDot(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    if a.get("on"):
        doc.add(circle(s / 2, s / 2, s * 0.48, fill=doc.radial([(0, "#ffffff", 1), (0.5, pal["gold2"], 1),
                                                                (1, pal["gold3"], 0.2)])))
        doc.add(sparkle(s / 2, s / 2, s * 0.3, "#ffffff"))
    else:
        doc.add(circle(s / 2, s / 2, s * 0.36, fill=pal["dark"], stroke=pal["light"], sw=2))


@recipe
def favourite(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    star = star_points(s / 2, s / 2 + s * 0.04, s * 0.46, s * 0.2, 5)
    if a.get("on"):
        doc.add(circle(s / 2, s / 2, s * 0.5, fill=doc.radial([(0, pal["gold1"], 0.7), (1, pal["gold1"], 0)])))
        doc.add(path(star, fill=doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]]), stroke=pal["gold4"], sw=2.5))
    else:
        doc.add(path(star, fill=pal["deep"], stroke=pal["glow"], sw=3, extra='opacity="0.9"'))


@recipe
def levelStar(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    s = min(w, h)
    doc.add(rays(doc, w / 2, h / 2, s * 0.5, 12, pal["gold1"], 0.7))
    doc.add(path(star_points(w / 2, h / 2 + s * 0.04, s * 0.46, s * 0.24, 5), fill=doc.linear(
        [pal["gold1"], pal["gold2"], pal["gold3"]]), stroke=pal["gold4"], sw=s * 0.03))
    doc.add(path(star_points(w / 2, h / 2 + s * 0.04, s * 0.34, s * 0.18, 5), fill=doc.linear(
        [pal["light"], pal["mid"]]), stroke=pal["gold3"], sw=s * 0.015))


@recipe
def coinPile(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    r = h * 0.2
    doc.add(f'<ellipse cx="{f(w / 2)}" cy="{f(h * 0.88)}" rx="{f(w * 0.45)}" ry="{f(h * 0.08)}" fill="#000" '
            f'opacity="0.4"/>')
    spots = [(0.2, 0.75), (0.38, 0.78), (0.56, 0.76), (0.74, 0.74), (0.3, 0.58), (0.5, 0.6), (0.68, 0.57),
             (0.4, 0.42), (0.58, 0.42), (0.49, 0.27)]
    for x, y in spots:
        doc.add(coin_face(doc, w * x, h * y, r, pal))
    doc.add(emoji("1f4b0", w * 0.72, h * 0.05, h * 0.45))
    doc.add(sparkle(w * 0.2, h * 0.3, h * 0.08), sparkle(w * 0.85, h * 0.62, h * 0.06))


@recipe
def avatar(doc, a):
    """A player picture: a creature of the forest on a coloured medallion."""
    pal = PALETTES["vellamire"]
    s = doc.w
    bg = a["bg"]
    doc.add(circle(s / 2, s / 2, s * 0.48, fill=doc.radial([(0, bg[0]), (1, bg[1])], fy=0.3)))
    pattern = a.get("pattern", 0)
    if pattern == 1:
        for i in range(8):
            ang = math.radians(i * 45)
            doc.add(sparkle(s / 2 + math.cos(ang) * s * 0.37, s / 2 + math.sin(ang) * s * 0.37, s * 0.04,
                            "#ffffff", 0.55))
    elif pattern == 2:
        doc.add(rays(doc, s / 2, s / 2, s * 0.48, 12, "#ffffff", 0.35))
    elif pattern == 3:
        doc.add(circle(s / 2, s / 2, s * 0.36, fill="none", stroke="#ffffff", sw=s * 0.02, extra='opacity="0.35"'))
    elif pattern == 4:
        for i in range(5):
            doc.add(circle(s * (0.2 + i * 0.15), s * 0.82, s * 0.05, fill="#ffffff", extra='opacity="0.3"'))
    if a.get("emoji"):
        e = s * 0.66
        doc.add(emoji(a["emoji"], (s - e) / 2, (s - e) / 2 + s * 0.02, e))
    else:
        doc.add(circle(s / 2, s * 0.4, s * 0.17, fill="#d9cdea"))
        doc.add(path(f"M{f(s * 0.22)},{f(s * 0.82)} C{f(s * 0.24)},{f(s * 0.56)} {f(s * 0.76)},{f(s * 0.56)} "
                     f"{f(s * 0.78)},{f(s * 0.82)} Z", fill="#d9cdea"))
    doc.add(circle(s / 2, s / 2, s * 0.46, fill="none", stroke=doc.linear([pal["gold1"], pal["gold3"]], 0, 0, 1, 1),
                   sw=s * 0.05))


@recipe
def frame(doc, a):
    """A framed panel with an optional title; the backgrounds of overlays, menus and popups."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    # "foot": the bottom units are a plain strip of the panel's night glass, edge to edge and without rim
    # or ornament, so that small type set near the bottom-left corner reads on a flat ground.
    foot = a.get("foot", 0)
    if foot:
        doc.add(rect(0, h - foot - 30, w, foot + 30, 0, fill=doc.linear([pal["dark"], pal["deep"]])))
        doc.add(rect(0, h - foot - 1, w, 2, 0, fill=pal["gold3"], extra='opacity="0.7"'))
    body = h - foot if foot else h
    doc.add(rect(10, 14, w - 20, body - 20, a.get("r", 30), fill="#000000", extra='opacity="0.45"'))
    doc.add(panel(doc, 4, 4, w - 8, body - (6 if foot else 12), pal, r=a.get("r", 28),
                  border=a.get("border", 8), ornaments=a.get("ornaments", True), alpha=a.get("alpha", 1.0)))
    if a.get("emoji"):
        for e, x, y, sz in a["emoji"]:
            doc.add(emoji(e, x, y, sz))
    if a.get("title"):
        fs = fit_size(a["title"], w * 0.8, a.get("titleSize", 44))
        doc.add(gold_text(doc, w / 2, a.get("titleY", 48), a["title"], fs, pal, spacing=2))
    if a.get("subtitle"):
        doc.add(text(doc, w / 2, a.get("subtitleY", 96), a["subtitle"], a.get("subtitleSize", 22),
                     fill=pal["glow"], spacing=3))
    if a.get("seat"):
        # A round dark seat for a picture the screen sets into the panel's corner, over the rim.
        cx, cy, r = a["seat"]
        doc.add(circle(cx, cy, r, fill=doc.linear([pal["deep"], "#000000"]), stroke=pal["gold2"], sw=4))
    if a.get("well"):
        x, y, ww, hh = a["well"]
        # A light well carries dark type (the free-coins count); the dark one, light type.
        if a.get("wellTone") == "light":
            fill, extra = doc.linear(["#fff6de", "#e9cf8a"]), ""
        else:
            fill, extra = doc.linear([pal["deep"], "#000000"]), 'opacity="0.85"'
        doc.add(rect(x, y, ww, hh, 18, fill=fill, stroke=pal["gold3"], sw=2, extra=extra))


@recipe
def glassCell(doc, a):
    """Rows of menus and tables: a bar of tinted glass with a thin rim."""
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    tone = a.get("tone", "violet")
    tops = {"violet": (pal["mid"], pal["dark"]), "yellow": ("#b88a12", "#5e4104"), "red": ("#b0243f", "#5a0a1c"),
            "grey": ("#4a4458", "#26222f"), "me": ("#8a6a10", "#3e2c03")}
    t, b = tops[tone]
    doc.add(rect(3, 3, w - 6, h - 6, a.get("r", 14), fill=doc.linear([t, b]),
                 stroke=doc.linear([pal["gold1"], pal["gold3"]]), sw=2))
    doc.add(rect(8, 6, w - 16, (h - 12) * 0.4, 10, fill=doc.linear([("0", "#ffffff", 0.2), ("1", "#ffffff", 0)])))
    if a.get("arrow"):
        doc.add(path(f"M{f(w - 34)},{f(h / 2 - 10)} L{f(w - 22)},{f(h / 2)} L{f(w - 34)},{f(h / 2 + 10)}",
                     stroke=pal["gold1"], sw=4))


@recipe
def toggle(doc, a):
    w, h = doc.w, doc.h
    on = a.get("on")
    doc.add(rect(2, 2, w - 4, h - 4, (h - 4) / 2, fill=doc.linear(["#5ff2c8", "#0e8f7a"] if on
                                                                   else ["#6d6680", "#2c2838"]),
                 stroke="#1d0636", sw=2))
    kx = w - h / 2 if on else h / 2
    doc.add(circle(kx, h / 2, h / 2 - 5, fill=doc.linear(["#ffffff", "#d9d4e3"]), stroke="#1d0636", sw=1.5))
    doc.add(text(doc, (h / 2 + 6) if on else (w - h / 2 - 6), h / 2, "ON" if on else "OFF", h * 0.36,
                 fill="#ffffff", anchor="middle"))


# --- machine bottom bar and overlays ---------------------------------------------------------------------

@recipe
def bottomBar(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(rect(0, 10, w, h - 10, 0, fill=doc.linear([("0", pal["dark"], 0.92), ("1", pal["deep"], 0.98)])))
    doc.add(rect(0, 8, w, 5, 0, fill=doc.linear([pal["gold3"], pal["gold1"], pal["gold3"]], 0, 0, 1, 0)))
    for x in range(40, w, 160):
        doc.add(gem(doc, x, 10, 6, pal["glow"]))
    # wells behind the bet and the win, centred where the bar's two numbers stand (689 and 900, 20 below
    # the bar's centre line at 575)
    for cx, ww, label in ((689, 120, "BET"), (900, 190, "WIN")):
        doc.add(rect(cx - ww / 2, h / 2 + 2, ww, 44, 14, fill=doc.linear([pal["deep"], "#000000"]),
                     stroke=pal["gold2"], sw=2))
        doc.add(text(doc, cx, h / 2 - 12, label, 14, fill=pal["glow"], spacing=3))


@recipe
def spinButton(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    style = a.get("style", "green")
    pressed = a.get("pressed", False)
    from svgkit import BUTTON_STYLES, _shade
    top, bottom, rim_l, rim_d, _ = BUTTON_STYLES[style]
    if pressed:
        top, bottom = _shade(top, 0.75), _shade(bottom, 0.7)
    drop = 4 if pressed else 0
    cx, cy = w / 2, h / 2
    rx, ry = w / 2 - 6, h / 2 - 8
    if not pressed:
        doc.add(f'<ellipse cx="{f(cx)}" cy="{f(cy + 5)}" rx="{f(rx)}" ry="{f(ry)}" fill="#000" opacity="0.5"/>')
    doc.add(f'<ellipse cx="{f(cx)}" cy="{f(cy + drop)}" rx="{f(rx)}" ry="{f(ry)}" fill="{doc.linear([top, bottom])}" '
            f'stroke="{doc.linear([pal["gold1"], pal["gold3"]])}" stroke-width="5"/>')
    if not pressed:
        doc.add(f'<ellipse cx="{f(cx)}" cy="{f(cy - ry * 0.45)}" rx="{f(rx * 0.78)}" ry="{f(ry * 0.4)}" '
                f'fill="{doc.linear([("0", "#ffffff", 0.6), ("1", "#ffffff", 0.05)])}"/>')
    else:
        doc.add(f'<ellipse cx="{f(cx)}" cy="{f(cy + drop)}" rx="{f(rx)}" ry="{f(ry)}" '
                f'fill="{doc.linear([("0", "#000000", 0.4), ("0.4", "#000000", 0)])}"/>')
    label = a["label"]
    fs = fit_size(label, w * 0.78, a.get("size", 44))
    doc.add(text(doc, cx, cy + drop + (fs * 0.0 if not a.get("sub") else -8), label, fs, fill="#ffffff",
                 stroke=rim_d, sw=fs * 0.14, spacing=1))
    if a.get("sub"):
        doc.add(text(doc, cx, cy + drop + 24, a["sub"], 15, fill="#ffffff", stroke=rim_d, sw=3, spacing=2))
    if a.get("icon"):
        doc.add(a["icon"])


@recipe
def digit(doc, a):
    """One digit of the image numbers (pay-line badges and the free-spin counter)."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    ch = a["char"]
    style = a.get("style", "gold")
    if style == "gold":
        fill = doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]])
        rim = pal["gold4"]
    else:
        fill = doc.linear(["#ffffff", pal["glow"], pal["light"]])
        rim = pal["deep"]
    size = h * 0.98
    doc.add(text(doc, w / 2, h / 2 + h * 0.04 + 3, ch, size, fill="#000000", stroke="#000000", sw=h * 0.12,
                 extra='opacity="0.45"'))
    doc.add(text(doc, w / 2, h / 2 + h * 0.04, ch, size, fill=fill, stroke=rim, sw=h * 0.09))


@recipe
def payBadge(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    doc.add(circle(s / 2, s / 2, s * 0.46, fill=doc.radial([(0, pal["light"]), (0.7, pal["mid"]), (1, pal["deep"])],
                                                            fy=0.3), stroke=doc.linear([pal["gold1"], pal["gold3"]]),
                   sw=s * 0.06))
    doc.add(circle(s / 2, s / 2, s * 0.36, fill="none", stroke=pal["gold3"], sw=1.2, extra='opacity="0.7"'))


@recipe
def glowLight(doc, a):
    color = a.get("color", "#fff1a8")
    s = doc.w
    doc.add(circle(s / 2, s / 2, s * 0.5, fill=doc.radial([(0, "#ffffff", 1), (0.25, color, 0.8), (1, color, 0)])))
    doc.add(rays(doc, s / 2, s / 2, s * 0.5, a.get("rays", 8), "#ffffff", 0.5, 10))


@recipe
def bannerWord(doc, a):
    """Big celebration lettering (five of a kind, free spins titles)."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    if a.get("rays"):
        doc.add(rays(doc, w / 2, h / 2, max(w, h) * 0.55, 14, pal["gold1"], 0.45))
    if a.get("ribbon"):
        doc.add(path(f"M10,{f(h * 0.25)} L{f(w - 10)},{f(h * 0.25)} L{f(w - 40)},{f(h * 0.5)} L{f(w - 10)},{f(h * 0.75)} "
                     f"L10,{f(h * 0.75)} L40,{f(h * 0.5)} Z", fill=doc.linear([pal["light"], pal["mid"], pal["deep"]]),
                     stroke=pal["gold2"], sw=4))
    fs = fit_size(a["text"], w * 0.88, a.get("size", h * 0.6), a.get("perChar", 0.66))
    doc.add(gold_text(doc, w / 2, h / 2, a["text"], fs, pal, spacing=a.get("spacing", 2)))
    for x, y, r in a.get("sparkles", []):
        doc.add(sparkle(x, y, r))


@recipe
def choiceCard(doc, a):
    """The two choices of a scatter win: a card with an emblem and a caption. The overlay writes the
    amount 35 units below the card's centre, so the band around it stays clear: the title sits above it
    and the caption along the bottom edge."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    doc.add(panel(doc, 4, 4, w - 8, h - 8, pal, r=24, border=6))
    doc.add(emoji(a["emoji"], 24, (h - 110) / 2, 110))
    fs = fit_size(a["title"], w - 170, 38)
    doc.add(gold_text(doc, 140 + (w - 160) / 2, h / 2 - 28, a["title"], fs, pal))
    doc.add(text(doc, 140 + (w - 160) / 2, h - 22, a.get("subtitle", "TAP TO CHOOSE"), 13,
                 fill=pal["glow"], spacing=3))


# --- tournament panel ---------------------------------------------------------------------------------

@recipe
def tournamentPanel(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(rect(0, 0, w - 4, h, 0, fill=doc.linear([("0", pal["dark"], 0.93), ("1", pal["deep"], 0.97)])))
    doc.add(rect(w - 6, 0, 6, h, 0, fill=doc.linear([pal["gold1"], pal["gold3"]])))
    doc.add(rect(0, h - 5, w - 4, 5, 0, fill=doc.linear([pal["gold3"], pal["gold1"]], 0, 0, 1, 0)))
    doc.add(emoji("1f3c6", w / 2 - 14, 10, 28))
    doc.add(text(doc, w / 2, 44, "TOURNAMENT", 15, fill=pal["gold2"], spacing=3))
    # the rank window: 203 x 282 centred at y 315
    doc.add(rect(w / 2 - 104, 172, 208, 286, 12, fill="#000000", stroke=pal["gold3"], sw=1.5,
                 extra='opacity="0.55"'))


@recipe
def signUpPlate(doc, a):
    """The sign-up block of a tournament offer: a glass plate, a gold rule under the users count and a
    gold, a silver and a bronze mark beside the three prize lines."""
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(rect(2, 2, w - 4, h - 4, 12, fill=doc.linear([("0", pal["mid"], 0.85), ("1", pal["deep"], 0.95)]),
                 stroke=doc.linear([pal["gold1"], pal["gold3"]]), sw=1.5))
    doc.add(rect(8, 5, w - 16, 20, 8, fill=doc.linear([("0", "#ffffff", 0.18), ("1", "#ffffff", 0)])))
    doc.add(rect(14, a["rule"], w - 28, 1.5, 0, fill=pal["gold3"], extra='opacity="0.8"'))
    metals = [(pal["gold1"], pal["gold3"]), ("#f4f4f8", "#8d8a99"), ("#f3bd8a", "#8a4b17")]
    for y, (c1, c2) in zip(a["marks"], metals):
        doc.add(circle(a.get("markX", 28), y, 7, fill=doc.linear([c1, c2]), stroke="#1d0636", sw=1))


@recipe
def veil(doc, a):
    w, h = doc.w, doc.h
    doc.add(rect(0, 0, w, h, a.get("r", 10), fill=a.get("color", "#1a1622"),
                 extra=f'opacity="{f(a.get("opacity", 0.8))}"'))
    if a.get("label"):
        doc.add(text(doc, w / 2, h / 2 + 60, a["label"], 18, fill="#e9ddff", spacing=2))


@recipe
def spinner(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    for i in range(12):
        ang = math.radians(i * 30 - 90)
        op = 0.15 + 0.85 * i / 11
        doc.add(circle(s / 2 + math.cos(ang) * s * 0.38, s / 2 + math.sin(ang) * s * 0.38, s * 0.075,
                       fill=pal["gold1"], extra=f'opacity="{f(op)}"'))


@recipe
def rankArrow(doc, a):
    up = a["direction"] == "up"
    w, h = doc.w, doc.h
    c1, c2 = ("#7dff9a", "#138a3c") if up else ("#ff8f8f", "#b0182a")
    d = (f"M{f(w / 2)},2 L{f(w - 2)},{f(h * 0.5)} L{f(w * 0.68)},{f(h * 0.5)} L{f(w * 0.68)},{f(h - 2)} "
         f"L{f(w * 0.32)},{f(h - 2)} L{f(w * 0.32)},{f(h * 0.5)} L2,{f(h * 0.5)} Z")
    t = None if up else f"rotate(180 {f(w / 2)} {f(h / 2)})"
    doc.add(group(path(d, fill=doc.linear([c1, c2]), stroke="#1d0636", sw=2), t))


# --- lobby extras ---------------------------------------------------------------------------------------

@recipe
def iconBadge(doc, a):
    """A round badge with an emoji (statistics icon, the strip's cards)."""
    pal = PALETTES["vellamire"]
    s = min(doc.w, doc.h)
    doc.add(medallion(doc, pal, doc.w, doc.h))
    e = s * 0.56
    doc.add(emoji(a["emoji"], (doc.w - e) / 2, (doc.h - e) / 2, e))


@recipe
def promoCard(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(rect(3, 3, w - 6, h - 6, 16, fill=doc.linear(a.get("fill", ["#fff6d8", "#f0d98c"])),
                 stroke=pal["gold3"], sw=3))
    doc.add(emoji(a["emoji"], 10, 12, 56))
    fs = fit_size(a["title"], w - 84, 20)
    doc.add(text(doc, 74 + (w - 84) / 2, 34, a["title"], fs, fill=pal["dark"]))
    if a.get("subtitle"):
        doc.add(text(doc, 74 + (w - 84) / 2, 58, a["subtitle"], fit_size(a["subtitle"], w - 84, 13, 0.56),
                     fill=pal["mid"], weight=400))


@recipe
def wheel(doc, a):
    """The prize wheel: 14 wedges, boundaries every 360/14 degrees clockwise from the positive x axis."""
    pal = PALETTES["vellamire"]
    s = doc.w
    c = s / 2
    r = s * 0.47
    n = a.get("wedges", 14)
    doc.add(circle(c, c, s * 0.5, fill=doc.radial([(0.85, pal["gold1"], 0.6), (1, pal["gold1"], 0)])))
    colours = [(pal["light"], pal["mid"]), ("#2fb39a", "#0f5f53"), ("#d4456f", "#7a1638"), ("#5b7be0", "#1d2f7a")]
    for i in range(n):
        a0 = math.radians(i * 360 / n)
        a1 = math.radians((i + 1) * 360 / n)
        if i in (3, 8, 13):
            fill = doc.radial([(0, pal["gold1"]), (1, pal["gold3"])], cx=0.5, cy=0.5, r=0.5)
        else:
            t, b = colours[i % len(colours)]
            fill = doc.radial([(0.2, b), (1, t)])
        d = (f"M{f(c)},{f(c)} L{f(c + r * math.cos(a0))},{f(c + r * math.sin(a0))} "
             f"A{f(r)},{f(r)} 0 0 1 {f(c + r * math.cos(a1))},{f(c + r * math.sin(a1))} Z")
        doc.add(path(d, fill=fill))
    for i in range(n):
        a0 = math.radians(i * 360 / n)
        doc.add(path(f"M{f(c)},{f(c)} L{f(c + r * math.cos(a0))},{f(c + r * math.sin(a0))}",
                     stroke=pal["gold2"], sw=8))
        doc.add(circle(c + r * 0.985 * math.cos(a0), c + r * 0.985 * math.sin(a0), 12, fill=pal["gold1"],
                       stroke=pal["gold4"], sw=2))
    doc.add(circle(c, c, r, fill="none", stroke=doc.linear([pal["gold1"], pal["gold3"]]), sw=26))
    doc.add(circle(c, c, r + 13, fill="none", stroke=pal["gold4"], sw=3))
    for i in range(n * 2):
        ang = math.radians(i * 360 / (n * 2) + 360 / (n * 4))
        doc.add(circle(c + (r) * math.cos(ang), c + (r) * math.sin(ang), 6, fill="#fffbe8"))
    doc.add(circle(c, c, r * 0.16, fill=doc.radial([(0, pal["gold1"]), (1, pal["gold3"])]), stroke=pal["gold4"],
                   sw=6))
    doc.add(emoji("1f344", c - r * 0.1, c - r * 0.1, r * 0.2))


@recipe
def pointer(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    if a.get("direction", "down") == "down":
        d = f"M{f(w * 0.12)},{f(h * 0.1)} L{f(w * 0.88)},{f(h * 0.1)} L{f(w / 2)},{f(h * 0.95)} Z"
    else:
        d = f"M{f(w * 0.08)},{f(h * 0.12)} L{f(w * 0.92)},{f(h / 2)} L{f(w * 0.08)},{f(h * 0.88)} Z"
    doc.add(path(d, fill="#000", extra='opacity="0.4" transform="translate(2,4)"'))
    doc.add(path(d, fill=doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]]), stroke=pal["gold4"], sw=3))
    doc.add(gem(doc, w / 2 if a.get("direction", "down") == "down" else w * 0.35,
                h * 0.34 if a.get("direction", "down") == "down" else h / 2, min(w, h) * 0.12, "#ff7ab0"))


@recipe
def ribbonTag(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    d = f"M4,4 L{f(w - 4)},4 L{f(w - 4)},{f(h - 4)} L{f(w / 2)},{f(h * 0.72)} L4,{f(h - 4)} Z"
    doc.add(path(d, fill=doc.linear(["#7ff5dc", "#0e9f86"]), stroke=pal["gold2"], sw=3))
    lines = a["text"].split("\n")
    for i, line in enumerate(lines):
        fs = fit_size(line, w * 0.82, h * 0.24)
        doc.add(text(doc, w / 2, h * 0.26 + i * h * 0.26, line, fs, fill="#ffffff", stroke="#04463b", sw=3))


@recipe
def host(doc, a):
    """The vertical wheel's host: the forest fairy behind a toadstool stage, flanked by mushrooms."""
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    stage_y = h * 0.7
    doc.add(circle(w / 2, h * 0.4, w * 0.48, fill=doc.radial([(0, pal["glow"], 0.6), (1, pal["glow"], 0)])))
    fairy = w * 0.74
    doc.add(emoji("1f9da", (w - fairy) / 2, stage_y - fairy + 6, fairy))
    doc.add(f'<ellipse cx="{f(w / 2)}" cy="{f(stage_y + 20)}" rx="{f(w * 0.46)}" ry="{f(h * 0.06)}" '
            f'fill="{doc.linear([pal["light"], pal["deep"]])}" stroke="{pal["gold2"]}" stroke-width="4"/>')
    doc.add(rect(w * 0.1, stage_y + 20, w * 0.8, h * 0.16, 10, fill=doc.linear([pal["mid"], pal["deep"]]),
                 stroke=pal["gold3"], sw=3))
    doc.add(emoji("1f344", -w * 0.02, stage_y - w * 0.16, w * 0.3), emoji("1f344", w * 0.74, stage_y - w * 0.12,
                                                                         w * 0.26))
    for x, y, r in ((0.15, 0.1, 14), (0.85, 0.2, 10), (0.82, 0.5, 8), (0.18, 0.48, 9)):
        doc.add(sparkle(w * x, h * y, r, pal["gold1"]))


@recipe
def loginButton(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    pressed = a.get("pressed", False)
    doc.add(button(doc, w, h, "", a.get("style", "blue"), pressed, r=18))
    dy = 3 if pressed else 0
    doc.add(circle(44, h / 2 + dy - 1, 26, fill="#ffffff", extra='opacity="0.95"'))
    doc.add(text(doc, 44, h / 2 + dy - 1, a["glyph"], 32, fill=a.get("glyphColor", pal["dark"]),
                 family=a.get("glyphFont", "DejaVu Sans")))
    fs = fit_size(a["label"], w - 110, 24)
    doc.add(text(doc, 84 + (w - 90) / 2, h / 2 + dy - 1, a["label"], fs, fill="#ffffff", stroke="#00000055", sw=3))


@recipe
def dayPanel(doc, a):
    pal = PALETTES["vellamire"]
    w, h = doc.w, doc.h
    doc.add(panel(doc, 4, 4, w - 8, h - 8, pal, r=22, border=6))
    doc.add(gold_text(doc, w / 2, 30, "DAILY BONUS", 24, pal, spacing=3))
    # five day places at x 410, 525, 640, 755, 870 on screen; the panel is centred on 640
    for i in range(5):
        cx = w / 2 + (i - 2) * 115
        doc.add(rect(cx - 50, 56, 100, h - 76, 14, fill=doc.linear([pal["mid"], pal["deep"]]),
                     stroke=pal["gold3"], sw=2))


@recipe
def todayMarker(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    doc.add(rect(4, 4, s - 8, s - 8, 16, fill=doc.radial([(0, pal["gold1"], 0.5), (1, pal["gold2"], 0.15)]),
                 stroke=pal["gold1"], sw=5))
    doc.add(sparkle(s - 14, 14, 10), sparkle(14, s - 14, 7))


# --- particle textures -------------------------------------------------------------------------------------

@recipe
def softDot(doc, a):
    s = doc.w
    c = a.get("color", "#ffffff")
    doc.add(circle(s / 2, s / 2, s / 2, fill=doc.radial([(0, "#ffffff", 1), (0.35, c, 0.75), (1, c, 0)])))


@recipe
def sparkleTexture(doc, a):
    s = doc.w
    doc.add(circle(s / 2, s / 2, s * 0.3, fill=doc.radial([(0, "#ffffff", 0.9), (1, "#ffffff", 0)])))
    doc.add(path(star_points(s / 2, s / 2, s * 0.5, s * 0.07, 4, -90), fill="#ffffff"))


@recipe
def starTexture(doc, a):
    s = doc.w
    doc.add(path(star_points(s / 2, s / 2 + s * 0.03, s * 0.47, s * 0.2, 5), fill="#ffffff"))


@recipe
def coinTexture(doc, a):
    pal = PALETTES["vellamire"]
    s = doc.w
    doc.add(coin_face(doc, s / 2, s / 2, s * 0.46, pal))


# --- adverts for the maker's other apps ------------------------------------------------------------------
# The desktop's ad networks serve these: each network advertises one app. A banner strip, a full-screen
# interstitial, three frames of a short video and the adverts' close button.

HOUSE_APPS = {
    "solitaire": {"title": "VELLAMIRE SOLITAIRE", "line": "Calm card games, every day", "emoji": "2665",
                  "tiles": ["2660", "2665", "2666", "2663"], "colours": ["#3fbf72", "#12663a", "#04240f"]},
    "bingo": {"title": "VELLAMIRE BINGO", "line": "Daily bingo rooms with friends", "emoji": "1f3b1",
              "tiles": ["1f3b1", "1f389", "2b50", "1f3b1"], "colours": ["#6f8cff", "#243a9e", "#0a1240"]},
    "words": {"title": "VELLAMIRE WORDS", "line": "A new word puzzle each morning", "emoji": "1f524",
              "tiles": ["1f524", "1f4d6", "270f", "1f524"], "colours": ["#ffb35c", "#a3501a", "#3a1504"]},
    "mahjong": {"title": "VELLAMIRE MAHJONG", "line": "Hundreds of tile layouts", "emoji": "1f004",
                "tiles": ["1f004", "1f38b", "1f004", "1f3ee"], "colours": ["#ff7ab0", "#8a1a4c", "#2e0519"]},
    "poker": {"title": "VELLAMIRE POKER", "line": "Video poker, nine ways", "emoji": "1f0cf",
              "tiles": ["1f0cf", "1f451", "2666", "1f4b0"], "colours": ["#5fd6f2", "#14607a", "#04232e"]},
}


def house_backdrop(doc, app, x, y, w, h, r=0):
    light, mid, deep = HOUSE_APPS[app]["colours"]
    doc.add(rect(x, y, w, h, r, fill=doc.radial([(0, light), (0.55, mid), (1, deep)], fy=0.4)))
    for i in range(int(w * h / 9000)):
        sx = x + (i * 173.3) % w
        sy = y + (i * 97.7) % h
        doc.add(sparkle(sx, sy, 3 + i % 5, "#ffffff", 0.10 + (i % 3) * 0.07))


def ad_tag(doc, x, y, word="AD"):
    doc.add(rect(x, y, 16 + len(word) * 11, 24, 6, fill="#000000", extra='opacity="0.55"'))
    doc.add(text(doc, x + 8 + len(word) * 5.5, y + 12, word, 14, fill="#ffffff"))


def get_free_button(doc, cx, cy, w=300, h=76, label="GET IT FREE"):
    doc.add(group(button(doc, w, h, label, "gold", size=28), f"translate({f(cx - w / 2)},{f(cy - h / 2)})"))


@recipe
def adBanner(doc, a):
    """The strip along the bottom of the machine screen: the app's icon, name and line, and a button."""
    pal = PALETTES["vellamire"]
    app = HOUSE_APPS[a["app"]]
    w, h = doc.w, doc.h
    house_backdrop(doc, a["app"], 0, 0, w, h)
    doc.add(rect(1, 1, w - 2, h - 2, 0, fill="none", stroke=pal["gold2"], sw=2))
    doc.add(rect(56, 3, h - 6, h - 6, 10, fill="#ffffff", extra='opacity="0.85"'))
    doc.add(emoji(app["emoji"], 60, 7, h - 14))
    doc.add(gold_text(doc, 120 + 230, h / 2, app["title"], fit_size(app["title"], 440, 24), pal, spacing=1))
    doc.add(text(doc, 600, h / 2, app["line"], 18, fill="#ffffff", anchor="start", weight=400))
    doc.add(group(button(doc, 170, h - 12, "PLAY FREE", "gold", size=18), f"translate({f(w - 200)},6)"))
    ad_tag(doc, 6, (h - 24) / 2)


@recipe
def adInterstitial(doc, a):
    """The full-screen interstitial: the app's title card. The close button is laid over it at the top
    right once the advert has been up for its time, so that corner is left plain."""
    pal = PALETTES["vellamire"]
    app = HOUSE_APPS[a["app"]]
    w, h = doc.w, doc.h
    house_backdrop(doc, a["app"], 0, 0, w, h)
    doc.add(rays(doc, w / 2, 250, 420, 18, "#ffffff", 0.22))
    doc.add(circle(w / 2, 250, 150, fill=doc.radial([(0, "#ffffff", 0.35), (1, "#ffffff", 0)])))
    doc.add(emoji(app["emoji"], w / 2 - 110, 140, 220))
    for i, code in enumerate(app["tiles"]):
        x = 160 if i < 2 else w - 260
        y = 120 + (i % 2) * 160
        doc.add(group(emoji(code, x, y, 100), extra='opacity="0.85"'))
    doc.add(gold_text(doc, w / 2, 440, app["title"], fit_size(app["title"], 1000, 74), pal, spacing=3))
    doc.add(text(doc, w / 2, 512, app["line"], 34, fill="#ffffff", stroke="#00000080", sw=4))
    get_free_button(doc, w / 2, 610, 360, 84)
    ad_tag(doc, 24, 20)


@recipe
def adVideoFrame(doc, a):
    """One frame of the video advert (three in turn): the title, a round of play, the call to install.
    The progress bar runs along the bottom edge, drawn by the game over the frame."""
    pal = PALETTES["vellamire"]
    app = HOUSE_APPS[a["app"]]
    w, h = doc.w, doc.h
    n = a["frame"]
    house_backdrop(doc, a["app"], 0, 0, w, h)
    if n == 1:
        doc.add(rays(doc, w / 2, 300, 520, 24, "#ffffff", 0.25))
        doc.add(emoji(app["emoji"], w / 2 - 150, 130, 300))
        doc.add(gold_text(doc, w / 2, 520, app["title"], fit_size(app["title"], 1100, 86), pal, spacing=4))
    elif n == 2:
        # a board of the app's pieces, one of them lit as if just played
        cols, rows, s = 6, 3, 130
        x0, y0 = (w - cols * (s + 16)) / 2, 110
        for r_ in range(rows):
            for c in range(cols):
                x, y = x0 + c * (s + 16), y0 + r_ * (s + 16)
                lit = (r_, c) == (1, 3)
                doc.add(rect(x, y, s, s, 18, fill="#ffffff" if lit else "#000000",
                             stroke=pal["gold2"] if lit else "#ffffff40", sw=4 if lit else 2,
                             extra=f'opacity="{0.9 if lit else 0.3}"'))
                doc.add(emoji(app["tiles"][(r_ * cols + c) % len(app["tiles"])], x + 18, y + 18, s - 36))
        doc.add(text(doc, w / 2, 600, app["line"], 44, fill="#ffffff", stroke="#00000090", sw=5))
    else:
        doc.add(circle(w / 2, 230, 170, fill=doc.radial([(0, "#ffffff", 0.4), (1, "#ffffff", 0)])))
        doc.add(emoji(app["emoji"], w / 2 - 100, 130, 200))
        doc.add(gold_text(doc, w / 2, 400, app["title"], fit_size(app["title"], 1000, 64), pal, spacing=3))
        doc.add(text(doc, w / 2, 470, "Free on your app store", 34, fill="#ffffff", stroke="#00000080", sw=4))
        get_free_button(doc, w / 2, 570, 380, 88, "INSTALL NOW")
    ad_tag(doc, 24, 20, "VIDEO AD")


@recipe
def adClose(doc, a):
    doc.add(round_button(doc, doc.w, doc.h, GLYPHS["x"], "grey"))

# --- vampireMachine: the night castle ----------------------------------------------------------------------
# Blood red and midnight glass in antique gold; the violet forest turned to crimson, a castle on the
# horizon under a blood moon.

PALETTES["vampireMachine"] = {
    "deep": "#0b0410", "dark": "#1e0714", "mid": "#5a0c22", "light": "#a8203a", "glow": "#ff8a9a",
    "gold1": "#fff1d6", "gold2": "#e6bd62", "gold3": "#a06c1c", "gold4": "#4a2a08", "accent": "#ff3355",
}
THEME_HUE["vampireMachine"] = 85


def castle_silhouette(x, base, w, h, fill):
    """Towers, battlements and a keep, drawn as one path standing on y = base."""
    parts = []
    towers = ((0.0, 0.16, 0.55), (0.14, 0.1, 0.78), (0.26, 0.22, 0.62), (0.46, 0.12, 1.0), (0.6, 0.2, 0.7),
              (0.78, 0.1, 0.86), (0.88, 0.12, 0.5))
    for tx, tw, th in towers:
        x0, x1 = x + tx * w, x + (tx + tw) * w
        top = base - th * h
        merlon = (x1 - x0) / 5
        d = f"M{f(x0)},{f(base)} L{f(x0)},{f(top)}"
        for k in range(5):
            mx = x0 + k * merlon
            d += f" L{f(mx)},{f(top - (merlon * 0.8 if k % 2 == 0 else 0))} L{f(mx + merlon)}," \
                 f"{f(top - (merlon * 0.8 if k % 2 == 0 else 0))}"
        d += f" L{f(x1)},{f(top)} L{f(x1)},{f(base)} Z"
        parts.append(path(d, fill=fill))
        # a pointed roof on the tallest towers
        if th > 0.75:
            parts.append(path(f"M{f(x0 - 4)},{f(top - merlon)} L{f((x0 + x1) / 2)},{f(top - h * 0.3)} "
                              f"L{f(x1 + 4)},{f(top - merlon)} Z", fill=fill))
    parts.append(rect(x, base - h * 0.3, w, h * 0.3, fill=fill))
    return group(parts)


def lit_windows(x, base, w, h, color):
    out = []
    for i in range(14):
        wx = x + w * (0.03 + (i * 0.37) % 0.94)
        wy = base - h * (0.12 + (i * 0.23) % 0.5)
        out.append(rect(wx, wy, 5, 9, 2.5, fill=color, extra=f'opacity="{f(0.55 + (i % 3) * 0.15)}"'))
    return group(out)


def blood_moon(doc, cx, cy, r):
    return group([
        circle(cx, cy, r * 2.2, fill=doc.radial([(0, "#ff5a6e", 0.45), (1, "#ff5a6e", 0)])),
        circle(cx, cy, r, fill=doc.radial([(0, "#ffd1c2"), (0.55, "#f0475a"), (1, "#8a0f24")], fx=0.4, fy=0.35)),
        circle(cx - r * 0.35, cy - r * 0.2, r * 0.18, fill="#8a0f24", extra='opacity="0.35"'),
        circle(cx + r * 0.3, cy + r * 0.3, r * 0.13, fill="#8a0f24", extra='opacity="0.3"'),
        circle(cx + r * 0.1, cy - r * 0.45, r * 0.09, fill="#8a0f24", extra='opacity="0.3"'),
    ])


def bat_shape(cx, cy, s, fill):
    """A flying bat seen from below, wings spread."""
    d = (f"M{f(cx)},{f(cy - s * 0.12)} C{f(cx - s * 0.2)},{f(cy - s * 0.45)} {f(cx - s * 0.55)},{f(cy - s * 0.3)} "
         f"{f(cx - s)},{f(cy - s * 0.35)} C{f(cx - s * 0.8)},{f(cy - s * 0.1)} {f(cx - s * 0.78)},{f(cy + s * 0.05)} "
         f"{f(cx - s * 0.6)},{f(cy + s * 0.2)} C{f(cx - s * 0.5)},{f(cy + s * 0.02)} {f(cx - s * 0.35)},"
         f"{f(cy + s * 0.02)} {f(cx - s * 0.28)},{f(cy + s * 0.18)} C{f(cx - s * 0.2)},{f(cy + s * 0.02)} "
         f"{f(cx - s * 0.1)},{f(cy + s * 0.05)} {f(cx)},{f(cy + s * 0.25)} "
         f"C{f(cx + s * 0.1)},{f(cy + s * 0.05)} {f(cx + s * 0.2)},{f(cy + s * 0.02)} {f(cx + s * 0.28)},"
         f"{f(cy + s * 0.18)} C{f(cx + s * 0.35)},{f(cy + s * 0.02)} {f(cx + s * 0.5)},{f(cy + s * 0.02)} "
         f"{f(cx + s * 0.6)},{f(cy + s * 0.2)} C{f(cx + s * 0.78)},{f(cy + s * 0.05)} {f(cx + s * 0.8)},"
         f"{f(cy - s * 0.1)} {f(cx + s)},{f(cy - s * 0.35)} C{f(cx + s * 0.55)},{f(cy - s * 0.3)} "
         f"{f(cx + s * 0.2)},{f(cy - s * 0.45)} {f(cx)},{f(cy - s * 0.12)} Z")
    ears = (f"M{f(cx - s * 0.1)},{f(cy - s * 0.1)} L{f(cx - s * 0.08)},{f(cy - s * 0.3)} L{f(cx)},{f(cy - s * 0.15)} "
            f"L{f(cx + s * 0.08)},{f(cy - s * 0.3)} L{f(cx + s * 0.1)},{f(cy - s * 0.1)} Z")
    return group([path(d, fill=fill), path(ears, fill=fill)])


def night_castle(doc, w, h):
    """The layers between the crimson forest and the reel frame: a darker sky, the moon, the castle and bats."""
    base = h * 0.8
    return [
        rect(0, 0, w, h, fill=doc.linear([("0", "#05010a", 0.75), ("0.55", "#2a0512", 0.35),
                                          ("1", "#05010a", 0.2)])),
        blood_moon(doc, w * 0.91, h * 0.2, min(w, h) * 0.085),
        castle_silhouette(w * 0.58, base, w * 0.42, h * 0.42, "#0a0309"),
        castle_silhouette(-w * 0.05, base + h * 0.03, w * 0.34, h * 0.3, "#0a0309"),
        lit_windows(w * 0.6, base, w * 0.38, h * 0.4, "#ffb85a"),
        group([bat_shape(w * x, h * y, s, "#07020a") for x, y, s in
               ((0.86, 0.33, 24), (0.95, 0.4, 16), (0.9, 0.12, 12), (0.1, 0.3, 20), (0.05, 0.18, 13))]),
    ]


@recipe
def vampireBackground(doc, a):
    """The night castle behind the reels: the machine backdrop with the castle laid between the forest and
    the reel frame. The forest is the backdrop's first layer; here it goes without its own moon, since the
    blood moon takes the sky."""
    machineBackground(doc, a)
    doc.body[0] = forest(doc, a["theme"], moon=False)
    doc.body[1:1] = night_castle(doc, doc.w, doc.h)


@recipe
def gothicLetter(doc, a):
    """Card symbols of the castle: a blood-red serif capital on a dark shield in an antique gold rim."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    cx, cy = w / 2, h / 2
    tint = a.get("tint", pal["light"])
    doc.add(symbol_glow(doc, pal, w, h, tint))
    sw, sh = s * 0.7, s * 0.84
    top = cy - sh / 2
    shield = (f"M{f(cx - sw / 2)},{f(top)} L{f(cx + sw / 2)},{f(top)} L{f(cx + sw / 2)},{f(top + sh * 0.55)} "
              f"Q{f(cx + sw / 2)},{f(top + sh * 0.85)} {f(cx)},{f(top + sh)} "
              f"Q{f(cx - sw / 2)},{f(top + sh * 0.85)} {f(cx - sw / 2)},{f(top + sh * 0.55)} Z")
    doc.add(path(shield, fill=doc.linear([pal["mid"], pal["dark"], pal["deep"]]),
                 stroke=doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]]), sw=s * 0.045))
    letter = a["letter"]
    size = s * 0.6
    fill = doc.linear(["#ffffff", tint, mix(tint, "#000000", 0.5)], 0, 0, 0, 1)
    doc.add(text(doc, cx + 2, cy + 3, letter, size, fill="#000000", family="DejaVu Serif", weight=700,
                 extra='opacity="0.55"'))
    doc.add(text(doc, cx, cy, letter, size, fill=fill, family="DejaVu Serif", weight=700,
                 stroke=pal["gold4"], sw=size * 0.05))
    # two drops of blood under the letter
    for dx, r in ((-0.1, 0.035), (0.12, 0.028)):
        x, y = cx + s * dx, cy + size * 0.48
        doc.add(path(f"M{f(x)},{f(y - r * s * 1.8)} Q{f(x + r * s)},{f(y)} {f(x)},{f(y + r * s)} "
                     f"Q{f(x - r * s)},{f(y)} {f(x)},{f(y - r * s * 1.8)} Z", fill=pal["accent"]))
    doc.add(bat_shape(cx, top + s * 0.08, s * 0.12, pal["gold2"]))


@recipe
def bloodMoonWild(doc, a):
    """The wild: the blood moon with a bat crossing it and WILD across its foot."""
    pal = pal_of(a)
    w, h = doc.w, doc.h
    s = min(w, h)
    cx, cy = w / 2, h / 2 - s * 0.04
    doc.add(rays(doc, cx, cy, s * 0.6, 14, "#ff8a9a", 0.7))
    doc.add(blood_moon(doc, cx, cy, s * 0.34))
    doc.add(circle(cx, cy, s * 0.34, fill="none", stroke=doc.linear([pal["gold1"], pal["gold3"]]), sw=s * 0.03))
    doc.add(bat_shape(cx, cy - s * 0.02, s * 0.3, "#12040c"))
    by = cy + s * 0.3
    doc.add(rect(cx - s * 0.44, by - s * 0.11, s * 0.88, s * 0.22, s * 0.1,
                 fill=doc.linear([pal["light"], pal["mid"], pal["deep"]]), stroke=pal["gold2"], sw=s * 0.025))
    doc.add(text(doc, cx, by + 1, "WILD", s * 0.19, fill=doc.linear([pal["gold1"], pal["gold2"]]),
                 stroke=pal["gold4"], sw=s * 0.02, spacing=2))
