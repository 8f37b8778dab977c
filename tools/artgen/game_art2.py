"""Game-library pictures of Kelpmoor Raid: sea creatures, scenery, boss, backgrounds."""
import math
import random

from svglib import (Pic, cel, fmt, rrect, ellipse_d, smooth_closed, smooth_open, poly_d,
                    rot, star_d, kelp_blade)

PICS = {}


def picture(fn):
    PICS[fn.__name__] = fn
    return fn


GREY = ("hit", "hitLight", "hitShade")


def flipper(flip, h):
    if not flip:
        return lambda pts: list(pts)
    return lambda pts: [(x, h - y) for x, y in pts]


def x_eye(p, x, y, r=2.0, sw=1.2):
    return (f'<g id="x-eye"><path d="M{fmt(x - r)},{fmt(y - r)}L{fmt(x + r)},{fmt(y + r)}M{fmt(x + r)},{fmt(y - r)}L{fmt(x - r)},{fmt(y + r)}" '
            f'stroke="{p.c("ink")}" stroke-width="{fmt(sw)}" stroke-linecap="round"/></g>')


def eye(p, x, y, r, pupil=0.5, sw=1.0, white="white"):
    return (f'<g id="eye"><circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(r)}" fill="{p.c(white)}" stroke="{p.c("ink")}" stroke-width="{fmt(sw)}"/>'
            f'<circle cx="{fmt(x - r * 0.25)}" cy="{fmt(y)}" r="{fmt(r * pupil)}" fill="{p.c("ink")}"/></g>')


def bbox(pts):
    xs, ys = [q[0] for q in pts], [q[1] for q in pts]
    return (min(xs), min(ys), max(xs), max(ys))


def ribbon_d(pts, widths, bias=0.0):
    """Closed outline of a tapering tube along the centre line pts.
    widths[i] is the full width at pts[i]; bias pushes the tube to one side."""
    n = len(pts)
    left, right = [], []
    for i in range(n):
        a = pts[max(0, i - 1)]
        b = pts[min(n - 1, i + 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        w = widths[i] / 2
        x, y = pts[i]
        left.append((x + nx * w * (1 + bias), y + ny * w * (1 + bias)))
        right.append((x - nx * w * (1 - bias), y - ny * w * (1 - bias)))
    tip = pts[-1]
    return smooth_open(left, 0.5) + "L" + f"{fmt(tip[0])},{fmt(tip[1])}" + "L" + smooth_open(list(reversed(right)), 0.5)[1:] + "Z", left, right


# ====================================================================== easy fish
def easy_fish(p, k, hit=False):
    base, light, shade = GREY if hit else ("fish", "fishLight", "fishShade")
    m = flipper(hit, 16)
    t = [0, -2.2, 0, 2.2][k] if not hit else 0
    s = f'<g id="fish{k}">'
    tail = m([(19.5, 8.2), (24, 4.5 + t), (27.2 - abs(t) * 0.3, 1.3 + t * 0.3), (25.2, 8.2 + t * 0.9), (27.2 - abs(t) * 0.3, 14.7 + t * 0.3), (24, 11.7 + t)])
    s += cel(p, f"tail{k}", smooth_closed(tail, 0.3), base, None, shade, bbox(tail), sw=1.5)
    fin = m([(9.5, 3.2), (12.5, 0.9), (17, 2.2), (16, 4)])
    s += cel(p, f"dorsal{k}", smooth_closed(fin, 0.4), shade, None, None, None, sw=1.5)
    body = m([(0.9, 8.6), (3.2, 4.6), (8, 2.2), (13.5, 1.7), (18.5, 3.4), (21.5, 6.5), (22, 8.5), (21, 10.8),
              (17.5, 13.2), (12, 14.4), (6.5, 13.6), (2.8, 11.6)])
    bb = bbox(body)
    stripe = m([(12.5, 2.5), (14.5, 2.5), (14.5, 14), (12.5, 14)])
    s += cel(p, f"body{k}", smooth_closed(body), base, light, shade, (bb[0], 1.7, bb[2], 14.4) if not hit else (bb[0], 1.6, bb[2], 14.3),
             sw=1.5, extra=f'<path d="{poly_d(stripe)}" fill="{p.c("white")}" opacity="0.55"/>')
    pf = m([(10, 9.5), (14.5, 8.6), (13.2, 11.2)])
    s += f'<path id="pectoral" d="{smooth_closed(pf, 0.3)}" fill="{p.c(shade)}" stroke="{p.c("ink")}" stroke-width="1"/>'
    mouth = m([(1.2, 9.6), (3.6, 9.8)])
    s += f'<path id="mouth" d="{poly_d(mouth, False)}" stroke="{p.c("ink")}" stroke-width="1" stroke-linecap="round"/>'
    ex, ey = m([(6, 6.4)])[0]
    s += x_eye(p, ex, ey, 1.6, 1.1) if hit else eye(p, ex, ey, 2.3, 0.5, 1.0)
    return s + "</g>"


@picture
def easyFish():
    p = Pic("easyFish", 28, 16, 4, "Small orange fish swimming left with a quick tail flick.")
    p.frames_of(lambda k: easy_fish(p, k))
    return p


@picture
def easyFish_s():
    p = Pic("easyFish_s", 28, 16, 4, "Small fish after a hit: greyed, belly up; all frames identical.")
    p.frames_of(lambda k: easy_fish(p, 0, True))
    return p


# ====================================================================== sawfish
def saw_fish(p, hit=False):
    base, light, shade = GREY if hit else ("saw", "sawLight", "sawShade")
    blade, bshade = ("hitLight", "hit") if hit else ("sawBlade", "sawBladeShade")
    m = flipper(hit, 18)
    s = '<g id="sawfish">'
    tail = m([(45, 9), (50, 4), (54.8, 1.2), (52.5, 9), (54.8, 16.8), (50, 14)])
    s += cel(p, "tail", smooth_closed(tail, 0.3), base, None, shade, bbox(tail), sw=1.5)
    dors = m([(27, 4), (32, 0.9), (36, 1.5), (37, 4.5)])
    s += cel(p, "dorsal", smooth_closed(dors, 0.3), shade, None, None, None, sw=1.5)
    pect = m([(24, 12), (29, 17), (32, 16.8), (30, 12)])
    s += cel(p, "pectoral", smooth_closed(pect, 0.3), shade, None, None, None, sw=1.5)
    # saw snout with teeth on both edges
    teeth = []
    for i in range(6):
        x = 1.8 + i * 2.9
        teeth += [m([(x, 7.4), (x + 1, 5.3), (x + 2, 7.4)]), m([(x, 10.6), (x + 1, 12.7), (x + 2, 10.6)])]
    s += '<g id="saw">'
    for tt in teeth:
        s += f'<path d="{poly_d(tt)}" fill="{p.c(blade)}" stroke="{p.c("ink")}" stroke-width="1" stroke-linejoin="round"/>'
    sawb = m([(0.9, 8), (2, 7.2), (20, 7), (20, 11), (2, 10.8), (0.9, 10)])
    s += cel(p, "saw-blade", poly_d(sawb), blade, None, bshade, bbox(sawb), sw=1.3, shade_frac=0.4)
    s += "</g>"
    body = m([(17, 8.6), (20, 5.5), (26, 3.4), (34, 3), (42, 5), (47, 8), (47.5, 9.5), (42, 12.8), (34, 14.6), (25, 14.2), (19.5, 12.2)])
    s += cel(p, "body", smooth_closed(body), base, light, shade, bbox(body), sw=1.5,
             extra=f'<path d="{poly_d(m([(23, 6), (24.3, 9.5), (23, 13)]), False)}" fill="none" stroke="{p.c(shade)}" stroke-width="1"/>')
    ex, ey = m([(21.8, 7.2)])[0]
    s += x_eye(p, ex, ey, 1.5, 1.1) if hit else eye(p, ex, ey, 1.8, 0.55, 0.9)
    return s + "</g>"


@picture
def pilaFish():
    p = Pic("pilaFish", 56, 18, 1, "Sawfish swimming left, toothed saw snout in front.")
    p.add(saw_fish(p))
    return p


@picture
def pilaFish_s():
    p = Pic("pilaFish_s", 56, 18, 1, "Sawfish after a hit: greyed, belly up.")
    p.add(saw_fish(p, True))
    return p


# ====================================================================== seahorse
def seahorse(p, k, hit=False):
    base, light, shade = GREY if hit else ("horse", "horseLight", "horseShade")
    s = f'<g id="seahorse{k}">'
    # dorsal fin on the back, fluttering
    fl = [0, 1, 0, -1][k] if not hit else 0
    fin = [(16.3, 14.5), (21.8 + 0.5 * fl, 13.5 - fl), (23.1, 18.5 + 0.6 * fl), (21.8 - 0.4 * fl, 24 + fl), (16.5, 24.5)]
    ridges = "".join(
        f'<path d="M16.8,{fmt(16 + i * 2.2)}L{fmt(22 - abs(i - 1.5) * 0.6 + 0.4 * fl * (1 if i % 2 else -1))},{fmt(15.2 + i * 2.6)}" stroke="{p.c(shade)}" stroke-width="0.9"/>'
        for i in range(4))
    s += cel(p, f"fin{k}", smooth_closed(fin, 0.35), light, None, None, None, sw=1.5, extra=ridges)
    # curled tail: thick stroke with an ink edge
    tail = smooth_open([(12.2, 28), (12.6, 33), (11.2, 37.2), (7.6, 38.4), (5.2, 36), (6.2, 33.2), (8.8, 33.4), (9.2, 35.4)])
    s += (f'<g id="tail{k}"><path d="{tail}" fill="none" stroke="{p.c("ink")}" stroke-width="5.4" stroke-linecap="round"/>'
          f'<path d="{tail}" fill="none" stroke="{p.c(base)}" stroke-width="2.8" stroke-linecap="round"/></g>')
    body = [(1.2, 7.4), (4.2, 5.6), (7.2, 3.2), (10.2, 1.4), (13.4, 2.2), (15, 5), (14.2, 8.6), (16.6, 12.6), (17.8, 18.5),
            (17, 24.5), (14.4, 29), (12.6, 31.5), (10.6, 30), (8.2, 26.4), (7.2, 21), (7.8, 15.8), (9.2, 11.8), (6.6, 9.6), (3.4, 9.4),
            (1.2, 8.8)]
    plates = "".join(f'<path d="M{fmt(8.5 + (i % 2) * 0.3)},{fmt(14.5 + i * 3.1)}Q{fmt(11.5)},{fmt(15.6 + i * 3.1)} {fmt(15.2 - abs(i - 2) * 0.6)},{fmt(13.6 + i * 3.3)}" '
                     f'fill="none" stroke="{p.c(shade)}" stroke-width="0.9"/>' for i in range(5))
    s += cel(p, f"body{k}", smooth_closed(body, 0.45), base, light, shade, (1, 1.4, 18, 31.5), sw=2, light_frac=0.3,
             extra=plates + f'<path d="M8.6,14Q8,21 10.8,27.5" fill="none" stroke="{p.c(light)}" stroke-width="1.6" stroke-linecap="round"/>')
    s += f'<path id="crest" d="M10.4,1.6L11.4,0.4L12.4,1.8" fill="{p.c(light)}" stroke="{p.c("ink")}" stroke-width="1" stroke-linejoin="round"/>'
    s += x_eye(p, 10.3, 5.6, 1.5, 1.1) if hit else eye(p, 10.3, 5.6, 2.1, 0.55, 1.0)
    return s + "</g>"


@picture
def Konek():
    p = Pic("Konek", 24, 40, 4, "Pink seahorse facing left with a curled tail; the back fin flutters.")
    p.frames_of(lambda k: seahorse(p, k))
    return p


@picture
def konekFish_s():
    p = Pic("konekFish_s", 24, 40, 4, "Seahorse after a hit: greyed, tilted, X eye; all frames identical.")
    p.frames_of(lambda k: f'<g transform="translate(12,20) rotate(14) scale(0.9) translate(-12,-20)">{seahorse(p, 0, True)}</g>')
    return p


# ====================================================================== ray
def ray(p, k, hit=False):
    """Electric ray seen from above, facing left: broad rounded wing disc, short
    tail with a paddle fin, spark organs in the head (frame X 0..12, Y 5..16)."""
    base, light, shade = GREY if hit else ("ray", "rayLight", "rayShade")
    ph = 2 * math.pi * k / 8
    b = 0 if hit else math.sin(ph)        # wing stroke: +1 up, -1 down
    c = 1 if hit else math.cos(ph)
    H = 32
    s = f'<g id="ray{k}">'
    # tail with a rounded paddle fin, swaying a little
    tw = 0 if hit else 1.2 * math.sin(ph - 1.2)
    tpts = [(36, 16), (43, 16 + tw * 0.3), (49, 16 + tw * 0.7), (53.5, 16 + tw)]
    tail_d, _, _ = ribbon_d(tpts, [8, 5.6, 4.2, 3.4])
    paddle = [(51, 16 + tw), (54.5, 10.8 + tw), (59.3, 10.2 + tw * 1.3), (58.2, 16 + tw * 1.3), (59.3, 21.8 + tw * 1.3), (54.5, 21.2 + tw)]
    s += '<g id="tail">'
    s += cel(p, f"paddle{k}", smooth_closed(paddle, 0.4), base, light, shade, bbox(paddle), sw=1.5)
    s += cel(p, f"tail-stem{k}", tail_d, base, light, shade, (38, 13, 55, 19), sw=1.5, light_frac=0.3, shade_frac=0.3)
    s += '</g>'
    # pelvic fins behind the disc
    for sgn in (1, -1):
        pv = [(31, 16 + sgn * 5), (38.5, 16 + sgn * 9.5), (42.5, 16 + sgn * 7), (40, 16 + sgn * 2)]
        s += cel(p, f"pelvic{k}{'ab'[sgn < 0]}", smooth_closed(pv, 0.35), shade, None, None, None, sw=1.5)
    # the wing disc: wingtips slide forward on the up-stroke and back on the
    # down-stroke; the trailing edge ripples; the span shrinks a little at the turns
    dx = 4.0 * b
    span = 0.8 + 1.1 * (1 - abs(c)) if not hit else 0.8
    rip = 1.6 * b
    ry = 14.2 - 0.9 * (1 - abs(c))
    upper = []
    for th in (0, 22, 45, 68, 90, 108):
        t = math.radians(th)
        w = max(0.0, (th - 40) / 68)       # how much of the wing moves with the beat
        upper.append((18.5 - 17.5 * math.cos(t) + dx * w, 16 - ry * math.sin(t)))
    upper += [(28 + dx * 0.8, 3.6 + 0.5 * (14.2 - ry) + rip), (31 + dx * 0.3, 8.0 - rip * 0.5), (34.5, 12.4), (38, 14.4)]
    pts = upper + [(x, H - y) for x, y in reversed(upper[1:])]
    disc = smooth_closed(pts, 0.45)
    lf = 0.3 + 0.07 * b
    fold = (f'<path d="M9,{fmt(8.5)}Q{fmt(20 + dx * 0.5)},{fmt(5.5 - 2.2 * b)} {fmt(30 + dx * 0.5)},{fmt(5.8 + rip)}" fill="none" stroke="{p.c(shade)}" stroke-width="1.2" stroke-linecap="round"/>'
            f'<path d="M9,{fmt(H - 8.5)}Q{fmt(20 + dx * 0.5)},{fmt(H - 5.5 + 2.2 * b)} {fmt(30 + dx * 0.5)},{fmt(H - 5.8 - rip)}" fill="none" stroke="{p.c(light)}" stroke-width="1.2" stroke-linecap="round"/>'
            f'<path d="M{fmt(11)},16Q24,{fmt(15.2 - 0.6 * b)} 38,16" fill="none" stroke="{p.c(light)}" stroke-width="2.2" stroke-linecap="round"/>'
            f'<path d="M20,13.5Q27,12.5 34,13.6M20,18.5Q27,19.5 34,18.4" fill="none" stroke="{p.c(shade)}" stroke-width="0.9" stroke-linecap="round" opacity="0.8"/>')
    s += cel(p, f"disc{k}", disc, base, light, shade, (1, 16 - ry, 38, 16 + ry), sw=2, light_frac=lf, shade_frac=0.3 - 0.07 * b,
             curve=0.25, extra=fold)
    # spark organs: two honeycombed kidneys in the head
    org = [(8, 9.2, 3.9, 2.9, -20), (4.6, 13.4, 2.6, 2.1, 10)]
    s += '<g id="spark-organs">'
    if not hit:
        a = 0.6 + 0.4 * abs(math.cos(ph * 2))
        glow = p.radgrad(f"spark{k}", 7, 10.5, 8, [(0, "spark", 0.85 * a), (0.6, "spark", 0.3 * a), (1, "spark", 0)])
        s += f'<ellipse cx="7" cy="10.5" rx="7" ry="5.8" fill="{glow}"/>'
    for i, (x, y, rx, ry, ang) in enumerate(org):
        fill = "hitShade" if hit else "spark"
        s += (f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" transform="rotate({ang},{x},{y})" fill="{p.c(fill)}" '
              f'stroke="{p.c("ink")}" stroke-width="1"/>')
        cells = [(x - rx * 0.4, y - ry * 0.25), (x + rx * 0.35, y - ry * 0.3), (x, y + ry * 0.35)]
        dot = "hit" if hit else "#2FB8D0"
        s += "".join(f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="0.65" fill="{p.c(dot)}"/>' for cx, cy in cells[: 3 if i == 0 else 2])
    if not hit:
        s += f'<circle cx="6.6" cy="8.2" r="0.9" fill="{p.c("white")}"/>'
        # little sparks crackling off the snout, jumping around the loop
        spots = [(1.0, 6.0), (0.8, 12.5), (2.6, 4.8), (0.6, 9.0)]
        x0, y0 = spots[k % 4]
        s += (f'<path d="M{fmt(x0 + 2.4)},{fmt(y0 + 0.2)}L{fmt(x0 + 1.0)},{fmt(y0 + 1.2)}L{fmt(x0 + 1.9)},{fmt(y0 + 1.9)}L{fmt(x0)},{fmt(y0 + 3.2)}" '
              f'fill="none" stroke="{p.c("white")}" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round"/>'
              f'<path d="M{fmt(x0 + 2.4)},{fmt(y0 + 0.2)}L{fmt(x0 + 1.0)},{fmt(y0 + 1.2)}L{fmt(x0 + 1.9)},{fmt(y0 + 1.9)}L{fmt(x0)},{fmt(y0 + 3.2)}" '
              f'fill="none" stroke="{p.c("spark")}" stroke-width="0.7" stroke-linecap="round" stroke-linejoin="round"/>')
    s += '</g>'
    # eyes and spiracles on top of the head
    if hit:
        s += x_eye(p, 15.5, 12.6, 1.3, 1) + x_eye(p, 15.5, 19.4, 1.3, 1)
    else:
        s += eye(p, 15.5, 12.6, 1.7, 0.55, 0.9) + eye(p, 15.5, 19.4, 1.7, 0.55, 0.9)
    s += (f'<ellipse cx="19.6" cy="12.4" rx="1" ry="0.7" fill="{p.c("ink")}"/>'
          f'<ellipse cx="19.6" cy="19.6" rx="1" ry="0.7" fill="{p.c("ink")}"/>')
    return s + "</g>"


@picture
def skat():
    p = Pic("skat", 60, 32, 8, "Electric ray facing left; spark organs at the head, slow wing beat.")
    p.frames_of(lambda k: ray(p, k))
    return p


@picture
def skatFish_s():
    p = Pic("skatFish_s", 60, 32, 8, "Ray after a hit: greyed, sparks out; all frames identical.")
    p.frames_of(lambda k: ray(p, 0, True))
    return p


# ====================================================================== shark
def shark_fig(p, k, hit=False):
    base, light, shade = GREY if hit else ("shark", "sharkLight", "sharkShade")
    bel, bels, blend, blend2 = ("hitLight", "hit", "#A6AEB3", "#B5BCC0") if hit else ("belly", "bellyShade", "#8293A2", "#AAB8C2")
    m = flipper(hit, 34)
    # tail sweep: (upper tip x, y), (lower tip x, y), fork x, bend of the tail stock
    sweep = [((94.5, 1.4), (94.5, 30.8), 89.0, 0.0),
             ((94.5, 4.0), (89.5, 27.5), 91.0, -2.0),
             ((93.8, 2.6), (93.8, 29.8), 86.5, 0.0),
             ((89.5, 6.0), (94.5, 32.4), 91.0, 2.0)]
    if hit:
        k = 0
    (ux, uy), (lx, ly), fork, bend = sweep[k]
    s = f'<g id="shark{k}">'
    tail = m([(75, 14.5 + bend), (84, 9 + bend * 0.8), (ux, uy), (fork, 15.8 + bend), (lx, ly), (84, 22.5 + bend * 0.8), (76, 19 + bend)])
    s += cel(p, f"tail{k}", smooth_closed(tail, 0.25), base, light, shade, bbox(tail), sw=2)
    pec = m([(34, 22), (40, 32.6), (44.5, 32.6), (44, 23)])
    s += cel(p, f"pectoral{k}", smooth_closed(pec, 0.3), shade, None, None, None, sw=2)
    dors = m([(38, 8), (45, 1.4), (48.5, 1.6), (52, 8)])
    s += cel(p, f"dorsal{k}", smooth_closed(dors, 0.3), base, light, None, bbox(dors), sw=2, light_frac=0.5)
    body = m([(1.3, 16), (5, 11), (14, 7), (30, 5.8), (48, 6.5), (64, 9.5), (76, 13 + bend), (81, 16 + bend), (76, 19.5 + bend),
              (64, 22.5), (48, 25), (30, 25.5), (16, 24), (7, 21.5), (2.5, 19)])
    bb = bbox(body)
    # countershaded belly: the pale underside follows the body's curve, with a
    # soft in-between tone where it meets the slate back, and a shade along the bottom
    def edge(off, amp, ph0):
        pts = []
        for i in range(0, 43):
            x = i * 2.0
            y = 15.6 + 3.6 * math.sin(math.pi * min(x, 72) / 72) ** 0.8 + (bend * (x - 60) / 24 if x > 60 else 0)
            if 8 < x < 74:   # a soft flame pattern where the tones meet
                y += amp * math.sin((x - 8) * 2 * math.pi / 9 + ph0)
            pts.append((x, y + off))
        return pts
    low = [(86, 40), (0, 40)]

    def region(pts):
        return smooth_open(m(pts), 0.5) + "L" + "L".join(f"{fmt(x)},{fmt(y)}" for x, y in m(low)) + "Z"
    blend_d = region(edge(-2.2, 0.9, 0.0))
    blend2_d = region(edge(-1.0, 0.7, 1.4))
    belly_d = region(edge(0.0, 0.5, 2.8))
    under = [(4, 21.8), (16, 23.4), (30, 24.2), (48, 23.8), (64, 21.6), (76, 18.8 + bend), (86, 17.5 + bend)]
    under_d = smooth_open(m(under), 0.5) + "L" + "L".join(f"{fmt(x)},{fmt(y)}" for x, y in m(low)) + "Z"
    gills = "".join(f'<path d="{smooth_open(m([(20 + i * 3, 10.5), (21 + i * 3, 14), (20.2 + i * 3, 18)]))}" fill="none" stroke="{p.c(shade)}" stroke-width="1.1"/>' for i in range(3))
    s += cel(p, f"body{k}", smooth_closed(body, 0.45), base, light, None, bb, sw=2, light_frac=0.28,
             extra=f'<path id="belly-blend" d="{blend_d}" fill="{blend}"/>'
                   f'<path id="belly-blend2" d="{blend2_d}" fill="{blend2}"/>'
                   f'<path id="belly" d="{belly_d}" fill="{p.c(bel)}"/>'
                   f'<path id="belly-shade" d="{under_d}" fill="{p.c(bels)}"/>' + gills)
    # mouth and teeth
    mouth = m([(3, 18.6), (8, 19.4), (12.5, 18.8)])
    s += f'<path id="mouth" d="{smooth_open(mouth)}" fill="none" stroke="{p.c("ink")}" stroke-width="1.4" stroke-linecap="round"/>'
    teeth = ""
    for i in range(4):
        x = 4.4 + i * 2.1
        tp = m([(x, 19.0), (x + 0.9, 21.0), (x + 1.7, 19.1)])
        teeth += f'<path d="{poly_d(tp)}" fill="{p.c("teeth")}" stroke="{p.c("ink")}" stroke-width="0.6" stroke-linejoin="round"/>'
    s += f'<g id="teeth">{teeth}</g>'
    ex, ey = m([(11.5, 12.2)])[0]
    s += x_eye(p, ex, ey, 1.8, 1.3) if hit else (f'<g id="eye"><circle cx="{ex}" cy="{ey}" r="2" fill="{p.c("ink")}"/>'
                                                  f'<circle cx="{ex - 0.6}" cy="{ey - 0.6}" r="0.7" fill="{p.c("white")}"/></g>')
    return s + "</g>"


@picture
def shark():
    p = Pic("shark", 96, 34, 4, "Slate shark facing left; the tail sweeps from side to side.")
    p.frames_of(lambda k: shark_fig(p, k))
    return p


@picture
def sharkFish_s():
    p = Pic("sharkFish_s", 96, 34, 4, "Shark after a hit: greyed, belly up; all frames identical.")
    p.frames_of(lambda k: shark_fig(p, 0, True))
    return p


@picture
def molniaSkata():
    p = Pic("molniaSkata", 40, 12, 1, "Ray's lightning bolt flying left.")
    pts = [(0.5, 6), (6, 3.6), (9.5, 7.8), (15.5, 2.6), (20, 8.6), (26.5, 3.2), (30.5, 7.6), (35.5, 4), (39.5, 6.2)]
    d = poly_d(pts, False)
    gl = p.blur("soft", 1.2)
    p.add('<g id="bolt">'
          f'<path id="glow-outer" d="{d}" fill="none" stroke="{p.c("boltGlow")}" stroke-width="5" stroke-linejoin="round" '
          f'stroke-linecap="round" opacity="0.55" filter="{gl}"/>'
          f'<path id="glow" d="{d}" fill="none" stroke="{p.c("boltGlow")}" stroke-width="3.2" stroke-linejoin="miter" stroke-linecap="round"/>'
          f'<path id="core" d="{d}" fill="none" stroke="{p.c("boltCore")}" stroke-width="1.4" stroke-linejoin="miter" stroke-linecap="round"/>'
          f'<path id="branch" d="M15.5,2.6L18,0.8M26.5,3.2L29,1.2M20,8.6L22,11" fill="none" stroke="{p.c("boltCore")}" stroke-width="0.9" stroke-linecap="round"/>'
          '</g>')
    return p


# ====================================================================== rocks
def rock_shape(p, gid, pts, box, t=0.45, cracks=(), sw=2):
    extra = "".join(f'<path d="{smooth_open(c, 0.3)}" fill="none" stroke="{p.c("rockShade")}" stroke-width="1.3" stroke-linecap="round"/>' for c in cracks)
    return cel(p, gid, smooth_closed(pts, t), "rock", "rockLight", "rockShade", box, sw=sw, light_frac=0.3, shade_frac=0.3, extra=extra)


def tuft(p, gid, x, y, h, n=3, lean=0):
    s = f'<g id="{gid}">'
    for i in range(n):
        dx = (i - (n - 1) / 2) * 3
        tip = (x + dx * 1.8 + lean, y - h * (0.7 + 0.3 * ((i + 1) % 2)))
        pts = [(x + dx - 1.6, y), (x + dx * 1.3 - 1.2 + lean * 0.5, y - h * 0.5), tip, (x + dx * 1.3 + 1.2 + lean * 0.5, y - h * 0.5), (x + dx + 1.6, y)]
        s += f'<path d="{smooth_closed(pts, 0.3)}" fill="{p.c("weed" if i % 2 else "weedLight")}" stroke="{p.c("ink")}" stroke-width="1.3" stroke-linejoin="round"/>'
    return s + "</g>"


@picture
def rock1():
    p = Pic("rock1", 60, 40, 1, "Floor rock with a flat base.")
    pts = [(1.5, 40), (2.5, 28), (8, 16), (18, 7), (30, 2.5), (42, 4), (52, 12), (57.5, 24), (58.5, 40)]
    p.add(rock_shape(p, "rock", pts, (1, 2.5, 59, 40), 0.4, cracks=[[(30, 6), (27, 13), (31, 19)], [(46, 28), (50, 34)]]))
    return p


@picture
def rock2():
    p = Pic("rock2", 80, 44, 1, "Wide floor rock with a shell on it.")
    pts = [(1.5, 44), (3, 32), (10, 21), (22, 14), (34, 8), (48, 5), (62, 9), (72, 19), (77.5, 31), (78.5, 44)]
    s = rock_shape(p, "rock", pts, (1, 5, 79, 44), 0.4, cracks=[[(22, 22), (26, 28), (23, 35)], [(60, 16), (64, 22)]])
    sh = [(43, 14), (47, 6.5), (51, 6), (55, 14)]
    s += '<g id="shell">'
    s += f'<path d="M41.5,15Q49,3 56.5,15Z" fill="{p.c("coral")}" stroke="{p.c("ink")}" stroke-width="1.5" stroke-linejoin="round"/>'
    s += "".join(f'<path d="M49,14.5L{fmt(44 + i * 2.5)},{fmt(10.5 - math.sin(i / 4 * math.pi) * 3)}" stroke="{p.c("coralShade")}" stroke-width="1"/>' for i in range(5))
    s += f'<path d="M41.5,15H56.5" stroke="{p.c("ink")}" stroke-width="1.5" stroke-linecap="round"/><rect x="47" y="14.5" width="4" height="2" rx="0.8" fill="{p.c("coralLight")}" stroke="{p.c("ink")}" stroke-width="1"/>'
    s += "</g>"
    p.add(s)
    return p


@picture
def rock3():
    p = Pic("rock3", 44, 36, 1, "Pile of pebbles.")
    s = rock_shape(p, "pebble-back", [(9, 24), (14, 13), (22, 8), (31, 10), (36, 19), (34, 28), (20, 30)], (9, 8, 37, 30))
    s += rock_shape(p, "pebble-left", [(1.5, 36), (2.5, 26), (8, 20), (16, 20), (21, 27), (22, 36)], (1.5, 20, 22, 36))
    s += rock_shape(p, "pebble-right", [(18, 36), (20, 27), (28, 22), (37, 22), (42.5, 29), (42.5, 36)], (18, 22, 42.5, 36))
    s += rock_shape(p, "pebble-top", [(15, 20), (18, 13.5), (25, 12.5), (28, 17), (25, 22), (18, 23)], (15, 12.5, 28, 23))
    p.add(s)
    return p


@picture
def rock4():
    p = Pic("rock4", 96, 48, 1, "Flat stone slab with a weed tuft.")
    s = tuft(p, "weed-tuft", 70, 30, 27, 4, lean=-2)
    pts = [(1.5, 48), (3, 36), (12, 28), (30, 24.5), (55, 23.5), (78, 25), (90, 30), (94.5, 38), (94.5, 48)]
    s += rock_shape(p, "slab", pts, (1.5, 23.5, 94.5, 48), 0.35, cracks=[[(30, 30), (36, 36), (34, 42)], [(62, 28), (60, 34)]])
    s += tuft(p, "weed-tuft-front", 15, 32, 12, 3, lean=1)
    p.add(s)
    return p


@picture
def BigRock():
    p = Pic("BigRock", 96, 110, 1, "Massive boulder filling its frame; cracks and weed tufts.")
    pts = [(1.5, 110), (1.5, 60), (2.5, 26), (8, 10), (22, 2.5), (48, 1.5), (74, 2.5), (88, 10), (93.5, 26), (94.5, 60), (94.5, 110)]
    cr = [[(30, 14), (26, 28), (33, 38), (29, 52)], [(64, 40), (70, 52), (66, 64)], [(20, 74), (27, 82), (24, 94)], [(70, 86), (76, 96)],
          [(48, 20), (53, 26)]]
    s = cel(p, "boulder", smooth_closed(pts, 0.3), "rock", "rockLight", "rockShade", (1.5, 1.5, 94.5, 110), sw=2,
            light_frac=0.3, shade_frac=0.3,
            extra="".join(f'<path d="{smooth_open(c, 0.3)}" fill="none" stroke="{p.c("ink")}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>' for c in cr)
            + f'<path d="M14,20Q30,8 52,7" fill="none" stroke="{p.c("white")}" stroke-width="2.2" stroke-linecap="round" opacity="0.5"/>'
            + f'<path d="M0,62Q20,58 40,64T96,60" fill="none" stroke="{p.c("rockShade")}" stroke-width="1.5"/>')
    s += tuft(p, "tuft-top", 62, 8, 9, 3, lean=1)
    s += tuft(p, "tuft-left", 10, 58, 10, 3, lean=-2)
    s += tuft(p, "tuft-bottom", 80, 108, 16, 4, lean=-1)
    # small starfish
    s += f'<path id="starfish" d="{star_d(36, 96, 7, 3, 5, 10)}" fill="{p.c("coral")}" stroke="{p.c("ink")}" stroke-width="1.4" stroke-linejoin="round"/>'
    p.add(s)
    return p


# ====================================================================== kelp
@picture
def vodorosl():
    p = Pic("vodorosl", 60, 105, 8, "Kelp clump rooted at the bottom, swaying; full ruffled blades with open gaps between them.")
    # (root x, height, phase offset, sway amplitude, lean, first blade side)
    stalks = [(21, 92, 0.0, 7, 1, 1), (31, 101, 1.1, 6, -1, -1), (40, 78, 2.3, 6, 1, 1)]

    def fr(k):
        ph = 2 * math.pi * k / 8
        back, front = "", ""
        for si, (x0, H, off, amp, lean, side0) in enumerate(stalks):
            def ctr(t):  # t: 0 at root .. 1 at tip
                sway = amp * math.sin(ph - off - t * 1.4) * t ** 1.4
                return (x0 + sway + 4 * lean * t * t, 104.5 - H * t)
            pts = [ctr(i / 10) for i in range(11)]
            g = f'<g id="stalk{si + 1}">'
            stem = ribbon_d(pts, [3.8 - 1.6 * i / 10 for i in range(11)])[0]
            g += f'<path d="{stem}" fill="{p.c("weedShade")}" stroke="{p.c("ink")}" stroke-width="1.5" stroke-linejoin="round"/>'
            # five broad blades per stalk, alternating sides, trailing with the sway
            for li, t in enumerate((0.26, 0.42, 0.57, 0.71, 0.84)):
                bx, by = ctr(t)
                dirn = side0 if li % 2 == 0 else -side0
                ln = 23 - li * 2.0
                lag = amp * 0.8 * math.sin(ph - off - t * 1.4 - 0.9)
                g += kelp_blade(p, bx, by, dirn, ln, 10.5 - li * 0.8, rise=-0.75, droop=1.25 + 0.1 * li,
                                lag=lag, sw=1.5, clamp=(1.2, 58.8))
            tx, ty = pts[-1]
            g += kelp_blade(p, tx, ty + 6, 1 if lean > 0 else -1, 8, 4.2, rise=-2.4, droop=1.2, lag=amp * 0.4 * math.sin(ph - off - 2.2),
                            sw=1.4, bladder=False, clamp=(1.2, 58.8))
            g += "</g>"
            s_part = g
            if si == 1:
                back += s_part
            else:
                front += s_part
        s = back + front
        s += (f'<path id="holdfast" d="M14,105Q16,98 22,99Q27,95 33,98Q40,96 44,100Q48,101 49,105Z" fill="{p.c("rock")}" '
              f'stroke="{p.c("ink")}" stroke-width="1.6" stroke-linejoin="round"/>'
              f'<path d="M18,101Q24,98.5 30,100" fill="none" stroke="{p.c("rockLight")}" stroke-width="1.4" stroke-linecap="round"/>')
        return s
    p.frames_of(fr)
    return p


# ====================================================================== mine
@picture
def mina():
    p = Pic("mina", 30, 30, 4, "Horned sea mine; frame 0 lamp dark, frames 1-3 lamp blinking and horns glinting.")
    lampglow = p.radgrad("lampGlow", 15, 15, 7, [(0, "lamp", 0.8), (1, "lamp", 0)])

    def fr(k):
        s = '<g id="mine">'
        horns = []
        for i in range(8):
            a = i * 45
            L = 12.4 if i % 2 == 0 else 10.6
            ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
            px, py = -sa, ca
            x, y = 15 + L * ca, 15 + L * sa
            bx, by = 15 + 8 * ca, 15 + 8 * sa
            glint = k > 0 and i % 3 == (k - 1)
            horn = poly_d([(bx + px * 2, by + py * 2), (x + px * 1.2, y + py * 1.2), (x - px * 1.2, y - py * 1.2), (bx - px * 2, by - py * 2)])
            horns.append(f'<path d="{horn}" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="1.2" stroke-linejoin="round"/>'
                         f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="1.8" fill="{p.c("steelLight" if glint else "steel")}" stroke="{p.c("ink")}" stroke-width="1.2"/>')
            if glint:
                horns.append(f'<circle cx="{fmt(x - 0.5)}" cy="{fmt(y - 0.5)}" r="0.8" fill="{p.c("white")}"/>')
        s += '<g id="horns">' + "".join(horns) + "</g>"
        rivets = "".join(f'<circle cx="{fmt(15 + 9.4 * math.cos(math.radians(a)))}" cy="{fmt(15 + 9.4 * math.sin(math.radians(a)) * 0.35 + 0.8)}" r="0.8" fill="{p.c("mineLight")}"/>'
                         for a in range(200, 350, 30))
        s += cel(p, "shell", ellipse_d(15, 15, 9.6, 9.6), "mine", "mineLight", "mineShade", (5.4, 5.4, 24.6, 24.6), sw=2,
                 extra=f'<path d="M4,16Q15,20 26,16" fill="none" stroke="{p.c("ink")}" stroke-width="1.2"/>' + rivets
                       + f'<path d="M9,10Q11.5,7.5 15,7.2" fill="none" stroke="{p.c("steelLight")}" stroke-width="1.3" stroke-linecap="round"/>')
        lamp_on = k in (1, 2)
        if k > 0:
            s += f'<circle cx="15" cy="15" r="7" fill="{lampglow}" opacity="{1 if k == 1 else 0.6 if k == 2 else 0.25}"/>'
        col = "lamp" if lamp_on else ("#A8312A" if k == 3 else "lampOff")
        s += (f'<g id="lamp"><circle cx="15" cy="15" r="3.2" fill="{p.c(col)}" stroke="{p.c("ink")}" stroke-width="1.3"/>'
              f'<circle cx="14" cy="14" r="1" fill="{p.c("white")}" opacity="{0.9 if lamp_on else 0.35}"/></g>')
        return s + "</g>"
    p.frames_of(fr)
    return p


# ====================================================================== crab
@picture
def Crab():
    p = Pic("Crab", 40, 30, 4, "Coral-red crab facing the viewer, claws up, walking (4-step leg cycle).")

    def fr(k):
        s = '<g id="crab">'
        legs = ""
        for side in (-1, 1):
            for i in range(3):
                lift = 2.0 if (i + k + (side > 0)) % 2 == 0 else 0
                ph = math.sin(2 * math.pi * (k / 4 + i / 3 + (0.5 if side > 0 else 0)))
                hx, hy = 20 + side * (7 + i * 1.5), 20 + i * 1.5
                kx, ky = 20 + side * (12.5 + i * 1.6), 16.5 + i * 2.4 - lift
                fx, fy = 20 + side * (15.5 + i * 1.1 + ph * 0.8), 28.6 - lift * 0.6
                d = f"M{fmt(hx)},{fmt(hy)}L{fmt(kx)},{fmt(ky)}L{fmt(fx)},{fmt(fy)}"
                legs += (f'<path d="{d}" fill="none" stroke="{p.c("ink")}" stroke-width="3.6" stroke-linecap="round" stroke-linejoin="round"/>'
                         f'<path d="{d}" fill="none" stroke="{p.c("coralShade")}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')
        s += f'<g id="legs">{legs}</g>'
        wave = [0, 0.8, 0, -0.8][k]
        for side in (-1, 1):
            arm = f"M{20 + side * 8},17Q{20 + side * 15},{15 + wave} {20 + side * 14.5},{9 + wave * side}"
            s += (f'<g id="claw-{"left" if side < 0 else "right"}"><path d="{arm}" fill="none" stroke="{p.c("ink")}" stroke-width="4" stroke-linecap="round"/>'
                  f'<path d="{arm}" fill="none" stroke="{p.c("coral")}" stroke-width="2" stroke-linecap="round"/>')
            cx, cy = 20 + side * 14.5, 6.5 + wave * side
            claw = [(cx - 4.5, cy + 1.5), (cx - 4, cy - 4), (cx - 1, cy - 5.3), (cx - 0.3, cy - 1.5), (cx + 1, cy - 5.3), (cx + 4, cy - 4), (cx + 4.5, cy + 1.5), (cx, cy + 4)]
            s += cel(p, f"pincer{side}", smooth_closed(claw, 0.3), "coral", "coralLight", "coralShade", (cx - 4.5, cy - 5.3, cx + 4.5, cy + 4), sw=1.5)
            s += "</g>"
        bob = [0, -0.6, 0, -0.6][k]
        body = ellipse_d(20, 19 + bob, 11.5, 7)
        s += cel(p, "shell", body, "coral", "coralLight", "coralShade", (8.5, 12 + bob, 31.5, 26 + bob), sw=1.5,
                 extra=f'<path d="M14,22Q20,25 26,22" fill="none" stroke="{p.c("ink")}" stroke-width="1" stroke-linecap="round"/>')
        for side in (-1, 1):
            ex = 20 + side * 4
            s += (f'<path d="M{ex},14L{ex + side * 0.5},9.5" stroke="{p.c("ink")}" stroke-width="2.4" stroke-linecap="round"/>'
                  f'<path d="M{ex},14L{ex + side * 0.5},9.5" stroke="{p.c("coral")}" stroke-width="1" stroke-linecap="round"/>')
            s += eye(p, ex + side * 0.5, 8.5 + bob * 0.5, 2, 0.5, 1)
        return s + "</g>"
    p.frames_of(fr)
    return p


# ====================================================================== snail
@picture
def Ulitka():
    p = Pic("Ulitka", 36, 28, 6, "Sea snail creeping left; eyestalks waving.")

    def fr(k):
        ph = 2 * math.pi * k / 6
        st = 0.8 * math.sin(ph)
        s = '<g id="snail">'
        a1, a2 = -62 + 10 * math.sin(ph), -95 + 10 * math.sin(ph + 1.6)
        for i, (a, L, bx) in enumerate(((a1, 11, 6.5), (a2, 10, 8.5))):
            tx = bx + L * math.cos(math.radians(a)) * 0.6 - 2
            ty = 16 + L * math.sin(math.radians(a))
            d = f"M{bx},17Q{fmt((bx + tx) / 2 - 1)},{fmt((16 + ty) / 2)} {fmt(tx)},{fmt(ty)}"
            s += (f'<g id="eyestalk{i + 1}"><path d="{d}" fill="none" stroke="{p.c("ink")}" stroke-width="3.4" stroke-linecap="round"/>'
                  f'<path d="{d}" fill="none" stroke="{p.c("snail")}" stroke-width="1.4" stroke-linecap="round"/>'
                  f'<circle cx="{fmt(tx)}" cy="{fmt(ty)}" r="1.7" fill="{p.c("ink")}"/><circle cx="{fmt(tx - 0.4)}" cy="{fmt(ty - 0.5)}" r="0.6" fill="{p.c("white")}"/></g>')
        foot = [(1.2, 25), (2.5, 19), (6, 15.5), (10, 17), (14, 20.5), (26, 21), (34.8 + st, 24.5), (33, 26.8), (20, 26.8), (4, 26.8)]
        s += cel(p, "foot", smooth_closed(foot, 0.35), "snail", None, "snailShade", (1, 15.5, 35, 26.8), sw=1.5, shade_frac=0.3,
                 extra=f'<path d="M4,24Q18,25.5 32,25" fill="none" stroke="{p.c("snailShade")}" stroke-width="1"/>')
        s += f'<path id="mouth" d="M2.2,22.5Q3.4,23.6 4.6,22.8" fill="none" stroke="{p.c("ink")}" stroke-width="1" stroke-linecap="round"/>'
        cx, cy = 22 + st * 0.3, 12.5
        spiral = []
        for i in range(40):
            t = i / 39 * 2.3 * math.pi
            r = 9.5 * (1 - t / (2.6 * math.pi))
            spiral.append((cx + r * math.cos(t + 2.2), cy + r * math.sin(t + 2.2) * 0.95))
        s += cel(p, "shell", ellipse_d(cx, cy, 11, 10.8), "shell", "shellLight", "shellShade", (cx - 11, cy - 10.8, cx + 11, cy + 10.8), sw=1.5,
                 extra=f'<path d="{smooth_open(spiral, 0.5)}" fill="none" stroke="{p.c("ink")}" stroke-width="1.4" stroke-linecap="round"/>'
                       f'<path d="M{fmt(cx - 7)},{fmt(cy - 5)}Q{fmt(cx - 3)},{fmt(cy - 9.5)} {fmt(cx + 2)},{fmt(cy - 9.2)}" fill="none" stroke="{p.c("white")}" stroke-width="1.3" opacity="0.6" stroke-linecap="round"/>')
        return s + "</g>"
    p.frames_of(fr)
    return p


# ====================================================================== boss
@picture
def boss():
    p = Pic("boss", 160, 112, 8, "Sea monster facing left; breathes, fins and tentacles undulate, eyes glow.")
    eyeglow = p.radgrad("eyeGlow", 0, 0, 1, [(0, "eye", 0.95), (0.45, "eye", 0.55), (1, "eye", 0)])

    def tentacle(k, i, x0, y0, L, ang, off, w0, amp, base, light, shade, curl=-40):
        ph = 2 * math.pi * k / 8
        pts = []
        n = 10
        for j in range(n + 1):
            t = j / n
            wave = amp * math.sin(ph - off - t * 3.2) * t
            a = math.radians(ang + curl * t * t + 10 * math.sin(ph - off) * t)
            x = x0 + L * t * math.cos(a) - wave * math.sin(a)
            y = y0 + L * t * math.sin(a) + wave * math.cos(a)
            pts.append((x, min(109.2, y)))
        widths = [w0 * (1 - 0.78 * (j / n)) for j in range(n + 1)]
        d, left, right = ribbon_d(pts, widths)
        gid = f"tentacle{i + 1}"
        # upper edge lit, underside shaded, a row of pale suckers on the underside
        under = smooth_open([((l[0] + c[0]) / 2, (l[1] + c[1]) / 2) for l, c in zip(right, pts)], 0.5)
        top = smooth_open([((l[0] * 2 + c[0]) / 3, (l[1] * 2 + c[1]) / 3) for l, c in zip(left, pts)][:-2], 0.5)
        suck = "".join(
            f'<circle cx="{fmt((r[0] * 3 + c[0]) / 4)}" cy="{fmt((r[1] * 3 + c[1]) / 4)}" r="{fmt(max(0.7, widths[j] * 0.16))}" '
            f'fill="{p.c("bossBelly")}" stroke="{p.c("bossShade")}" stroke-width="0.6"/>'
            for j, (r, c) in enumerate(zip(right, pts)) if 1 <= j <= 8)
        cp = p.clip(p.uid(gid + "-clip"), f'<path d="{d}"/>')
        return (f'<g id="{gid}"><path d="{d}" fill="{p.c(base)}"/>'
                f'<g clip-path="{cp}"><path d="{under}" fill="none" stroke="{p.c(shade)}" stroke-width="{fmt(w0 * 0.55)}" stroke-linecap="round"/>'
                f'<path d="{top}" fill="none" stroke="{p.c(light)}" stroke-width="{fmt(max(1.2, w0 * 0.16))}" stroke-linecap="round"/>{suck}</g>'
                f'<path d="{d}" fill="none" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/></g>')

    def fr(k):
        ph = 2 * math.pi * k / 8
        sb = math.sin(ph)
        s = ""
        # back tentacles (darker), then front tentacles (lighter), all behind the body
        back = [(72, 74, 46, 70, 0.8, 9, 5, "boss", "bossLight", "bossShade", -50),
                (116, 62, 42, 55, 2.6, 8, 4.5, "boss", "bossLight", "bossShade", -45)]
        front = [(30, 74, 42, 118, 0.0, 9, 4.5, "bossLight", "bossBelly", "boss", -75),
                 (54, 80, 48, 95, 1.3, 11, 6, "bossLight", "bossBelly", "boss", -60),
                 (90, 74, 50, 66, 2.0, 11, 6, "bossLight", "bossBelly", "boss", -45),
                 (128, 58, 32, 45, 3.2, 8, 4, "bossLight", "bossBelly", "boss", -35)]
        s += '<g id="tentacles">'
        for i, t in enumerate(back):
            s += tentacle(k, i + 4, *t)
        for i, t in enumerate(front):
            s += tentacle(k, i, *t)
        s += "</g>"
        # tail fin with a strong sweep
        tw = 4.5 * math.sin(ph - 1)
        tail = [(134, 36), (148, 16 + tw), (157.8, 3 + tw * 0.4), (152, 40 + tw * 0.3), (157.8, 76 - tw * 0.4), (148, 64 - tw), (134, 50)]
        rays = "".join(f'<path d="M138,{fmt(43 + tw * 0.1)}L{fmt(156 - abs(i - 2) * 2.5)},{fmt(8 + i * 16 + tw * (0.5 if i < 2 else -0.5))}" '
                       f'stroke="{p.c("bossShade")}" stroke-width="1.6" stroke-linecap="round"/>' for i in range(5))
        s += cel(p, "tail-fin", smooth_closed(tail, 0.3), "bossLight", "bossBelly", "boss", bbox(tail), sw=2.2,
                 light_frac=0.22, shade_frac=0.3, extra=rays)
        # dorsal crest: five big spines joined by a membrane, rippling
        crest = [(28, 26)]
        for i in range(6):
            x = 38 + i * 17
            h = 1.6 + 2.6 * (1 + math.sin(ph - i * 0.9)) / 2 + (i == 5) * 5
            crest += [(x - 5, 14 - i * 0.2 + (i == 5) * 7), (x + 3, max(1.6, h)), (x + 8, 12 + i * 0.6 + (i == 5) * 9)]
        crest += [(138, 36), (110, 40), (60, 38)]
        spines = "".join(f'<path d="M{fmt(38 + i * 17 - 1)},26L{fmt(38 + i * 17 + 3)},{fmt(max(2.2, 2.2 + 2.2 * (1 + math.sin(ph - i * 0.9)) / 2 + (i == 5) * 5) + 3)}" '
                         f'stroke="{p.c("bossShade")}" stroke-width="1.8" stroke-linecap="round"/>' for i in range(6))
        s += cel(p, "dorsal-crest", poly_d(crest), "bossLight", "bossBelly", None, (28, 2, 138, 30), sw=2.2,
                 light_frac=0.22, extra=spines)
        # body, breathing: swells in height, a little in length
        body = [(2.2, 52), (8, 33), (24, 19), (48, 12), (80, 10.5), (108, 14.5), (130, 24), (143, 36), (147, 47), (139, 59),
                (120, 70), (96, 80), (70, 86), (44, 87), (22, 81), (8, 69)]
        spots = "".join(f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{fmt(r * 0.7)}" fill="{p.c("bossBelly")}" opacity="0.75"/>'
                        for x, y, r in ((88, 21, 4), (104, 27, 3), (118, 35, 2.5), (74, 27, 2.6), (96, 36, 2), (62, 20, 2.2)))
        belly = (f'<path d="M8,70Q40,77 72,73T142,55L150,90L0,95Z" fill="{p.c("bossBelly")}"/>'
                 f'<path d="M8,79Q40,86 72,82T142,62L150,95L0,98Z" fill="{p.c("boss")}"/>'
                 + "".join(f'<path d="M{x},{fmt(76 - (x - 20) * 0.06)}Q{x + 4},{fmt(79 - (x - 20) * 0.06)} {x + 8},{fmt(76 - (x - 20) * 0.06)}" '
                           f'fill="none" stroke="{p.c("bossLight")}" stroke-width="1.2"/>' for x in range(24, 120, 12)))
        sy, sx = 1 + 0.045 * sb, 1 + 0.012 * sb
        s += (f'<g id="body" transform="translate(80,48) scale({fmt(sx)},{fmt(sy)}) translate(-80,-48)">'
              + cel(p, "hide", smooth_closed(body, 0.45), "boss", "bossLight", "bossShade", (4, 7.5, 147, 87), sw=2.4,
                    light_frac=0.3, shade_frac=0.25, extra=belly + spots))
        # gill flaps open and close with the breath
        g_open = 1.6 + 1.4 * sb
        s += '<g id="gills">' + "".join(
            f'<path d="M{62 + i * 7},{38 + i}Q{fmt(62 + i * 7 + g_open * 1.6 + 2)},{48 + i} {62 + i * 7},{58 + i}" fill="{p.c("mouth")}" '
            f'stroke="{p.c("ink")}" stroke-width="1.6" stroke-linejoin="round"/>'
            f'<path d="M{61 + i * 7},{40 + i}Q{fmt(59 + i * 7)},{48 + i} {61 + i * 7},{56 + i}" fill="none" stroke="{p.c("bossLight")}" stroke-width="1.4" stroke-linecap="round"/>'
            for i in range(3)) + "</g>"
        # side fin, sculling
        fa = math.sin(ph + 0.6)
        fin = [(72, 58), (86, 51), (104 + 4 * fa, 57 + 6 * fa), (98 + 2 * fa, 69 + 4 * fa), (80, 69)]
        s += cel(p, "side-fin", smooth_closed(fin, 0.35), "bossLight", "bossBelly", "boss", bbox(fin), sw=2.2,
                 light_frac=0.3, shade_frac=0.3,
                 extra=f'<path d="M76,61L{fmt(100 + 3 * fa)},{fmt(59 + 5 * fa)}M78,65L{fmt(96 + 2 * fa)},{fmt(66 + 4 * fa)}" stroke="{p.c("boss")}" stroke-width="1.4"/>')
        # jaw and teeth; the jaw drops on the in-breath
        jaw = 2.8 * sb
        mouth = [(2.4, 52.5), (22, 48.5), (42, 51), (47, 57), (40, 64 + jaw), (20, 69 + jaw), (7, 65 + jaw)]
        teeth = ""
        for i in range(6):
            x = 6.5 + i * 6.2
            teeth += (f'<path d="M{fmt(x)},{fmt(50.5 - i * 0.1)}L{fmt(x + 2.6)},{fmt(58.5 - i * 0.2)}L{fmt(x + 5.2)},{fmt(50.6)}Z" '
                      f'fill="{p.c("teeth")}" stroke="{p.c("ink")}" stroke-width="1.1" stroke-linejoin="round"/>')
        for i in range(5):
            x = 9.5 + i * 6.2
            yb = 67 + jaw - i * 0.5
            teeth += (f'<path d="M{fmt(x)},{fmt(yb)}L{fmt(x + 2.6)},{fmt(yb - 7)}L{fmt(x + 5.2)},{fmt(yb - 0.4)}Z" '
                      f'fill="{p.c("teeth")}" stroke="{p.c("ink")}" stroke-width="1.1" stroke-linejoin="round"/>')
        s += (f'<g id="mouth"><path d="{smooth_closed(mouth, 0.3)}" fill="{p.c("mouth")}" stroke="{p.c("ink")}" stroke-width="2.2" stroke-linejoin="round"/>'
              f'<path d="M14,{fmt(63 + jaw * 0.6)}Q25,{fmt(58 + jaw * 0.5)} 36,{fmt(61 + jaw * 0.6)}" fill="none" stroke="#A03468" stroke-width="3.2" stroke-linecap="round"/>'
              f'{teeth}</g>')
        # glowing eyes with a pulse; frame 5 half-lidded
        blink = 1.0 if k != 5 else 0.4
        pulse = 1.0 + 0.12 * math.cos(ph)
        for i, (x, y, r) in enumerate(((29, 35, 7.0), (52, 27.5, 8.0))):
            gr = (r + 6) * pulse
            s += (f'<g id="eye{i + 1}">'
                  f'<circle cx="0" cy="0" r="1" fill="{eyeglow}" transform="translate({x},{y}) scale({fmt(gr)},{fmt(gr * 0.85)})"/>'
                  f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{fmt(r * blink)}" fill="{p.c("eye")}" stroke="{p.c("ink")}" stroke-width="2.2"/>'
                  f'<ellipse cx="{x}" cy="{fmt(y + r * 0.35 * blink)}" rx="{fmt(r * 0.75)}" ry="{fmt(r * 0.45 * blink)}" fill="#F0B000"/>'
                  f'<ellipse cx="{x - 1}" cy="{y}" rx="2" ry="{fmt(r * 0.72 * blink)}" fill="{p.c("ink")}"/>'
                  f'<circle cx="{fmt(x + r * 0.38)}" cy="{fmt(y - r * 0.42 * blink)}" r="1.5" fill="{p.c("white")}"/>'
                  f'<path d="M{fmt(x - r - 2.5)},{fmt(y - r * 0.55)}L{fmt(x + r + 1.5)},{fmt(y - r - 2.5 + (1 - blink) * 3)}" stroke="{p.c("ink")}" stroke-width="3.4" stroke-linecap="round"/></g>')
        s += "</g>"
        return s
    p.frames_of(fr)
    return p


# ====================================================================== backgrounds
def wrap(markup_fn, x, width=800, margin=120):
    """Draw something at x, and again at x +/- width when it nears an edge (seamless tiling)."""
    out = markup_fn(x)
    if x < margin:
        out += markup_fn(x + width)
    if x > width - margin:
        out += markup_fn(x - width)
    return out


@picture
def background2():
    p = Pic("background2", 800, 600, 1, "Far sea layer, tiles seamlessly left-right.")
    sea = p.lingrad("sea", 0, 0, 0, 556, [(0, "surface", 1), (200 / 556, "upper", 1), (320 / 556, "mid", 1), (480 / 556, "deep", 1), (552 / 556, "seaFloor", 1), (1, "seaFloor", 1)])
    shaft = p.lingrad("shaft", 0, 0, 0, 420, [(0, "white", 0.16), (1, "white", 0)])
    s = f'<rect id="water" x="0" y="0" width="800" height="600" fill="{sea}"/>'
    s += '<g id="light-shafts">'
    for x, w, sk in ((60, 50, 90), (250, 34, 70), (520, 60, 110), (700, 40, 80)):
        s += wrap(lambda X: f'<path d="M{X},0H{X + w}L{X + w + sk},420H{X + sk}Z" fill="{shaft}"/>', x, margin=220)
    s += "</g>"
    # distant silhouettes
    rnd = random.Random(11)
    sil = '<g id="far-silhouettes">'
    mounds = [(0, 470, 140), (150, 500, 110), (300, 480, 120), (470, 455, 160), (640, 490, 110), (760, 475, 130)]
    for x, top, w in mounds:
        def mound(X, top=top, w=w):
            return f'<path d="M{X - w / 2},557Q{X - w / 3},{top} {X},{top - 8}Q{X + w / 3},{top} {X + w / 2},557Z" fill="{p.c("farSil")}" opacity="0.75"/>'
        sil += wrap(mound, x, margin=100)
    for i in range(14):
        x = rnd.uniform(0, 800)
        h = rnd.uniform(60, 150)

        def kelp(X, h=h, sd=rnd.random()):
            pts = [(X + 6 * math.sin(j * 0.9 + sd * 6), 557 - h * j / 6) for j in range(7)]
            return f'<path d="{smooth_open(pts)}" fill="none" stroke="{p.c("farSil")}" stroke-width="5" stroke-linecap="round" opacity="0.85"/>'
        sil += wrap(kelp, x, margin=30)
    sil += "</g>"
    s += sil
    # sand
    wave = [(x, 556 + 3 * math.sin(2 * math.pi * x / 200) + 1.5 * math.sin(2 * math.pi * x / 80)) for x in range(0, 801, 20)]
    sand = "M0,600L" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in wave) + " L800,600Z"
    s += (f'<g id="sand"><path d="{sand}" fill="{p.c("sand")}"/>'
          f'<path d="{"M" + " L".join(f"{fmt(x)},{fmt(y + 0.5)}" for x, y in wave)}" fill="none" stroke="{p.c("sandShade")}" stroke-width="3"/>')
    for i in range(9):
        x, y = rnd.uniform(0, 800), rnd.uniform(570, 594)
        s += wrap(lambda X, y=y: f'<path d="M{fmt(X)},{fmt(y)}q12,-4 24,0" fill="none" stroke="{p.c("sandShade")}" stroke-width="2" stroke-linecap="round" opacity="0.6"/>', x, margin=30)
    s += "</g>"
    p.add(s)
    return p


@picture
def back():
    p = Pic("back", 800, 600, 1, "Near layer drawn above the play field: dark weed and rock clumps at the very bottom, faint light shafts, drifting specks. Tiles seamlessly left-right.")
    shaft = p.lingrad("shaft", 0, 0, 0, 520, [(0, "white", 0.10), (1, "white", 0)])
    s = '<g id="light-shafts">'
    for x, w, sk in ((120, 46, 140), (380, 30, 120), (600, 54, 160), (760, 24, 110)):
        s += wrap(lambda X: f'<path d="M{X},0H{X + w}L{X + w + sk},520H{X + sk}Z" fill="{shaft}"/>', x, margin=220)
    s += "</g>"
    rnd = random.Random(5)
    s += '<g id="specks">'
    for i in range(46):
        x, y, r = rnd.uniform(0, 800), rnd.uniform(70, 560), rnd.uniform(0.8, 1.8)
        s += f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(r)}" fill="{p.c("bubble")}" opacity="{fmt(rnd.uniform(0.1, 0.2))}"/>'
    s += "</g>"
    s += '<g id="near-clumps">'
    # clumps: centre x, half width (total ~ 29% of 800)
    for cx, hw in ((40, 30), (230, 24), (420, 34), (590, 20), (735, 22)):
        def clump(X, hw=hw, seed=cx):
            r = random.Random(seed)
            g = f'<path d="M{X - hw},600Q{X - hw * 0.8},{588 + r.uniform(-2, 2)} {X - hw * 0.3},585Q{X},{580 + r.uniform(-2, 2)} {X + hw * 0.4},586Q{X + hw * 0.85},589 {X + hw},600Z" fill="{p.c("abyss")}"/>'
            for j in range(4):
                bx = X - hw * 0.6 + j * hw * 0.4
                top = 573 + r.uniform(0, 6)
                lean = r.uniform(-6, 6)
                g += f'<path d="M{fmt(bx - 3)},600Q{fmt(bx - 2 + lean * 0.3)},{fmt((600 + top) / 2)} {fmt(bx + lean)},{fmt(top)}Q{fmt(bx + 2 + lean * 0.4)},{fmt((600 + top) / 2 + 3)} {fmt(bx + 3)},600Z" fill="{p.c("abyss")}"/>'
            return g
        s += wrap(clump, cx, margin=40)
    s += "</g>"
    p.add(s)
    return p
