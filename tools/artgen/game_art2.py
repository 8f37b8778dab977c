"""Game-library pictures of Kelpmoor Raid: sea creatures, scenery, boss, backgrounds."""
import math
import random

from svglib import (Pic, cel, fmt, rrect, ellipse_d, smooth_closed, smooth_open, poly_d,
                    rot, star_d)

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
    base, light, shade = GREY if hit else ("ray", "rayLight", "rayShade")
    ph = 2 * math.pi * k / 8
    b = 0 if hit else math.sin(ph)
    s = f'<g id="ray{k}">'
    # tail
    tail = smooth_open([(40, 16.5), (48, 16.2 + 1.2 * b), (58.8, 14.5 - 1.5 * b)])
    s += (f'<g id="tail"><path d="{tail}" fill="none" stroke="{p.c("ink")}" stroke-width="4" stroke-linecap="round"/>'
          f'<path d="{tail}" fill="none" stroke="{p.c(shade)}" stroke-width="1.8" stroke-linecap="round"/></g>')
    tw = 3.5 * b
    body = [(1.2, 12.5), (4, 9), (9, 7), (17, 4.5), (25 + tw, 1.8), (30 + tw * 1.3, 1.2), (34 + tw, 4.2), (38, 10),
            (42, 15), (43, 17.5), (39, 21.5), (34 - tw, 27.5), (29 - tw * 1.3, 30.8), (24 - tw, 30), (16, 25.5), (9, 21.5), (4, 18), (1.2, 15)]
    ridge = (f'<path d="M9,16Q22,{fmt(15.6 - b)} 38,16.5" fill="none" stroke="{p.c(light)}" stroke-width="1.5" stroke-linecap="round"/>'
             f'<path d="M{fmt(20 + tw * 0.5)},7.5Q28,{fmt(10 - b)} {fmt(33 + tw)},6" fill="none" stroke="{p.c(shade)}" stroke-width="1" opacity="0.8"/>'
             f'<path d="M{fmt(20 - tw * 0.5)},25Q27,{fmt(23 + b)} {fmt(31 - tw)},27.5" fill="none" stroke="{p.c(light)}" stroke-width="1" opacity="0.6"/>')
    s += cel(p, f"body{k}", smooth_closed(body, 0.42), base, light, shade, (1, 1.2, 43, 30.8), sw=2, light_frac=0.3, extra=ridge)
    # spark organs at the head
    if hit:
        s += (f'<g id="spark-organs"><ellipse cx="6" cy="9.8" rx="2.6" ry="1.8" fill="{p.c("hitShade")}" stroke="{p.c("ink")}" stroke-width="1"/>'
              f'<ellipse cx="9.8" cy="13.8" rx="2.2" ry="1.6" fill="{p.c("hitShade")}" stroke="{p.c("ink")}" stroke-width="1"/></g>')
    else:
        a = 0.55 + 0.45 * abs(math.cos(ph * 2))
        sp = p.radgrad(f"spark{k}", 7, 11, 7, [(0, "spark", 0.9 * a), (1, "spark", 0)])
        s += (f'<g id="spark-organs"><circle cx="7" cy="11" r="6" fill="{sp}"/>'
              f'<ellipse cx="6" cy="9.8" rx="2.6" ry="1.8" fill="{p.c("spark")}" stroke="{p.c("ink")}" stroke-width="1"/>'
              f'<ellipse cx="9.8" cy="13.8" rx="2.2" ry="1.6" fill="{p.c("spark")}" stroke="{p.c("ink")}" stroke-width="1"/>'
              f'<circle cx="5.4" cy="9.4" r="0.8" fill="{p.c("white")}"/>')
        if k % 2 == 0:
            x0 = 2 + (k // 2) % 2 * 2
            s += f'<path d="M{x0},6.2L{x0 + 1.5},7.8L{x0 + 0.5},8.4L{x0 + 2.2},10" fill="none" stroke="{p.c("spark")}" stroke-width="0.9" stroke-linecap="round"/>'
        s += "</g>"
    s += (x_eye(p, 14, 10.6, 1.3, 1) + x_eye(p, 14.6, 20.2, 1.3, 1)) if hit else (eye(p, 14, 10.6, 1.6, 0.55, 0.9) + eye(p, 14.6, 20.2, 1.6, 0.55, 0.9))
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
    bel, bels = ("hitLight", "hit") if hit else ("belly", "bellyShade")
    m = flipper(hit, 34)
    if hit:
        up, lo, bend = 94.5, 94.5, 0
    else:
        up, lo, bend = [(94.5, 94.5, 0), (94.5, 90.5, -1.5), (94, 94, 0), (90.5, 94.5, 1.5)][k]
    s = f'<g id="shark{k}">'
    tail = m([(76, 15 + bend), (86, 8 + bend), (up, 1.4), (89, 15.5 + bend), (lo, 30.5), (86, 23 + bend), (77, 19 + bend)])
    s += cel(p, f"tail{k}", smooth_closed(tail, 0.25), base, light, shade, bbox(tail), sw=2)
    pec = m([(34, 22), (40, 32.6), (44.5, 32.6), (44, 23)])
    s += cel(p, f"pectoral{k}", smooth_closed(pec, 0.3), shade, None, None, None, sw=2)
    dors = m([(38, 8), (45, 1.4), (48.5, 1.6), (52, 8)])
    s += cel(p, f"dorsal{k}", smooth_closed(dors, 0.3), base, light, None, bbox(dors), sw=2, light_frac=0.5)
    body = m([(1.3, 16), (5, 11), (14, 7), (30, 5.8), (48, 6.5), (64, 9.5), (76, 13 + bend), (80, 16 + bend), (76, 19.5 + bend),
              (64, 22.5), (48, 25), (30, 25.5), (16, 24), (7, 21.5), (2.5, 19)])
    bb = bbox(body)
    belly = m([(0, 17.6), (10, 18.5), (30, 19.2), (50, 19.5), (70, 17.5 + bend), (90, 16 + bend), (90, 40), (0, 40)])
    gills = "".join(f'<path d="{smooth_open(m([(20 + i * 3, 10.5), (21 + i * 3, 14), (20.2 + i * 3, 18)]))}" fill="none" stroke="{p.c(shade)}" stroke-width="1.1"/>' for i in range(3))
    s += cel(p, f"body{k}", smooth_closed(body, 0.45), base, light, None, bb, sw=2, light_frac=0.28,
             extra=f'<path d="{smooth_closed(belly, 0.2)}" fill="{p.c(bel)}"/>'
                   f'<path d="{smooth_closed(m([(0, 22), (30, 23), (60, 21), (90, 19), (90, 40), (0, 40)]), 0.2)}" fill="{p.c(bels)}"/>' + gills)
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
    p = Pic("vodorosl", 60, 105, 8, "Kelp clump rooted at the bottom, swaying; open fronds.")
    stalks = [(21, 90, 0.0, 8, 1), (31, 100, 1.1, 7, -1), (40, 80, 2.3, 6, 1)]

    def fr(k):
        ph = 2 * math.pi * k / 8
        s = ""
        for si, (x0, H, off, amp, side) in enumerate(stalks):
            def ctr(t):  # t: 0 at root .. 1 at tip
                sway = amp * math.sin(ph - off - t * 1.4) * t ** 1.4
                return (x0 + sway + 4 * side * t * t, 104.5 - H * t)
            pts = [ctr(i / 10) for i in range(11)]
            left = [(x - 1.8 * (1 - t * 0.5), y) for (x, y), t in zip(pts, [i / 10 for i in range(11)])]
            right = [(x + 1.8 * (1 - t * 0.5), y) for (x, y), t in zip(pts, [i / 10 for i in range(11)])]
            g = f'<g id="stalk{si + 1}">'
            # leaves
            for li in range(2, 10):
                t = li / 10
                bx, by = ctr(t)
                dirn = 1 if (li + si) % 2 else -1
                ln = 17 - li * 0.9
                lag = amp * 0.35 * math.sin(ph - off - t * 1.4 - 0.8)
                tipx = min(58.5, max(1.5, bx + dirn * ln * 0.95 + lag))
                tipy = by - ln * 0.3
                mid = ((bx + tipx) / 2, (by + tipy) / 2)
                leaf = [(bx, by + 2), (mid[0] + dirn * 1, mid[1] + 3.2), (tipx, tipy), (mid[0] - dirn * 1.5, mid[1] - 2.6), (bx, by - 2.5)]
                g += (f'<path d="{smooth_closed(leaf, 0.45)}" fill="{p.c("weed")}" stroke="{p.c("ink")}" '
                      f'stroke-width="1.5" stroke-linejoin="round"/>'
                      f'<path d="{smooth_open([(bx, by - 1.2), (mid[0] - dirn * 1.2, mid[1] - 1.6), (tipx - dirn * 2, tipy)], 0.5)}" fill="none" stroke="{p.c("weedLight")}" stroke-width="1.4" stroke-linecap="round"/>'
                      f'<path d="M{fmt(bx)},{fmt(by + 0.3)}L{fmt(mid[0])},{fmt(mid[1] + 0.6)}" stroke="{p.c("weedShade")}" stroke-width="0.9"/>')
            ribbon = smooth_open(left, 0.5) + "L" + smooth_open(list(reversed(right)), 0.5)[1:] + "Z"
            g += (f'<path d="{ribbon}" fill="{p.c("weedShade")}" stroke="{p.c("ink")}" stroke-width="1.6" stroke-linejoin="round"/>')
            tx, ty = pts[-1]
            g += f'<ellipse cx="{fmt(tx)}" cy="{fmt(ty + 1.5)}" rx="2.4" ry="3.4" fill="{p.c("weedLight")}" stroke="{p.c("ink")}" stroke-width="1.4"/>'
            g += "</g>"
            s += g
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
    p = Pic("boss", 160, 112, 8, "Sea monster facing left; breathes, fins and tentacles undulate.")
    eyeglow = p.radgrad("eyeGlow", 0, 0, 7, [(0, "eye", 0.9), (1, "eye", 0)])

    def fr(k):
        ph = 2 * math.pi * k / 8
        br = 1 + 0.022 * math.sin(ph)
        s = ""
        # tentacles (behind the body)
        tent = ""
        for i, (x0, y0, L, off) in enumerate(((58, 78, 60, 0.0), (80, 78, 68, 1.2), (102, 74, 54, 2.4), (122, 66, 36, 3.4))):
            pts = []
            for j in range(8):
                t = j / 7
                x = x0 + t * L * 0.75 + 6 * math.sin(ph - off - t * 3) * t
                y = y0 + t * (33 - i * 4) + 3 * math.cos(ph - off - t * 3) * t
                pts.append((x, min(109, y)))
            left = [(x - 5.5 * (1 - t * 0.8), y - 2 * (1 - t)) for (x, y), t in zip(pts, [j / 7 for j in range(8)])]
            right = [(x + 4.5 * (1 - t * 0.8), y + 3.5 * (1 - t)) for (x, y), t in zip(pts, [j / 7 for j in range(8)])]
            d = smooth_open(left, 0.5) + "L" + smooth_open(list(reversed(right)), 0.5)[1:] + "Z"
            tent += (f'<g id="tentacle{i + 1}"><path d="{d}" fill="{p.c("bossLight" if i % 2 else "boss")}" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/>'
                     + "".join(f'<circle cx="{fmt(x)}" cy="{fmt(y + 1.6 * (1 - t))}" r="{fmt(1.4 * (1 - t) + 0.4)}" fill="{p.c("bossBelly")}"/>'
                               for (x, y), t in list(zip(pts, [j / 7 for j in range(8)]))[1:6])
                     + "</g>")
        s += f'<g id="tentacles">{tent}</g>'
        # tail fin
        tw = 3 * math.sin(ph - 1)
        tail = [(136, 34), (150, 16 + tw), (157.2, 5 + tw * 0.6), (153, 40), (157.2, 72 - tw * 0.6), (150, 62 - tw), (136, 50)]
        s += cel(p, "tail-fin", smooth_closed(tail, 0.3), "bossLight", None, "boss", bbox(tail), sw=2,
                 extra="".join(f'<path d="M138,42L{fmt(156 - abs(i - 2) * 2)},{fmt(12 + i * 15 + tw * (0.6 if i < 2 else -0.6))}" stroke="{p.c("boss")}" stroke-width="1.3"/>' for i in range(5)))
        # dorsal spines
        spines = [(30, 24)]
        for i in range(9):
            x = 40 + i * 10.5
            h = 3.2 + 2.5 * math.sin(ph - i * 0.8) + (i in (3, 4, 5)) * -1
            spines += [(x - 4, 17 + i * 0.6), (x + 1, max(3.2, h)), (x + 4, 14 + i * 0.9)]
        spines += [(137, 32), (110, 40), (60, 36)]
        s += cel(p, "dorsal-fin", poly_d(spines), "bossLight", None, None, None, sw=2,
                 extra=f'<path d="M36,22Q90,12 134,30" fill="none" stroke="{p.c("boss")}" stroke-width="1.2"/>')
        # body, breathing
        body = [(2.2, 52), (9, 31), (26, 17), (50, 9.5), (80, 8.5), (108, 14), (130, 25), (142, 36), (146, 46), (138, 58),
                (120, 68), (96, 77), (70, 83), (44, 84), (22, 78), (8, 67)]
        spots = "".join(f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{r * 0.7}" fill="{p.c("bossLight")}" opacity="0.9"/>'
                        for x, y, r in ((88, 22, 4), (104, 28, 3), (116, 36, 2.5), (76, 30, 2.5), (96, 38, 2)))
        belly = f'<path d="M10,66Q40,72 70,70T140,54L150,80L0,90Z" fill="{p.c("bossBelly")}" opacity="0.55"/>'
        s += (f'<g id="body" transform="translate(80,50) scale({fmt(br)}) translate(-80,-50)">'
              + cel(p, "hide", smooth_closed(body, 0.45), "boss", "bossLight", "bossShade", (4, 8.5, 146, 84), sw=2,
                    light_frac=0.3, shade_frac=0.22, extra=belly + spots))
        # side fin
        fin = [(70, 56), (84, 50), (98 + 3 * math.sin(ph), 58 + 4 * math.sin(ph)), (90, 66), (76, 66)]
        s += cel(p, "side-fin", smooth_closed(fin, 0.35), "bossLight", None, "boss", bbox(fin), sw=2,
                 extra=f'<path d="M74,60L94,58M76,63L92,63" stroke="{p.c("boss")}" stroke-width="1.2"/>')
        # jaw and teeth
        jaw = 1.5 * math.sin(ph)
        mouth = [(2.4, 53.5), (20, 50), (40, 52), (44, 57), (38, 63 + jaw), (20, 67 + jaw), (8, 64 + jaw)]
        teeth = ""
        for i in range(6):
            x = 8 + i * 5.6
            teeth += f'<path d="M{fmt(x)},{fmt(51.5 - i * 0.1)}L{fmt(x + 2.2)},{fmt(57.5)}L{fmt(x + 4.4)},{fmt(51.5)}Z" fill="{p.c("teeth")}" stroke="{p.c("ink")}" stroke-width="1" stroke-linejoin="round"/>'
        for i in range(5):
            x = 10 + i * 5.8
            yb = 65.5 + jaw - i * 0.4
            teeth += f'<path d="M{fmt(x)},{fmt(yb)}L{fmt(x + 2.2)},{fmt(yb - 6)}L{fmt(x + 4.4)},{fmt(yb - 0.3)}Z" fill="{p.c("teeth")}" stroke="{p.c("ink")}" stroke-width="1" stroke-linejoin="round"/>'
        s += (f'<g id="mouth"><path d="{smooth_closed(mouth, 0.3)}" fill="{p.c("mouth")}" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/>'
              f'<path d="M14,63Q24,58 34,61" fill="none" stroke="#8E2E5A" stroke-width="3" stroke-linecap="round"/>'
              f'{teeth}</g>')
        # eyes
        blink = 1.0 if k != 5 else 0.35
        for i, (x, y, r) in enumerate(((30, 36, 6.5), (52, 29, 7.5))):
            s += (f'<g id="eye{i + 1}"><circle cx="{x}" cy="{y}" r="{r + 4}" fill="{eyeglow}" transform="translate({x},{y}) scale(1.5) translate({-x},{-y})"/>'
                  f'<path d="M{x - r - 2},{y - r * 0.6}L{x + r + 1},{y - r - 2}" stroke="{p.c("ink")}" stroke-width="3" stroke-linecap="round"/>'
                  f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{fmt(r * blink)}" fill="{p.c("eye")}" stroke="{p.c("ink")}" stroke-width="2"/>'
                  f'<ellipse cx="{x - 1}" cy="{y}" rx="1.8" ry="{fmt(r * 0.7 * blink)}" fill="{p.c("ink")}"/>'
                  f'<circle cx="{x + r * 0.35}" cy="{fmt(y - r * 0.4 * blink)}" r="1.3" fill="{p.c("white")}"/></g>')
        # gill slits
        s += "".join(f'<path d="M{64 + i * 6},40Q{66 + i * 6},48 {64 + i * 6},56" fill="none" stroke="{p.c("bossShade")}" stroke-width="2" stroke-linecap="round"/>' for i in range(3))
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
