"""Menu-library pictures of Kelpmoor Raid (splash, menus, buttons, panels, game over)
and the exit-confirmation pictures shared with the game library."""
import math
import random

from svglib import (Pic, cel, fmt, rrect, ellipse_d, smooth_closed, smooth_open, poly_d,
                    star_d, caption, text_path, text_width, PALETTE, kelp_blade)
from game_art import submarine, bubble

PICS = {}


def picture(fn):
    PICS[fn.__name__] = fn
    return fn


def pictures(names, maker):
    for n in names:
        PICS[n.replace(" ", "_")] = (lambda n=n: maker(n))


# ====================================================================== water
def water(p, w=800, h=600, seamless=True, dark=False, gid="water"):
    top, bottom = ("#123F55", "#06192A") if dark else ("waterTop", "waterBottom")
    if seamless:
        stops = [(0, "#15506A" if not dark else "#0B2A3B", 1), (0.22, top, 1), (0.86, bottom, 1), (1, "#15506A" if not dark else "#0B2A3B", 1)]
    else:
        stops = [(0, top, 1), (1, bottom, 1)]
    g = p.lingrad(gid + "-grad", 0, 0, 0, h, stops)
    return f'<rect id="{gid}" x="0" y="0" width="{w}" height="{h}" fill="{g}"/>'


def shafts(p, bands, h, alpha=0.07, gid="light-shafts", fade_in=True):
    g = p.lingrad(gid + "-grad", 0, 0, 0, h, ([(0, "white", 0)] if fade_in else []) +
                  [(0.06 if fade_in else 0, "white", alpha), (0.75, "white", alpha * 0.35), (1, "white", 0)])
    s = f'<g id="{gid}">'
    for x, w, sk in bands:
        for X in (x - 800, x, x + 800):
            if X + w + sk < -10 or X > 810:
                continue
            s += f'<path d="M{X},0H{X + w}L{X + w + sk},{h}H{X + sk}Z" fill="{g}"/>'
    return s + "</g>"


def bubbles(p, spots, gid="bubbles", a=0.8):
    return f'<g id="{gid}">' + "".join(bubble(p, x, y, r, a) for x, y, r in spots) + "</g>"


# ====================================================================== wordmark
def wordmark(p, cx, baseline, cap, sx=1.0, gid="wordmark", text="KELPMOOR RAID", fill=("hullLight", "hull", "hullShade"),
             glow="boltGlow", track=0.0, outline=3.0, extrude=3.0, embolden=None):
    d, w = text_path(text, cap, cx, baseline, "middle", track, sx)
    pid = p.uid(gid + "-letters")
    p.d(f'<path id="{pid}" d="{d}"/>')
    top = baseline - cap
    emb = cap * 0.05 if embolden is None else embolden
    gr = p.lingrad(pid + "-cel", 0, top - 2, 0, baseline + 2, [(0, fill[0], 1), (0.33, fill[0], 1), (0.33, fill[1], 1),
                                                              (0.72, fill[1], 1), (0.72, fill[2], 1), (1, fill[2], 1)])
    s = f'<g id="{gid}">'
    if glow:
        bl = p.blur(pid + "-blur", cap * 0.12)
        s += (f'<use id="{gid}-glow" xlink:href="#{pid}" fill="none" stroke="{p.c(glow)}" stroke-width="{fmt(cap * 0.28)}" '
              f'stroke-linejoin="round" opacity="0.45" filter="{bl}"/>')
    if extrude:
        s += (f'<use id="{gid}-depth" xlink:href="#{pid}" transform="translate(0,{fmt(extrude)})" fill="{p.c("ink")}" stroke="{p.c("ink")}" '
              f'stroke-width="{fmt(outline * 2)}" stroke-linejoin="round"/>')
    s += (f'<use id="{gid}-outline" xlink:href="#{pid}" fill="{p.c("ink")}" stroke="{p.c("ink")}" stroke-width="{fmt(outline * 2)}" stroke-linejoin="round"/>'
          f'<use id="{gid}-face" xlink:href="#{pid}" fill="{gr}"/>')
    s += "</g>"
    return s, w


def fit_cap(text, width, cap_max, sx=1.0):
    w = text_width(text, 100) / 100 * sx
    return min(cap_max, width / w)


# ====================================================================== splash
@picture
def mySplash_fon():
    p = Pic("mySplash_fon", 800, 600, 1, "Splash background: deep water, soft light shafts, sparse bubbles. Tiles seamlessly both ways.")
    s = water(p)
    s += shafts(p, [(90, 70, 160), (300, 40, 120), (470, 90, 170), (690, 50, 130)], 600, 0.06)
    rnd = random.Random(3)
    spots = []
    for i in range(26):
        x, y = rnd.uniform(20, 780), rnd.uniform(20, 580)
        if 120 < x < 680 and 220 < y < 380:
            continue
        spots.append((x, y, rnd.uniform(1.5, 4.5)))
    s += bubbles(p, spots, a=0.55)
    p.add(s)
    return p


@picture
def mySplash():
    p = Pic("mySplash", 500, 100, 1, "Wordmark KELPMOOR RAID.")
    cap = fit_cap("KELPMOOR RAID", 452, 60, 0.86)
    s, w = wordmark(p, 250, 50 + cap / 2, cap, 0.86)
    s += bubbles(p, [(478, 30, 5), (488, 14, 3), (470, 12, 2), (14, 74, 3.5), (24, 86, 2.2)], a=0.9)
    p.add(s)
    return p


# ====================================================================== main menu
def kelp_plant(p, x0, y0, H, ph, gid, n_leaves=7, side=1, scale=1.0, cols=("weed", "weedLight", "weedShade")):
    pts = [(x0 + 7 * math.sin(ph + t * 2.2) * t * scale + 5 * side * t * t * scale, y0 - H * t) for t in [i / 12 for i in range(13)]]
    s = f'<g id="{gid}">'
    left = [(x - 3 * scale * (1 - t * 0.5), y) for (x, y), t in zip(pts, [i / 12 for i in range(13)])]
    right = [(x + 3 * scale * (1 - t * 0.5), y) for (x, y), t in zip(pts, [i / 12 for i in range(13)])]
    s += f'<path d="{smooth_open(left) + "L" + smooth_open(list(reversed(right)))[1:]}Z" fill="{p.c(cols[2])}" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/>'
    # broad ruffled blades, alternating sides, drooping with the current
    for li in range(1, n_leaves + 1):
        t = li / (n_leaves + 1)
        bx, by = pts[int(t * 12)]
        dirn = 1 if li % 2 else -1
        ln = (46 - li * 1.8) * scale
        lag = 5 * scale * math.sin(ph + li * 0.9)
        s += kelp_blade(p, bx, by, dirn, ln, (19 - li * 0.7) * scale, rise=-0.65, droop=0.95, lag=lag, sw=2, cols=cols)
    tx, ty = pts[-1]
    s += kelp_blade(p, tx, ty + 8 * scale, side, 12 * scale, 6 * scale, rise=-2.4, droop=1.3, sw=2, bladder=False, cols=cols)
    return s + "</g>"


def small_fish(p, x, y, s=1.0, gid="fish"):
    return (f'<g id="{gid}" transform="translate({fmt(x)},{fmt(y)}) scale({fmt(s)})">'
            f'<path d="M19.5,8.2L27,1.5L25.6,8.2L27,14.7Z" fill="{p.c("fishShade")}" stroke="{p.c("ink")}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="{smooth_closed([(0.9, 8.6), (3.2, 4.6), (8, 2.2), (13.5, 1.7), (18.5, 3.4), (21.5, 6.5), (22, 8.5), (21, 10.8), (17.5, 13.2), (12, 14.4), (6.5, 13.6), (2.8, 11.6)])}" '
            f'fill="{p.c("fish")}" stroke="{p.c("ink")}" stroke-width="1.5"/>'
            f'<path d="M3,6Q10,1.5 18,4" fill="none" stroke="{p.c("fishLight")}" stroke-width="2" stroke-linecap="round"/>'
            f'<circle cx="6" cy="6.4" r="2.2" fill="{p.c("white")}" stroke="{p.c("ink")}" stroke-width="1"/><circle cx="5.5" cy="6.4" r="1.1" fill="{p.c("ink")}"/></g>')


def rock_blob(p, gid, pts, sw=2):
    xs, ys = [q[0] for q in pts], [q[1] for q in pts]
    return cel(p, gid, smooth_closed(pts, 0.4), "rock", "rockLight", "rockShade", (min(xs), min(ys), max(xs), max(ys)), sw=sw,
               light_frac=0.3, shade_frac=0.3)


@picture
def menu():
    p = Pic("menu", 800, 600, 1, "Main menu background: wordmark, submarine-in-kelp window, plain darker column for the menu items.")
    s = water(p, seamless=False)
    s += shafts(p, [(60, 60, 140), (560, 80, 150), (740, 40, 110)], 600, 0.05, fade_in=False)
    s += bubbles(p, [(500, 560, 3), (508, 540, 2), (12, 300, 3), (788, 80, 2.5), (498, 200, 2)], a=0.6)
    # plain darker water behind the column and the studio badge
    s += f'<path id="column-shade" d="{rrect(503, 108, 278, 489, 10)}" fill="#061E2E" opacity="0.45"/>'
    mcap = fit_cap("KELPMOOR RAID", 456, 62, 0.86)
    ws, w = wordmark(p, 255, 60 + mcap / 2, mcap, 0.86)
    s += ws
    # --- illustration window X 17..491, Y 117..568
    X0, Y0, W, H = 17, 117, 475, 452
    p.d(f'<clipPath id="window-clip"><path d="{rrect(X0 + 3, Y0 + 3, W - 6, H - 6, 4)}"/></clipPath>')
    sea = p.lingrad("scene-sea", 0, Y0, 0, Y0 + H, [(0, "surface", 1), (0.3, "upper", 1), (0.55, "mid", 1), (0.85, "deep", 1), (1, "deep", 1)])
    scene = f'<rect x="{X0}" y="{Y0}" width="{W}" height="{H}" fill="{sea}"/>'
    scene += shafts(p, [(40, 40, 90), (170, 60, 120), (330, 36, 100)], 569, 0.12, gid="scene-shafts", fade_in=False)
    # distant silhouettes
    scene += (f'<path id="far-rocks" d="M17,500Q60,430 110,470Q150,420 210,480Q260,455 300,490Q360,430 420,470Q460,440 492,460V569H17Z" fill="{p.c("farSil")}" opacity="0.8"/>')
    for i, x in enumerate((70, 150, 255, 390, 450)):
        pts = [(x + 5 * math.sin(j + i), 520 - 22 * j) for j in range(6)]
        scene += f'<path d="{smooth_open(pts)}" fill="none" stroke="{p.c("farSil")}" stroke-width="6" stroke-linecap="round"/>'
    # sand
    scene += (f'<path id="sand" d="M17,528Q90,516 170,526T330,522T492,524V569H17Z" fill="{p.c("sand")}" stroke="{p.c("ink")}" stroke-width="2"/>'
              f'<path d="M17,548Q120,540 230,550T492,546V569H17Z" fill="{p.c("sandShade")}" opacity="0.55"/>')
    scene += rock_blob(p, "rock-a", [(24, 540), (34, 508), (62, 494), (92, 504), (106, 540)])
    scene += rock_blob(p, "rock-b", [(380, 544), (392, 516), (420, 506), (452, 512), (470, 546)])
    scene += f'<path id="starfish" d="{star_d(300, 540, 10, 4, 5, 15)}" fill="{p.c("coral")}" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/>'
    # kelp behind the submarine
    scene += kelp_plant(p, 140, 532, 230, 0.3, "kelp-back1", 8, 1, 1.1)
    scene += kelp_plant(p, 345, 528, 260, 1.7, "kelp-back2", 9, -1, 1.15)
    # fish
    scene += small_fish(p, 390, 200, 1.3, "fish1") + small_fish(p, 425, 222, 1.0, "fish2") + small_fish(p, 404, 246, 1.15, "fish3")
    # the submarine
    scene += ('<g id="hero-submarine" transform="translate(118,300) scale(3.4) rotate(-6,32,19)">' + submarine(p, 20, sw=0.8, tag="hero") + "</g>")
    scene += bubbles(p, [(104, 378, 5), (92, 350, 3.5), (100, 322, 6), (86, 296, 3), (96, 268, 4.5), (84, 240, 2.5)], "prop-bubbles", 0.95)
    # kelp in front
    scene += kelp_plant(p, 50, 560, 300, 2.5, "kelp-front1", 10, 1, 1.3)
    scene += kelp_plant(p, 458, 566, 330, 0.9, "kelp-front2", 10, -1, 1.3)
    scene += kelp_plant(p, 250, 566, 90, 1.2, "kelp-front3", 3, 1, 1.0)
    s += f'<g id="illustration"><g clip-path="url(#window-clip)">{scene}</g>'
    # brass window frame
    s += (f'<path d="{rrect(X0 + 1.5, Y0 + 1.5, W - 3, H - 3, 5)}" fill="none" stroke="{p.c("uiBrass")}" stroke-width="3"/>'
          f'<path d="{rrect(X0 + 0.5, Y0 + 0.5, W - 1, H - 1, 6)}" fill="none" stroke="{p.c("ink")}" stroke-width="1"/>'
          f'<path d="{rrect(X0 + 3.5, Y0 + 3.5, W - 7, H - 7, 4)}" fill="none" stroke="{p.c("ink")}" stroke-width="1" opacity="0.6"/></g>')
    p.add(s)
    return p


# ====================================================================== plates and buttons
def plate(p, gid, x, y, w, h, r, lit=False):
    """Menu plate: 1-px ink line, 2-px brass rim, cel-shaded face."""
    face = ("hover", "hoverLight", "hoverShade") if lit else ("plate", "plateLight", "plateShade")
    s = f'<g id="{gid}">'
    s += f'<path id="{gid}-ink" d="{rrect(x, y, w, h, r)}" fill="{p.c("ink")}"/>'
    s += f'<path id="{gid}-rim" d="{rrect(x + 1, y + 1, w - 2, h - 2, max(0, r - 1))}" fill="{p.c("paleBrass" if lit else "uiBrass")}"/>'
    s += cel(p, gid + "-face", rrect(x + 3, y + 3, w - 6, h - 6, max(0, r - 2)), face[0], face[1], face[2], (x + 3, y + 3, x + w - 3, y + h - 3),
             sw=0, light_frac=0.3, shade_frac=0.24, curve=0)
    if lit:
        s += f'<path id="{gid}-glow" d="{rrect(x + 3.5, y + 3.5, w - 7, h - 7, max(0, r - 2))}" fill="none" stroke="{p.c("hoverCaption")}" stroke-width="1" opacity="0.9"/>'
    else:
        s += f'<path d="{rrect(x + 3.5, y + 3.5, w - 7, h - 7, max(0, r - 2))}" fill="none" stroke="{p.c("ink")}" stroke-width="1" opacity="0.35"/>'
    return s + "</g>"


COLUMN = {"Start Game": "Start Game", "Options": "Options", "High Score": "High Score", "Help": "Help",
          "Visit Web Site": "Visit Web Site", "Exit": "Exit"}
COLUMN_CAP = min(22.0, 222 / (text_width("Visit Web Site", 100) / 100))


def column_item(name):
    label, kind = name.rsplit("_", 1)
    lit = kind == "d"
    p = Pic(name, 257, 55, 1, f"Main menu item '{label}' ({'highlighted' if lit else 'normal'}).")
    s = plate(p, "plate", 0, 0, 257, 55, 4, lit)
    for x in (11, 246):
        s += (f'<g id="rivet-{x}"><circle cx="{x}" cy="27.5" r="2.6" fill="{p.c("paleBrass" if lit else "uiBrass")}" stroke="{p.c("ink")}" stroke-width="1"/>'
              f'<circle cx="{x - 0.8}" cy="26.7" r="0.9" fill="{p.c("white")}" opacity="0.8"/></g>')
    cap, _ = caption(p, "caption", label, COLUMN_CAP, 128.5, 27.5 + COLUMN_CAP / 2, "hoverCaption" if lit else "caption", 2.0)
    s += cap
    p.add(s)
    return p


pictures([f"{k}_{v}" for v in ("n", "d") for k in COLUMN], column_item)

SMALL_CAP = 14.0


def arrow(p, x, y, direction, lit):
    d = f"M{x},{y}l{7 * direction},-6v12z" if direction < 0 else f"M{x},{y}l{-7 * -direction},-6v12z"
    # direction -1: tip at x pointing left; +1: tip at x pointing right
    if direction < 0:
        d = f"M{fmt(x)},{fmt(y)}L{fmt(x + 8)},{fmt(y - 6)}V{fmt(y + 6)}Z"
    else:
        d = f"M{fmt(x)},{fmt(y)}L{fmt(x - 8)},{fmt(y - 6)}V{fmt(y + 6)}Z"
    col = "hoverCaption" if lit else "caption"
    return f'<path id="arrow" d="{d}" fill="{p.c(col)}" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round" paint-order="stroke"/>'


def small_button(name, label, lit, arrow_dir=0, width=137, offset=0):
    p = Pic(name, width, 32, 1, f"Small console button '{label}' ({'highlighted' if lit else 'normal'}).")
    s = plate(p, "plate", offset, 0, 137, 32, 3, lit)
    cx = offset + 68.5
    tw = text_width(label, SMALL_CAP)
    if arrow_dir:
        total = tw + 14
        left = cx - total / 2
        if arrow_dir < 0:
            s += arrow(p, left, 16, -1, lit)
            tx = left + 14 + tw / 2
        else:
            s += arrow(p, left + total, 16, 1, lit)
            tx = left + tw / 2
    else:
        tx = cx
    cap, _ = caption(p, "caption", label, SMALL_CAP, tx, 16 + SMALL_CAP / 2, "hoverCaption" if lit else "caption", 2.0)
    p.add(s + cap)
    return p


SMALL = {
    "Help_prev": ("Prev", False, -1), "Help_next": ("Next", False, 1),
    "Help_Up": ("Prev", True, -1), "Help_Down": ("Next", True, 1), "Help_Back_p": ("Back", True, 0),
    "Options_Back_n": ("Back", False, 0),
    "HighScore_Clear_n": ("Clear", False, 0), "HighScore_Back_n": ("Back", False, 0), "HighScore_View_n": ("View", False, 0),
    "HighScore_Clear_d": ("Clear", True, 0), "HighScore_Back_d": ("Back", True, 0), "HighScore_View_d": ("View", True, 0),
}
for _n, (_l, _lit, _a) in SMALL.items():
    PICS[_n] = (lambda n=_n, l=_l, lit=_lit, a=_a: small_button(n, l, lit, a))
PICS["Help_back_n"] = lambda: small_button("Help_back_n", "Back", False, 0, 138, 1)


# ====================================================================== studio badge
def badge(p, cx, cy, lit):
    r = 27.5
    brass = p.radgrad("brass", cx - 8, cy - 10, 34, [(0, "#FFF1B8" if lit else "#E3CB8A", 1), (0.6, "#E8B84E" if lit else "uiBrass", 1),
                                                     (1, "#B8862A" if lit else "brassShade", 1)])
    inner = p.radgrad("inner", cx, cy - 4, 20, [(0, "#4FD8FF" if lit else "#2F6F86", 1), (1, "#1D4E66" if lit else "#1A4356", 1)])
    s = '<g id="badge">'
    s += f'<circle id="roundel" cx="{cx}" cy="{cy}" r="{r}" fill="{brass}" stroke="{p.c("ink")}" stroke-width="1.5"/>'
    s += f'<circle cx="{cx}" cy="{cy}" r="{r - 5.5}" fill="{inner}" stroke="{p.c("ink")}" stroke-width="1.5"/>'
    if lit:
        gl = p.radgrad("glow", cx, cy, r - 5.5, [(0.6, "boltGlow", 0), (1, "boltGlow", 0.9)])
        s += f'<circle id="cyan-glow" cx="{cx}" cy="{cy}" r="{r - 6.5}" fill="{gl}"/>'
    # wave emblem
    wv = (f"M{cx - 15},{cy + 3}q4,-7 8,0t8,0t8,0t7,0"
          f"M{cx - 13},{cy + 10}q4,-6 7,0t7,0t7,0t6,0")
    s += (f'<path id="wave-emblem" d="{wv}" fill="none" stroke="{p.c("paleBrass" if not lit else "white")}" stroke-width="2.6" stroke-linecap="round"/>'
          f'<circle cx="{cx + 1}" cy="{cy - 8}" r="4.5" fill="{p.c("paleBrass" if not lit else "hoverCaption")}" stroke="{p.c("ink")}" stroke-width="1.2"/>')
    for a in range(0, 360, 45):
        x, y = cx + (r - 2.8) * math.cos(math.radians(a + 22.5)), cy + (r - 2.8) * math.sin(math.radians(a + 22.5))
        s += f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="1.1" fill="{p.c("brassShade" if not lit else "uiBrass")}"/>'
    return s + "</g>"


@picture
def qzt_inactiv():
    p = Pic("qzt_inactiv", 74, 58, 1, "Studio badge (normal): muted brass roundel with a wave emblem.")
    p.add(badge(p, 38, 29.5, False))
    return p


@picture
def qzt_active():
    p = Pic("qzt_active", 72, 57, 1, "Studio badge (lit): same roundel, brighter, cyan glow inside the rim.")
    p.add(badge(p, 36, 28.5, True))
    return p


# ====================================================================== sub-menu panel
def rivet(p, x, y, r=2.2):
    return (f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="{r}" fill="{p.c("uiBrass")}" stroke="{p.c("ink")}" stroke-width="1"/>'
            f'<circle cx="{fmt(x - r * 0.3)}" cy="{fmt(y - r * 0.3)}" r="{fmt(r * 0.35)}" fill="{p.c("white")}" opacity="0.8"/>')


@picture
def menuPodmenu():
    p = Pic("menuPodmenu", 475, 452, 1, "Sub-menu console panel: title band, plain body for the texts, button bay.")
    W, H = 475, 452
    s = f'<path id="ink-line" d="{rrect(0, 0, W, H, 6)}" fill="{p.c("ink")}"/>'
    s += f'<path id="brass-rim" d="{rrect(1, 1, W - 2, H - 2, 5)}" fill="{p.c("uiBrass")}"/>'
    s += f'<path id="title-band" d="M7,3H{W - 7}A4,4 0 0 1 {W - 3},7V39H3V7A4,4 0 0 1 7,3Z" fill="{p.c("subBand")}"/>'
    s += f'<rect x="3" y="3" width="{W - 6}" height="3" fill="#2A6482"/>'
    s += f'<rect id="band-divider" x="3" y="39" width="{W - 6}" height="2" fill="{p.c("uiBrass")}"/>'
    s += f'<rect id="body" x="3" y="41" width="{W - 6}" height="359" fill="{p.c("subBody")}"/>'
    s += f'<path id="button-bay" d="M3,400H{W - 3}V{H - 7}A4,4 0 0 1 {W - 7},{H - 3}H7A4,4 0 0 1 3,{H - 7}Z" fill="{p.c("subBay")}"/>'
    s += f'<rect id="bay-divider" x="3" y="399" width="{W - 6}" height="1" fill="{p.c("ink")}" opacity="0.5"/>'
    for x0, w in ((21, 137), (169, 138), (319, 137)):
        s += f'<rect id="slot-{x0}" x="{x0 - 2}" y="404" width="{w + 4}" height="36" rx="4" fill="#2F7482"/>'
    s += rivet(p, 14, 21) + rivet(p, W - 14, 21)
    s += rivet(p, 11, 426, 1.8) + rivet(p, W - 11, 426, 1.8)
    p.add(s)
    return p


@picture
def Options_Country():
    p = Pic("Options_Country", 204, 33, 1, "Recessed text field for the country name.")
    s = (f'<rect id="frame-ink" x="0" y="0" width="204" height="33" rx="2" fill="{p.c("ink")}"/>'
         f'<rect id="frame-brass" x="1" y="1" width="202" height="31" rx="1.5" fill="{p.c("uiBrass")}"/>'
         f'<rect id="field" x="2" y="2" width="200" height="29" fill="{p.c("field")}"/>'
         f'<rect id="field-inner-shadow" x="2" y="2" width="200" height="2" fill="#C9D9D4"/>'
         f'<rect x="2" y="4" width="2" height="27" fill="#DDE9E5"/>')
    p.add(s)
    return p


@picture
def HighScore_head():
    p = Pic("HighScore_head", 426, 28, 1, "Header strip of the high-score table.")
    s = (f'<path d="{rrect(0, 0, 426, 28, 5)}" fill="{p.c("ink")}"/>'
         f'<path d="{rrect(1, 1, 424, 26, 4)}" fill="{p.c("uiBrass")}"/>'
         f'<path id="strip" d="{rrect(2, 2, 422, 24, 3.5)}" fill="{p.c("subBand")}"/>'
         f'<rect x="4" y="3" width="418" height="2" fill="#2A6482"/>')
    for label, x in (("NO.", 43), ("NAME", 118), ("SCORE", 320)):
        c, _ = caption(p, "cap-" + label.strip("."), label, 12, x, 20, "paleBrass", 1.0, anchor="start")
        s += c
    p.add(s)
    return p


@picture
def HighScore_Table_row():
    p = Pic("HighScore_Table_row", 426, 29, 1, "One row strip of the high-score table.")
    s = (f'<path id="strip-edge" d="{rrect(0, 0, 426, 29, 5)}" fill="#9DBDB3"/>'
         f'<path id="strip" d="{rrect(1, 1, 424, 27, 4)}" fill="{p.c("row")}"/>'
         f'<path id="lower-shade" d="M1,24H425V24A4,4 0 0 1 421,28H5A4,4 0 0 1 1,24Z" fill="{p.c("rowShade")}"/>')
    # small scallop shell ornament in X 0..38
    cx, cy = 20, 15
    s += '<g id="shell-ornament">'
    s += f'<path d="M{cx - 9},{cy + 4}Q{cx - 10},{cy - 9} {cx},{cy - 10}Q{cx + 10},{cy - 9} {cx + 9},{cy + 4}Z" fill="{p.c("coralLight")}" stroke="{p.c("coralShade")}" stroke-width="1.2" stroke-linejoin="round"/>'
    for i in range(5):
        a = math.radians(-150 + i * 30)
        s += f'<path d="M{cx},{cy + 6}L{fmt(cx + 10 * math.cos(a))},{fmt(cy + 4 + 11 * math.sin(a))}" stroke="{p.c("coralShade")}" stroke-width="1"/>'
    s += f'<path d="M{cx - 3},{cy + 4}H{cx + 3}L{cx + 2},{cy + 8}H{cx - 2}Z" fill="{p.c("coralLight")}" stroke="{p.c("coralShade")}" stroke-width="1.2" stroke-linejoin="round"/>'
    s += "</g>"
    p.add(s)
    return p


# ====================================================================== exit confirmation
def console_panel(p, W, H, r=8):
    s = f'<path id="ink-line" d="{rrect(0, 0, W, H, r)}" fill="{p.c("ink")}"/>'
    s += f'<path id="brass-rim" d="{rrect(1, 1, W - 2, H - 2, r - 1)}" fill="{p.c("uiBrass")}"/>'
    s += cel(p, "steel", rrect(3, 3, W - 6, H - 6, r - 2), "uiSteel", "uiSteelLight", "uiSteelShade", (3, 3, W - 3, H - 3), sw=0,
             light_frac=4 / (H - 6), shade_frac=4 / (H - 6), curve=0)
    for x, y in ((12, 12), (W - 12, 12), (12, H - 12), (W - 12, H - 12)):
        s += rivet(p, x, y)
    return s


def inset(p, gid, x0, y0, x1, y1, fill="row"):
    return (f'<g id="{gid}"><rect x="{x0 - 2}" y="{y0 - 2}" width="{x1 - x0 + 5}" height="{y1 - y0 + 5}" rx="4" fill="{p.c("ink")}"/>'
            f'<rect x="{x0 - 1}" y="{y0 - 1}" width="{x1 - x0 + 3}" height="{y1 - y0 + 3}" rx="3.5" fill="{p.c("uiBrass")}"/>'
            f'<rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="{y1 - y0 + 1}" rx="2.5" fill="{p.c(fill)}"/>'
            f'<rect x="{x0 + 1}" y="{y0}" width="{x1 - x0 - 1}" height="2" fill="#C7DAD2"/></g>')


def big_button(p, gid, x, y, label, lit):
    s = f'<g id="{gid}" transform="translate({x},{y})">' + plate(p, gid + "-plate", 0, 0, 147, 57, 4, lit)
    for xx in (11, 136):
        s += rivet(p, xx, 28.5, 2.4)
    c, _ = caption(p, gid + "-caption", label, 22, 73.5, 28.5 + 11, "hoverCaption" if lit else "caption", 2.0)
    return s + c + "</g>"


@picture
def Exit_Main():
    p = Pic("Exit_Main", 390, 230, 1, "Exit confirmation console: question inset and the Yes / No buttons.")
    s = console_panel(p, 390, 230)
    s += inset(p, "question-inset", 20, 30, 369, 145)
    s += big_button(p, "button-yes", 35, 160, "Yes", False)
    s += big_button(p, "button-no", 209, 160, "No", False)
    p.add(s)
    return p


@picture
def Exit_Main_Yes_d():
    p = Pic("Exit_Main_Yes_d", 147, 57, 1, "Highlighted Yes button of the exit confirmation.")
    p.add(big_button(p, "button-yes", 0, 0, "Yes", True))
    return p


@picture
def Exit_Main_No_d():
    p = Pic("Exit_Main_No_d", 147, 57, 1, "Highlighted No button of the exit confirmation.")
    p.add(big_button(p, "button-no", 0, 0, "No", True))
    return p


def question(p, lines, cx, cy, cap=26.0, gap=14.0):
    n = len(lines)
    total = n * cap + (n - 1) * gap
    s = ""
    for i, line in enumerate(lines):
        base = cy - total / 2 + cap + i * (cap + gap)
        c, _ = caption(p, f"line{i + 1}", line, cap, cx, base, "question", 0, embolden=1.2)
        s += c
    return s


@picture
def Exit_Main_Word():
    p = Pic("Exit_Main_Word", 330, 100, 1, "Question lettering: Exit the game?")
    p.add(question(p, ["Exit the game?"], 165, 50))
    return p


@picture
def HighScore_Clear_Word():
    p = Pic("HighScore_Clear_Word", 390, 120, 1, "Question lettering: Clear all high scores?")
    p.add(question(p, ["Clear all", "high scores?"], 195, 60))
    return p


# ====================================================================== game over and name entry
@picture
def gameOver():
    p = Pic("gameOver", 800, 600, 1, "Game over screen: sombre deep water, lettering on top, the wreck on the sand.")
    s = water(p, seamless=False, dark=True)
    s += shafts(p, [(120, 50, 120), (560, 40, 100)], 600, 0.035, fade_in=False)
    cap = 76
    ws, _ = wordmark(p, 400, 85 + cap / 2, cap, 1.0, "game-over", "GAME OVER", ("#FF8A7A", "life", "lifeShade"), glow="life", extrude=4)
    s += ws
    # sea floor
    s += (f'<path id="far-floor" d="M0,520Q120,470 240,505Q360,480 470,510Q600,470 800,500V600H0Z" fill="#0E3550"/>'
          f'<path id="sand" d="M0,548Q150,532 300,546T600,540T800,544V600H0Z" fill="#8E7A52" stroke="{p.c("ink")}" stroke-width="2"/>'
          f'<path d="M0,572Q200,562 420,574T800,568V600H0Z" fill="#6E5E3C"/>')
    s += rock_blob(p, "rock-left", [(14, 560), (26, 520), (62, 506), (96, 520), (110, 562)])
    s += rock_blob(p, "rock-right", [(690, 556), (706, 520), (740, 510), (776, 524), (790, 560)])
    # the wreck: weathered, greyed, its brass gone dull, half sunk in a sand drift
    wreck_cols = {"hull": "#9C9068", "hullLight": "#B9AE88", "hullShade": "#6C6244", "steel": "#646E74", "glass": "#35525E"}
    p.d('<filter id="weathered" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">'
        '<feColorMatrix type="saturate" values="0.55"/></filter>')
    wreck = submarine(p, 45, cols=wreck_cols, sw=0.75, tag="wreck", cracked=True)
    # sand settled on the upper hull and a few barnacles (wreck-local coordinates)
    wreck += (f'<path id="wreck-sand-cap" d="M23,12.3Q36,10.6 50,12.2Q55,12.6 58.5,15Q50,13.8 40,14.3Q30,14.6 23,13.6Z" fill="#8E7A52" '
              f'stroke="{p.c("ink")}" stroke-width="0.6" stroke-linejoin="round"/>'
              f'<path d="M25,3.2Q31,1.4 37.6,2.6L37.8,3.6Q31,2.7 25,4.2Z" fill="#8E7A52"/>'
              + "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#B8B4A4" stroke="{p.c("ink")}" stroke-width="0.45"/>'
                        for x, y, r in ((44, 33.6, 1.1), (46.2, 33.9, 0.8), (14.5, 29.5, 0.9), (52.5, 31.5, 0.7))))
    s += (f'<g id="wreck" filter="url(#weathered)"><g transform="translate(230,452) scale(3.2) rotate(16,32,19)">' + wreck + "</g></g>")
    # weed that has taken hold on the wreck
    weed_cols = ("#3E6E4A", "#5F9268", "#21462E")
    s += '<g id="wreck-weed">'
    s += kelp_blade(p, 392, 506, -1, 36, 9, rise=-2.2, droop=1.6, lag=-5, sw=2, cols=weed_cols)
    s += kelp_blade(p, 400, 509, 1, 28, 8, rise=-2.4, droop=1.8, lag=3, sw=2, cols=weed_cols, bladder=False)
    s += "</g>"
    # sand drift piled against the bow and the keel, with ripple lines
    s += (f'<path id="sand-drift" d="M262,601Q320,578 380,566Q430,556 458,549Q484,541 502,548Q540,564 580,584Q600,594 612,601Z" '
          f'fill="#8E7A52" stroke="{p.c("ink")}" stroke-width="2" stroke-linejoin="round"/>'
          f'<path d="M330,601Q410,580 480,580Q540,584 575,601Z" fill="#6E5E3C"/>'
          f'<path d="M360,578Q400,568 440,568M452,560Q480,552 500,556M500,574Q530,572 552,582" fill="none" stroke="#A89468" '
          f'stroke-width="2" stroke-linecap="round"/>')
    s += kelp_plant(p, 640, 560, 130, 2.0, "kelp-right", 5, -1, 0.9, weed_cols)
    s += kelp_plant(p, 140, 556, 110, 0.5, "kelp-left", 4, 1, 0.8, weed_cols)
    s += f'<rect id="gloom" x="0" y="430" width="800" height="170" fill="#06192A" opacity="0.28"/>'
    # a last few bubbles, kept below the quiet middle of the screen
    s += bubbles(p, [(440, 470, 4), (452, 454, 2.5), (300, 488, 3), (308, 470, 2), (120, 420, 2.5), (690, 300, 2), (96, 250, 1.8)], a=0.5)
    p.add(s)
    return p


@picture
def Enter_Name():
    p = Pic("Enter_Name", 440, 300, 1, "Name entry console: score plate, name field, send box.")
    s = console_panel(p, 440, 300)
    c1, _ = caption(p, "cap-score", "YOUR SCORE", 16, 220, 34, "caption", 2.0)
    s += c1
    s += inset(p, "score-plate", 100, 52, 339, 96, "field")
    c2, _ = caption(p, "cap-name", "YOUR NAME", 16, 220, 142, "caption", 2.0)
    s += c2
    s += inset(p, "name-field", 31, 157, 408, 194, "white")
    s += inset(p, "send-box", 32, 220, 81, 269, "field")
    c3, _ = caption(p, "cap-send", "SEND SCORE ONLINE", 15, 112, 253, "caption", 2.0, anchor="start")
    s += c3
    c4, _ = caption(p, "cap-enter", "ENTER = OK", 10, 408, 287, "paleBrass", 1.0, anchor="end")
    s += c4
    p.add(s)
    return p


@picture
def Enter_Name_Send():
    p = Pic("Enter_Name_Send", 64, 64, 1, "Green check mark for the send box.")
    d = "M15,36L28,52L60,5"
    p.add('<g id="check">'
          f'<path d="{d}" fill="none" stroke="{p.c("ink")}" stroke-width="13" stroke-linecap="round" stroke-linejoin="round"/>'
          f'<path d="{d}" fill="none" stroke="{p.c("check")}" stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>'
          f'<path d="M16.5,35L27,48" fill="none" stroke="{p.c("checkLight")}" stroke-width="2.5" stroke-linecap="round"/>'
          f'<path d="M30,46L58,7" fill="none" stroke="{p.c("checkLight")}" stroke-width="2.5" stroke-linecap="round" transform="translate(-2,-1)"/>'
          '</g>')
    return p


@picture
def palka():
    p = Pic("palka", 12, 5, 1, "Text caret: solid black bar.")
    p.add(f'<rect id="caret" x="0" y="0" width="12" height="5" fill="{p.c("black")}" shape-rendering="crispEdges"/>')
    return p
