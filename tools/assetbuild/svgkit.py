"""Small SVG vocabulary shared by every picture of the game: palettes, gradients, panels, buttons,
text, glows and embedded emoji artwork.

Every function returns SVG markup as text. A picture is assembled with `Doc`, which collects the
<defs> its parts ask for and wraps everything in one <svg> element of the requested pixel size.
"""

import html
import math
import os
import re

FONT = "Montserrat"
SERIF = "DejaVu Serif"

# One look for the whole game: an enchanted night forest in violet and gold. The two other machines
# keep the same shapes and swap the palette.
PALETTES = {
    "vellamire": {
        "deep": "#12052a", "dark": "#24093f", "mid": "#4b1d7a", "light": "#8a4fd0", "glow": "#c9a7ff",
        "gold1": "#fff6c2", "gold2": "#f7cf4f", "gold3": "#c68a12", "gold4": "#6e4504", "accent": "#5ff2c8",
    },
    "bonusMachine": {
        "deep": "#03201d", "dark": "#07342f", "mid": "#0f5f53", "light": "#2fb39a", "glow": "#9ff5e0",
        "gold1": "#fff6c2", "gold2": "#f7cf4f", "gold3": "#c68a12", "gold4": "#6e4504", "accent": "#ffd36b",
    },
    "twoMachines": {
        "deep": "#1f0410", "dark": "#3a0a1e", "mid": "#7a1638", "light": "#d4456f", "glow": "#ffb3c8",
        "gold1": "#ffffff", "gold2": "#e3e6ef", "gold3": "#9aa1b5", "gold4": "#474c5e", "accent": "#ff7ab0",
    },
}

BUTTON_STYLES = {
    # face top, face bottom, rim light, rim dark, label colour
    "gold": ("#ffe98a", "#d99a16", "#fff8d6", "#7a4d02", "#3b1a00"),
    "violet": ("#9b63e0", "#4b1d7a", "#e0c8ff", "#1d0636", "#ffffff"),
    "green": ("#7dff9a", "#16a34a", "#e0ffe8", "#064d1f", "#ffffff"),
    "rose": ("#ff8fb8", "#c2185b", "#ffe0ec", "#5a0727", "#ffffff"),
    "teal": ("#7ff5dc", "#0e9f86", "#e0fff8", "#04463b", "#ffffff"),
    "blue": ("#8fc2ff", "#1d5fd1", "#e0eeff", "#082c66", "#ffffff"),
    "grey": ("#d9d4e3", "#6d6680", "#f5f2fa", "#2c2838", "#ffffff"),
}


def esc(text):
    return html.escape(str(text), quote=True)


def f(v):
    """Compact number formatting for attributes."""
    if isinstance(v, float):
        s = f"{v:.2f}".rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


class Doc:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = {}
        self.body = []
        self._n = 0

    def uid(self, prefix):
        self._n += 1
        return f"{prefix}{self._n}"

    def add(self, *parts):
        self.body.extend(p for p in parts if p)
        return self

    def define(self, key, markup):
        self.defs.setdefault(key, markup)
        return key

    # --- paint servers -------------------------------------------------------------------------------
    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, units="objectBoundingBox"):
        gid = self.uid("lg")
        st = "".join(
            f'<stop offset="{f(o)}" stop-color="{c}"' + (f' stop-opacity="{f(a)}"' if a != 1 else "") + "/>"
            for o, c, a in _stops(stops))
        self.defs[gid] = (f'<linearGradient id="{gid}" x1="{f(x1)}" y1="{f(y1)}" x2="{f(x2)}" y2="{f(y2)}" '
                          f'gradientUnits="{units}">{st}</linearGradient>')
        return f"url(#{gid})"

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self.uid("rg")
        st = "".join(
            f'<stop offset="{f(o)}" stop-color="{c}"' + (f' stop-opacity="{f(a)}"' if a != 1 else "") + "/>"
            for o, c, a in _stops(stops))
        fxy = f' fx="{f(fx)}" fy="{f(fy)}"' if fx is not None else ""
        self.defs[gid] = f'<radialGradient id="{gid}" cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"{fxy}>{st}</radialGradient>'
        return f"url(#{gid})"

    def blur(self, sd):
        key = f"blur{f(sd).replace('.', '_')}"
        self.defs.setdefault(key, f'<filter id="{key}" x="-50%" y="-50%" width="200%" height="200%">'
                                  f'<feGaussianBlur stdDeviation="{f(sd)}"/></filter>')
        return f"url(#{key})"

    def shadow(self, dx=0, dy=3, sd=3, opacity=0.55):
        key = f"sh{f(dx)}_{f(dy)}_{f(sd)}_{f(opacity)}".replace(".", "_").replace("-", "m")
        self.defs.setdefault(key, (
            f'<filter id="{key}" x="-30%" y="-30%" width="160%" height="160%">'
            f'<feGaussianBlur in="SourceAlpha" stdDeviation="{f(sd)}"/>'
            f'<feOffset dx="{f(dx)}" dy="{f(dy)}" result="o"/>'
            f'<feComponentTransfer><feFuncA type="linear" slope="{f(opacity)}"/></feComponentTransfer>'
            f'<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'))
        return f"url(#{key})"

    def hue(self, degrees, saturate=1.0):
        key = f"hue{int(degrees)}_{int(saturate * 100)}"
        self.defs.setdefault(key, (
            f'<filter id="{key}" color-interpolation-filters="sRGB">'
            f'<feColorMatrix type="hueRotate" values="{f(degrees)}"/>'
            f'<feColorMatrix type="saturate" values="{f(saturate)}"/></filter>'))
        return f"url(#{key})"

    def clip(self, markup):
        cid = self.uid("cp")
        self.defs[cid] = f'<clipPath id="{cid}">{markup}</clipPath>'
        return f"url(#{cid})"

    def svg(self):
        defs = "".join(self.defs.values())
        return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                f'width="{self.w}" height="{self.h}" viewBox="0 0 {self.w} {self.h}">'
                f'<defs>{defs}</defs>{"".join(self.body)}</svg>\n')


def _stops(stops):
    out = []
    n = len(stops)
    for i, s in enumerate(stops):
        if isinstance(s, str):
            out.append((i / max(1, n - 1), s, 1))
        elif len(s) == 2:
            out.append((s[0], s[1], 1))
        else:
            out.append(s)
    return out


# --- shapes -------------------------------------------------------------------------------------------

def rect(x, y, w, h, r=0, fill="none", stroke=None, sw=0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{f(sw)}"' if stroke else ""
    return f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="{f(r)}" fill="{fill}"{s} {extra}/>'


def circle(cx, cy, r, fill="none", stroke=None, sw=0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{f(sw)}"' if stroke else ""
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{fill}"{s} {extra}/>'


def path(d, fill="none", stroke=None, sw=0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{f(sw)}" stroke-linejoin="round" stroke-linecap="round"' if stroke else ""
    return f'<path d="{d}" fill="{fill}"{s} {extra}/>'


def group(content, transform=None, extra=""):
    t = f' transform="{transform}"' if transform else ""
    body = "".join(content) if isinstance(content, (list, tuple)) else content
    return f"<g{t} {extra}>{body}</g>"


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append(f"{f(cx + r * math.cos(a))},{f(cy + r * math.sin(a))}")
    return "M" + " L".join(pts) + " Z"


def text(doc, x, y, s, size, fill="#ffffff", weight=700, anchor="middle", stroke=None, sw=0, family=FONT,
         extra="", spacing=0):
    st = (f' stroke="{stroke}" stroke-width="{f(sw)}" stroke-linejoin="round" paint-order="stroke"'
          if stroke else "")
    ls = f' letter-spacing="{f(spacing)}"' if spacing else ""
    # y is the middle of the capitals: the baseline sits 0.36 em below it (the cap height of our faces
    # is about 0.72 em), which centres labels on buttons whatever the renderer does with baselines.
    return (f'<text x="{f(x)}" y="{f(y + size * 0.36)}" font-family="{family}" font-weight="{weight}" '
            f'font-size="{f(size)}" text-anchor="{anchor}" fill="{fill}"{st}{ls} {extra}>{esc(s)}</text>')


def gold_text(doc, x, y, s, size, pal, stroke_w=None, family=FONT, weight=700, spacing=0):
    """Gold lettering with a dark rim and a soft drop shadow: the game's headline style."""
    fill = doc.linear([pal["gold1"], pal["gold2"], pal["gold3"]])
    sw = stroke_w if stroke_w is not None else max(2, size * 0.09)
    return group([
        text(doc, x, y + size * 0.06, s, size, fill="#000000", stroke="#000000", sw=sw + 2, family=family,
             weight=weight, spacing=spacing, extra='opacity="0.45"'),
        text(doc, x, y, s, size, fill=fill, stroke=pal["gold4"], sw=sw, family=family, weight=weight,
             spacing=spacing),
    ])


def fit_size(s, max_w, size, per_char=0.72):
    """A font size that keeps a line of text inside max_w (Montserrat Bold capitals run about 0.72 em)."""
    if not s:
        return size
    return min(size, max_w / (len(s) * per_char))


# --- emoji artwork ------------------------------------------------------------------------------------

_EMOJI_CACHE = {}


def emoji_dir():
    d = os.environ.get("VELLAMIRE_EMOJI_DIR")
    if not d:
        raise RuntimeError("VELLAMIRE_EMOJI_DIR is not set (the emoji SVG folder)")
    return d


def emoji_file(code):
    return os.path.join(emoji_dir(), f"{code}.svg")


def emoji(code, x, y, size, extra=""):
    """The emoji's artwork, scaled into the square (x, y, size)."""
    if code not in _EMOJI_CACHE:
        with open(emoji_file(code), encoding="utf-8") as fh:
            src = fh.read()
        m = re.search(r"<svg[^>]*>(.*)</svg>", src, re.S)
        if not m:
            raise RuntimeError(f"unreadable emoji artwork {code}")
        vb = re.search(r'viewBox="([^"]+)"', src)
        _EMOJI_CACHE[code] = (m.group(1), vb.group(1) if vb else "0 0 36 36")
    inner, vb = _EMOJI_CACHE[code]
    return (f'<svg x="{f(x)}" y="{f(y)}" width="{f(size)}" height="{f(size)}" viewBox="{vb}" {extra}>'
            f"{inner}</svg>")


def embed_svg(file_path, x, y, w, h, extra="", without=()):
    """A hand-drawn SVG file of our own, placed into (x, y, w, h); `without` names groups to leave out."""
    with open(file_path, encoding="utf-8") as fh:
        src = fh.read()
    for gid in without:
        src = re.sub(rf'<g id="{re.escape(gid)}">.*?</g>', "", src, flags=re.S)
    m = re.search(r"<svg([^>]*)>(.*)</svg>", src, re.S)
    vb = re.search(r'viewBox="([^"]+)"', m.group(1))
    # Ids of the embedded file are prefixed so that two embeddings never collide.
    prefix = "e" + re.sub(r"\W", "", os.path.basename(file_path))[:12] + "_"
    inner = re.sub(r'id="([^"]+)"', lambda mm: f'id="{prefix}{mm.group(1)}"', m.group(2))
    inner = re.sub(r"url\(#([^)]+)\)", lambda mm: f"url(#{prefix}{mm.group(1)})", inner)
    inner = re.sub(r'href="#([^"]+)"', lambda mm: f'href="#{prefix}{mm.group(1)}"', inner)
    return (f'<svg x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" viewBox="{vb.group(1)}" '
            f'preserveAspectRatio="xMidYMid slice" {extra}>{inner}</svg>')


# --- composite pieces ---------------------------------------------------------------------------------

def gem(doc, cx, cy, r, color="#c9a7ff"):
    """A small cut gem used as an ornament on frames."""
    fill = doc.linear(["#ffffff", color, "#3a1466"], 0, 0, 1, 1)
    return path(f"M{f(cx)},{f(cy - r)} L{f(cx + r * 0.8)},{f(cy)} L{f(cx)},{f(cy + r)} L{f(cx - r * 0.8)},{f(cy)} Z",
                fill=fill, stroke="#2a0a4a", sw=max(1, r * 0.12))


def panel(doc, x, y, w, h, pal, r=26, border=6, ornaments=True, fill_stops=None, alpha=1.0):
    """The game's standard framed panel: violet night glass inside a double gold rim."""
    fill = doc.linear(fill_stops or [pal["mid"], pal["dark"], pal["deep"]])
    rim = doc.linear([pal["gold1"], pal["gold2"], pal["gold3"], pal["gold2"]])
    sheen = doc.linear([("0", "#ffffff", 0.22), ("0.5", "#ffffff", 0.0)])
    parts = [
        rect(x + border / 2, y + border / 2, w - border, h - border, r, fill=fill, extra=f'opacity="{f(alpha)}"'),
        rect(x + border * 1.5, y + border * 1.5, w - border * 3, (h - border * 3) * 0.45, max(2, r - border),
             fill=sheen),
        rect(x + border / 2, y + border / 2, w - border, h - border, r, fill="none", stroke=rim, sw=border),
        rect(x + border * 1.6, y + border * 1.6, w - border * 3.2, h - border * 3.2, max(2, r - border * 1.2),
             fill="none", stroke=pal["gold3"], sw=max(1, border * 0.25), extra='opacity="0.8"'),
    ]
    if ornaments and w > 300 and h > 200:
        for i in range(int(w * h / 14000)):
            sx = x + 30 + (i * 173.3) % (w - 60)
            sy = y + 30 + (i * 97.7) % (h - 60)
            parts.append(sparkle(sx, sy, 3 + i % 4, "#ffffff", 0.12 + (i % 3) * 0.06))
    if ornaments and w > 120 and h > 80:
        g = max(6, min(w, h) * 0.035)
        for cx, cy in ((x + w / 2, y + border / 2), (x + w / 2, y + h - border / 2)):
            parts.append(gem(doc, cx, cy, g, pal["glow"]))
        for cx, cy in ((x + border * 2.2, y + border * 2.2), (x + w - border * 2.2, y + border * 2.2),
                       (x + border * 2.2, y + h - border * 2.2), (x + w - border * 2.2, y + h - border * 2.2)):
            parts.append(path(star_points(cx, cy, g * 0.9, g * 0.35, 4, -90), fill=pal["gold1"]))
    return group(parts)


def button(doc, w, h, label, style="gold", pressed=False, r=None, size=None, icon=None, icon_size=None):
    """A pill button. Pressed: the face sinks 3 units, turns darker and loses its highlight."""
    top, bottom, rim_l, rim_d, ink = BUTTON_STYLES[style]
    r = h / 2 if r is None else r
    m = 3
    drop = 3 if pressed else 0
    if pressed:
        top, bottom = _shade(top, 0.78), _shade(bottom, 0.7)
    face = doc.linear([top, bottom])
    rim = doc.linear([rim_l, rim_d])
    parts = []
    if not pressed:
        parts.append(rect(m, m + 3, w - 2 * m, h - 2 * m - 1, r, fill="#000000", extra='opacity="0.45"'))
    parts.append(rect(m, m + drop, w - 2 * m, h - 2 * m - 3, r, fill=face, stroke=rim, sw=2.5))
    if not pressed:
        gloss = doc.linear([("0", "#ffffff", 0.55), ("1", "#ffffff", 0.0)])
        parts.append(rect(m + 6, m + 4, w - 2 * m - 12, (h - 2 * m) * 0.42, max(2, r - 6), fill=gloss))
    else:
        inner = doc.linear([("0", "#000000", 0.35), ("0.35", "#000000", 0.0)])
        parts.append(rect(m, m + drop, w - 2 * m, h - 2 * m - 3, r, fill=inner))
    cy = h / 2 + drop - 1
    if icon is not None:
        parts.append(icon(cy))
    if label:
        fs = size or fit_size(label, w * 0.8, h * 0.42)
        ink_stroke = rim_d if ink == "#ffffff" else None
        parts.append(text(doc, w / 2, cy, label, fs, fill=ink, stroke=ink_stroke, sw=fs * 0.12 if ink_stroke else 0))
    return group(parts)


def round_button(doc, w, h, glyph, style="violet", pressed=False):
    """A round icon button (close, home, menu, arrows); `glyph(cx, cy, r)` draws the symbol."""
    top, bottom, rim_l, rim_d, _ = BUTTON_STYLES[style]
    if pressed:
        top, bottom = _shade(top, 0.75), _shade(bottom, 0.7)
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - max(2, min(w, h) * 0.06)
    drop = min(w, h) * 0.04 if pressed else 0
    parts = []
    if not pressed:
        parts.append(circle(cx, cy + min(w, h) * 0.04, r, fill="#000000", extra='opacity="0.45"'))
    parts.append(circle(cx, cy + drop, r, fill=doc.linear([top, bottom]), stroke=doc.linear([rim_l, rim_d]),
                        sw=max(1.5, r * 0.1)))
    if not pressed:
        parts.append(path(f"M{f(cx - r * 0.7)},{f(cy - r * 0.15)} A{f(r * 0.72)},{f(r * 0.6)} 0 0 1 "
                          f"{f(cx + r * 0.7)},{f(cy - r * 0.15)} Z",
                          fill=doc.linear([("0", "#ffffff", 0.55), ("1", "#ffffff", 0.05)])))
    parts.append(glyph(cx, cy + drop, r))
    return group(parts)


def _shade(hex_color, k):
    c = hex_color.lstrip("#")
    rgb = [int(c[i:i + 2], 16) for i in (0, 2, 4)]
    return "#" + "".join(f"{max(0, min(255, int(v * k))):02x}" for v in rgb)


def mix(a, b, t):
    ca, cb = a.lstrip("#"), b.lstrip("#")
    va = [int(ca[i:i + 2], 16) for i in (0, 2, 4)]
    vb = [int(cb[i:i + 2], 16) for i in (0, 2, 4)]
    return "#" + "".join(f"{int(x + (y - x) * t):02x}" for x, y in zip(va, vb))


def sparkle(cx, cy, r, fill="#ffffff", opacity=1.0):
    return path(star_points(cx, cy, r, r * 0.22, 4, -90), fill=fill, extra=f'opacity="{f(opacity)}"')


def rays(doc, cx, cy, r, n, color, opacity=0.5, width_deg=None):
    width_deg = width_deg or 180 / n
    parts = []
    for i in range(n):
        a0 = math.radians(i * 360 / n - width_deg / 2)
        a1 = math.radians(i * 360 / n + width_deg / 2)
        parts.append(f"M{f(cx)},{f(cy)} L{f(cx + r * math.cos(a0))},{f(cy + r * math.sin(a0))} "
                     f"L{f(cx + r * math.cos(a1))},{f(cy + r * math.sin(a1))} Z")
    fill = doc.radial([(0, color, opacity), (1, color, 0)])
    return path(" ".join(parts), fill=fill)
