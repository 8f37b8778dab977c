"""Small helpers for writing the Kelpmoor Raid picture sources as SVG.

Python 3 standard library only. Every picture is one SVG file; an animation
is a horizontal strip of frames, frame k translated to x = k * frameWidth and
clipped to its own cell.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- palette
PALETTE = {
    # sea
    "surface": "#9FE3E8", "upper": "#5FB0C0", "mid": "#3E9DB3", "deep": "#1B5F7A",
    "abyss": "#0E3550", "sand": "#D9C38F", "sandShade": "#A88B55",
    "farSil": "#2A6F86", "seaFloor": "#14506A",
    # scenery
    "rock": "#7A8288", "rockShade": "#4A5157", "rockLight": "#A9B1B5",
    "weed": "#3F8F4A", "weedShade": "#1F5A2E", "weedLight": "#7CC36B",
    "coral": "#E0704A", "coralLight": "#F29A78", "coralShade": "#A84A2E",
    # submarine
    "hull": "#F2C230", "hullShade": "#B8861A", "hullLight": "#FFE680",
    "steel": "#8C9AA5", "steelShade": "#5F6E7A", "steelLight": "#C3CDD4",
    "glass": "#7FE0FF", "glassLight": "#DDF8FF", "glassShade": "#3FA8D0",
    # foes
    "fish": "#FF9A3C", "fishLight": "#FFC27A", "fishShade": "#D0701E",
    "saw": "#8FA9BF", "sawLight": "#BCD0E0", "sawShade": "#62809A",
    "sawBlade": "#E8E2D0", "sawBladeShade": "#BDB49A",
    "horse": "#E86AA6", "horseLight": "#F7A3CB", "horseShade": "#B8437C",
    "ray": "#7A5FC0", "rayLight": "#A48BE0", "rayShade": "#54408F",
    "spark": "#6FF3FF",
    "shark": "#5E7385", "sharkLight": "#8598A8", "sharkShade": "#425363",
    "belly": "#D8E1E6", "bellyShade": "#AEBCC4",
    "mine": "#3A3F45", "mineLight": "#626A72", "mineShade": "#24282C",
    "lamp": "#FF3B30", "lampOff": "#5A1E1C",
    "boss": "#4B2E5C", "bossLight": "#7F4B8F", "bossShade": "#33203F",
    "bossBelly": "#A070B0",
    "eye": "#FFDD33", "teeth": "#F4F0E0", "mouth": "#2A0F2E",
    "hit": "#9AA3A8", "hitLight": "#C4CACD", "hitShade": "#737C82",
    "shell": "#C98A5A", "shellLight": "#E3B48A", "shellShade": "#94603A",
    "snail": "#E8D6B0", "snailShade": "#BFA87E",
    # effects
    "flash": "#FFF6C0", "fire": "#FFB030", "fireDeep": "#FF5A1F",
    "bubble": "#CFEFF5", "boltCore": "#FFFFFF", "boltGlow": "#4FD8FF",
    "shield": "#38A8FF", "shieldLight": "#BFF8FF",
    # pickups
    "life": "#E8383D", "lifeShade": "#A8242A", "white": "#FFFFFF", "whiteShade": "#D5DEE2",
    "olive": "#7A8B3A", "oliveLight": "#9DAF55", "oliveShade": "#56631F",
    "brass": "#D9A441", "gold": "#FFD23F", "goldLight": "#FFF0A0", "goldShade": "#C99A10",
    "ring": "#FFE066", "ringDeep": "#FF8A00",
    # interface
    "ink": "#10202A", "uiSteel": "#2F4B5C", "uiSteelLight": "#4E6E80", "uiSteelShade": "#223847",
    "uiBrass": "#C9A24A", "paleBrass": "#F2E6C4", "brassShade": "#8E6E28",
    "plate": "#2D6F86", "plateLight": "#3A86A0", "plateShade": "#235A6D",
    "hover": "#49B7CF", "hoverLight": "#7AD3E4", "hoverShade": "#3497AE",
    "waterTop": "#1E6680", "waterBottom": "#0C2F45",
    "subBody": "#4C9FAF", "subBand": "#1D4E66", "subBay": "#3F8A99",
    "field": "#F4FBF8", "row": "#E8F4EE", "rowShade": "#D3E6DD",
    "question": "#12324A", "caption": "#FFFFFF", "hoverCaption": "#FFF6C0",
    "well": "#0E2230", "check": "#36C95A", "checkLight": "#7BE08A", "checkShade": "#1E8A3A",
    "healthTop": "#7BE08A", "healthMid": "#36C95A", "healthLow": "#1E8A3A",
    "bossHpTop": "#FF7A6A", "bossHpMid": "#D93A3A", "bossHpLow": "#8E1F1F",
    "scope": "#0B2E22", "scopeRing": "#1F6B4A", "beam": "#5CFF9A", "blip": "#FFF36A",
    "black": "#000000",
}


def fmt(v):
    if isinstance(v, float):
        s = f"{v:.2f}".rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


def P(*pts):
    """Polyline/polygon point list 'x,y x,y'."""
    return " ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)


class Pic:
    """One picture = one SVG file (a strip of `frames` cells of w x h)."""

    def __init__(self, name, w, h, frames=1, desc=""):
        self.name, self.w, self.h, self.frames = name, w, h, frames
        self.desc = desc
        self.defs = []
        self.body = []
        self.colours = {}
        self._ids = set()

    # colours are swatches defined once in <defs>; use as fill="url(#c-name)"
    def c(self, key):
        if key.startswith("#"):
            return key
        if key not in self.colours:
            self.colours[key] = PALETTE[key]
        return f"url(#c-{key})"

    def uid(self, base):
        i, n = 0, base
        while n in self._ids:
            i += 1
            n = f"{base}-{i}"
        self._ids.add(n)
        return n

    def d(self, s):
        self.defs.append(s)

    def add(self, s):
        self.body.append(s)

    def lingrad(self, gid, x1, y1, x2, y2, stops, user=True):
        """stops: list of (offset, colour, opacity)"""
        st = "".join(
            f'<stop offset="{fmt(o)}" stop-color="{PALETTE.get(c, c)}"'
            + (f' stop-opacity="{fmt(a)}"' if a is not None and a != 1 else "") + "/>"
            for o, c, a in stops)
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        self.d(f'<linearGradient id="{gid}"{units} x1="{fmt(x1)}" y1="{fmt(y1)}" '
               f'x2="{fmt(x2)}" y2="{fmt(y2)}">{st}</linearGradient>')
        return f"url(#{gid})"

    def radgrad(self, gid, cx, cy, r, stops, fx=None, fy=None, user=True):
        st = "".join(
            f'<stop offset="{fmt(o)}" stop-color="{PALETTE.get(c, c)}"'
            + (f' stop-opacity="{fmt(a)}"' if a is not None and a != 1 else "") + "/>"
            for o, c, a in stops)
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        f = ""
        if fx is not None:
            f = f' fx="{fmt(fx)}" fy="{fmt(fy)}"'
        self.d(f'<radialGradient id="{gid}"{units} cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{f}>{st}</radialGradient>')
        return f"url(#{gid})"

    def clip(self, cid, inner):
        self.d(f'<clipPath id="{cid}">{inner}</clipPath>')
        return f"url(#{cid})"

    def blur(self, fid, sd):
        self.d(f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
               f'<feGaussianBlur stdDeviation="{fmt(sd)}"/></filter>')
        return f"url(#{fid})"

    def frames_of(self, fn, ids=None):
        """fn(k) -> svg markup of frame k in frame-local coordinates."""
        if self.frames == 1:
            self.add(fn(0))
            return
        self.d(f'<clipPath id="frame-cell"><rect x="0" y="0" width="{self.w}" height="{self.h}"/></clipPath>')
        for k in range(self.frames):
            fid = f"frame{k}"
            self.add(f'<g id="{fid}" transform="translate({k * self.w},0)" clip-path="url(#frame-cell)">'
                     f'{fn(k)}</g>')

    def svg(self):
        W, H = self.w * self.frames, self.h
        sw = "".join(
            f'<linearGradient id="c-{k}" inkscape:swatch="solid" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="{v}"/></linearGradient>'
            for k, v in sorted(self.colours.items()))
        out = [
            '<?xml version="1.0" encoding="UTF-8"?>',
            f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
            f'width="{W}" height="{H}" viewBox="0 0 {W} {H}" id="{svg_id(self.name)}">',
            f'<title>{self.name}</title>',
        ]
        if self.desc:
            out.append(f"<desc>{self.desc}</desc>")
        if self.frames > 1:
            out.append(f"<!-- {self.frames} frames of {self.w}x{self.h}, frame k at x = k*{self.w} -->")
        out.append("<defs>")
        if sw:
            out.append("<!-- colour swatches -->" + sw)
        out.extend(self.defs)
        out.append("</defs>")
        out.extend(self.body)
        out.append("</svg>")
        return "\n".join(out) + "\n"

    def save(self, root, sub):
        path = os.path.join(root, sub, self.name + ".svg")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as fp:
            fp.write(self.svg())
        return f"{sub}/{self.name}.svg"


def svg_id(name):
    return "pic-" + "".join(ch if ch.isalnum() else "_" for ch in name)


# ---------------------------------------------------------------- lettering
_GLYPHS = None


def glyphs():
    global _GLYPHS
    if _GLYPHS is None:
        with open(os.path.join(HERE, "glyphs.json")) as fp:
            _GLYPHS = json.load(fp)
    return _GLYPHS


def text_width(s, cap, track=0.0):
    g = glyphs()
    sc = cap / g["capHeight"]
    w = 0
    for i, ch in enumerate(s):
        w += g["glyphs"][ch]["adv"] * sc
        if i + 1 < len(s):
            w += g["kern"].get(s[i:i + 2], 0) * sc + track
    return w


def text_path(s, cap, x, baseline, anchor="middle", track=0.0, sx=1.0):
    """Return (path data, width) of string s with cap height `cap` px.
    x is the left, centre or right according to anchor. sx squeezes horizontally."""
    g = glyphs()
    sc = cap / g["capHeight"]
    w = text_width(s, cap, track) * sx
    if anchor == "middle":
        x0 = x - w / 2
    elif anchor == "end":
        x0 = x - w
    else:
        x0 = x
    parts = []
    pen = 0.0
    for i, ch in enumerate(s):
        gl = g["glyphs"][ch]

        def T(px, py):
            return f"{fmt(round(x0 + (pen + px * sc) * sx, 2))},{fmt(round(baseline - py * sc, 2))}"

        for op, flat in gl["path"]:
            pts = [(flat[j], flat[j + 1]) for j in range(0, len(flat), 2)]
            if op == "moveTo":
                parts.append("M" + T(*pts[0]))
            elif op == "lineTo":
                parts.append("L" + T(*pts[0]))
            elif op == "curveTo":
                parts.append("C" + " ".join(T(*p) for p in pts))
            elif op == "qCurveTo":
                # TrueType: implied on-curve points between consecutive off-curve ones
                offs, end = pts[:-1], pts[-1]
                for j, c in enumerate(offs):
                    if j + 1 < len(offs):
                        n = offs[j + 1]
                        e = ((c[0] + n[0]) / 2, (c[1] + n[1]) / 2)
                    else:
                        e = end
                    parts.append("Q" + T(*c) + " " + T(*e))
            elif op == "closePath" or op == "endPath":
                parts.append("Z")
        pen += gl["adv"] * sc
        if i + 1 < len(s):
            pen += g["kern"].get(s[i:i + 2], 0) * sc + track / sx
    return "".join(parts), w


def caption(pic, cid, s, cap, x, baseline, fill="caption", outline=2.0, anchor="middle",
            track=0.0, sx=1.0, embolden=0.0):
    """Lettering converted to a path, with an ink outline of `outline` px
    outside the letters (drawn as a wider stroke beneath the fill)."""
    d, w = text_path(s, cap, x, baseline, anchor, track, sx)
    pid = pic.uid(cid)
    pic.d(f'<path id="{pid}" d="{d}"/>')
    out = [f'<g id="{pid}-caption">']
    if outline:
        out.append(f'<use xlink:href="#{pid}" fill="{pic.c("ink")}" stroke="{pic.c("ink")}" '
                   f'stroke-width="{fmt(outline * 2 + embolden)}" stroke-linejoin="round"/>')
    fc = pic.c(fill) if not fill.startswith("url(") else fill
    if embolden:
        out.append(f'<use xlink:href="#{pid}" fill="{fc}" stroke="{fc}" stroke-width="{fmt(embolden)}" stroke-linejoin="round"/>')
    else:
        out.append(f'<use xlink:href="#{pid}" fill="{fc}"/>')
    out.append("</g>")
    return "".join(out), w


# ---------------------------------------------------------------- shapes
def cel(pic, gid, d, base, light=None, shade=None, box=None, sw=2.0, light_frac=0.34,
        shade_frac=0.34, extra="", stroke="ink", curve=0.12, fill_rule=None):
    """A filled shape with flat two-tone cel shading (highlight on the upper
    third, shade on the lower third) and an ink outline."""
    gid = pic.uid(gid)
    fr = f' fill-rule="{fill_rule}" clip-rule="{fill_rule}"' if fill_rule else ""
    cp = pic.clip(gid + "-clip", f'<path d="{d}"{fr}/>')
    out = [f'<g id="{gid}">', f'<path id="{gid}-fill" d="{d}" fill="{pic.c(base)}"{fr}/>']
    inner = []
    if box:
        x0, y0, x1, y1 = box
        h = y1 - y0
        c = h * curve
        if light:
            ly = y0 + h * light_frac
            if not curve:
                ly = round(ly)   # flat bevels sit on whole pixels
            inner.append(f'<path id="{gid}-light" fill="{pic.c(light)}" d="M{fmt(x0 - 4)},{fmt(y0 - 4)}H{fmt(x1 + 4)}'
                         f'V{fmt(ly)}Q{fmt((x0 + x1) / 2)},{fmt(ly + c)} {fmt(x0 - 4)},{fmt(ly)}Z"/>')
        if shade:
            sy = y1 - h * shade_frac
            if not curve:
                sy = round(sy)
            inner.append(f'<path id="{gid}-shade" fill="{pic.c(shade)}" d="M{fmt(x0 - 4)},{fmt(y1 + 4)}H{fmt(x1 + 4)}'
                         f'V{fmt(sy)}Q{fmt((x0 + x1) / 2)},{fmt(sy - c)} {fmt(x0 - 4)},{fmt(sy)}Z"/>')
    if extra:
        inner.append(extra)
    if inner:
        out.append(f'<g clip-path="{cp}">' + "".join(inner) + "</g>")
    if sw:
        out.append(f'<path d="{d}" fill="none" stroke="{pic.c(stroke)}" stroke-width="{fmt(sw)}" '
                   f'stroke-linejoin="round" stroke-linecap="round"{fr}/>')
    out.append("</g>")
    return "".join(out)


def rrect(x, y, w, h, r):
    """Rounded rectangle as path data."""
    r = min(r, w / 2, h / 2)
    if r <= 0:
        return f"M{fmt(x)},{fmt(y)}H{fmt(x + w)}V{fmt(y + h)}H{fmt(x)}Z"
    return (f"M{fmt(x + r)},{fmt(y)}H{fmt(x + w - r)}A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x + w)},{fmt(y + r)}"
            f"V{fmt(y + h - r)}A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x + w - r)},{fmt(y + h)}"
            f"H{fmt(x + r)}A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x)},{fmt(y + h - r)}"
            f"V{fmt(y + r)}A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x + r)},{fmt(y)}Z")


def ellipse_d(cx, cy, rx, ry):
    return (f"M{fmt(cx - rx)},{fmt(cy)}A{fmt(rx)},{fmt(ry)} 0 1 0 {fmt(cx + rx)},{fmt(cy)}"
            f"A{fmt(rx)},{fmt(ry)} 0 1 0 {fmt(cx - rx)},{fmt(cy)}Z")


def smooth_closed(pts, t=0.5):
    """Closed Catmull-Rom spline through pts as cubic path data."""
    n = len(pts)
    d = [f"M{fmt(pts[0][0])},{fmt(pts[0][1])}"]
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) * t / 3, p1[1] + (p2[1] - p0[1]) * t / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * t / 3, p2[1] - (p3[1] - p1[1]) * t / 3)
        d.append(f"C{fmt(c1[0])},{fmt(c1[1])} {fmt(c2[0])},{fmt(c2[1])} {fmt(p2[0])},{fmt(p2[1])}")
    return "".join(d) + "Z"


def smooth_open(pts, t=0.5):
    n = len(pts)
    d = [f"M{fmt(pts[0][0])},{fmt(pts[0][1])}"]
    for i in range(n - 1):
        p0 = pts[i - 1] if i > 0 else pts[i]
        p1, p2 = pts[i], pts[i + 1]
        p3 = pts[i + 2] if i + 2 < n else pts[i + 1]
        c1 = (p1[0] + (p2[0] - p0[0]) * t / 3, p1[1] + (p2[1] - p0[1]) * t / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * t / 3, p2[1] - (p3[1] - p1[1]) * t / 3)
        d.append(f"C{fmt(c1[0])},{fmt(c1[1])} {fmt(c2[0])},{fmt(c2[1])} {fmt(p2[0])},{fmt(p2[1])}")
    return "".join(d)


def poly_d(pts, close=True):
    return "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts) + ("Z" if close else "")


def rot(pts, ang, cx, cy):
    a = math.radians(ang)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in pts]


def star_d(cx, cy, r1, r2, n=4, ang=0):
    pts = []
    for i in range(n * 2):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(ang + i * 180 / n - 90)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly_d(pts)


# ---------------------------------------------------------------- kelp
def kelp_blade(pic, bx, by, dirn, ln, wd, rise=-0.35, droop=0.5, lag=0.0, sw=1.5,
               cols=("weed", "weedLight", "weedShade"), bladder=True, clamp=None):
    """One ruffled kelp blade starting at (bx, by), pointing to side `dirn`
    (+1 right, -1 left). `rise` is the starting slope (negative = upwards),
    `droop` bends it down towards the tip, `lag` sways the tip sideways.
    Flat fill, a lit upper edge and a shaded lower half, ink outline."""
    base, light, shade = cols
    n = 12
    ctr, top, bot = [], [], []
    x, y = bx, by
    for i in range(n + 1):
        t = i / n
        ang = math.atan2(rise + droop * t * t, 1.0)
        if i:
            x += dirn * math.cos(ang) * ln / n + lag * 2 * t / n
            y += math.sin(ang) * ln / n
        ctr.append((x, y))
    for i, (x, y) in enumerate(ctr):
        t = i / n
        a = ctr[max(0, i - 1)]
        b = ctr[min(n, i + 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        l = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / l, dx / l
        if ny > 0:
            nx, ny = -nx, -ny            # normal pointing up
        w = wd / 2 * (0.35 + 0.65 * math.sin(math.pi * min(1, t * 1.15)) ** 0.8) * (1 - 0.85 * t ** 3)
        ruf = 0.45 * math.sin(t * 17) * (t > 0.15)
        if clamp:
            x = min(clamp[1], max(clamp[0], x))
        top.append((x + nx * (w + ruf), y + ny * (w + ruf)))
        bot.append((x - nx * (w - ruf), y - ny * (w - ruf)))
    tip = ctr[-1]
    if clamp:
        tip = (min(clamp[1], max(clamp[0], tip[0])), tip[1])
    outline = smooth_open(top, 0.5) + f"L{fmt(tip[0])},{fmt(tip[1])}L" + smooth_open(list(reversed(bot)), 0.5)[1:] + "Z"

    def band(edge, f):
        inner = [(ex + (cx - ex) * f, ey + (cy - ey) * f) for (ex, ey), (cx, cy) in zip(edge, ctr)]
        return (smooth_open(edge, 0.5) + f"L{fmt(tip[0])},{fmt(tip[1])}L" + smooth_open(list(reversed(inner)), 0.5)[1:] + "Z")
    cid = pic.uid("blade-clip")
    cp = pic.clip(cid, f'<path d="{outline}"/>')
    s = (f'<g><path d="{outline}" fill="{pic.c(base)}"/>'
         f'<g clip-path="{cp}"><path d="{band(top, 0.55)}" fill="{pic.c(light)}"/>'
         f'<path d="{band(bot, 0.55)}" fill="{pic.c(shade)}"/>'
         f'<path d="{smooth_open(ctr[:-2], 0.5)}" fill="none" stroke="{pic.c(shade)}" stroke-width="{fmt(max(0.7, wd * 0.07))}"/></g>'
         f'<path d="{outline}" fill="none" stroke="{pic.c("ink")}" stroke-width="{fmt(sw)}" stroke-linejoin="round"/>')
    if bladder:
        r = max(1.3, wd * 0.22)
        s += (f'<circle cx="{fmt(bx)}" cy="{fmt(by)}" r="{fmt(r)}" fill="{pic.c(light)}" stroke="{pic.c("ink")}" stroke-width="{fmt(sw * 0.8)}"/>')
    return s + "</g>"
