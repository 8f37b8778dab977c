"""Game-library pictures of Kelpmoor Raid (sprites, effects, pickups, HUD)."""
import math
import random

from svglib import (Pic, cel, fmt, rrect, ellipse_d, smooth_closed, smooth_open, poly_d,
                    rot, star_d, caption, PALETTE)

PICS = {}


def picture(fn):
    PICS[fn.__name__] = fn
    return fn


# ====================================================================== submarine
def prop_blades(p, phase, cx=5.5, cy=24.0, R=10.5):
    """Three-bladed propeller seen from the side; phase in degrees."""
    back, front = [], []
    for i in range(3):
        a = math.radians(phase + i * 120)
        cy_b = cy + R * 0.5 * math.cos(a)
        ry = R * 0.5 * abs(math.cos(a)) + 1.3
        rx = 1.4 + 1.6 * abs(math.sin(a))
        s = (f'<ellipse cx="{fmt(cx - 0.6 * math.sin(a))}" cy="{fmt(cy_b)}" rx="{fmt(rx)}" ry="{fmt(ry)}" '
             f'fill="{p.c("brass" if math.sin(a) >= 0 else "brassShade")}" stroke="{p.c("ink")}" stroke-width="1.2"/>')
        (front if math.sin(a) >= 0 else back).append(s)
    hub = (f'<rect x="{fmt(cx - 0.5)}" y="{fmt(cy - 2.5)}" width="4" height="5" rx="1.5" fill="{p.c("steel")}" '
           f'stroke="{p.c("ink")}" stroke-width="1.2"/>')
    return '<g id="propeller">' + "".join(back) + hub + "".join(front) + "</g>"


def submarine(p, phase=0.0, cols=None, sw=2.0, tag="sub", cracked=False):
    """The player's submarine in its own 64x38 frame, facing right."""
    c = {"hull": "hull", "hullLight": "hullLight", "hullShade": "hullShade",
         "steel": "steel", "glass": "glass"}
    if cols:
        c.update(cols)
    hull_d = ("M9,20.5C12,14.5 16,12 22,12L50,12C57.5,12 62,17 62,24C62,31 57.5,36 50,36"
              "L22,36C16,36 12,33.5 9,27.5Z")
    tower_d = "M24,13.5L25.2,3.2Q25.5,1 27.6,1L35.6,1Q37.6,1 38,3.2L39.6,13.5Z"
    fin_t = "M10.5,18L12.5,10.5Q13,9.5 14,9.5L17.5,9.5L18.5,17Z"
    fin_b = "M10.5,30L12.5,37Q13,37 14,37L17.5,37L18.5,31Z"
    out = [f'<g id="{tag}">']
    out.append(prop_blades(p, phase))
    out.append(f'<g id="{tag}-fins">' + cel(p, f"{tag}-fin-top", fin_t, c["steel"], "steelLight", None,
                                             (10, 9, 19, 18), sw=1.5))
    out.append(cel(p, f"{tag}-fin-bottom", fin_b, c["steel"], None, "steelShade", (10, 30, 19, 37), sw=1.5) + "</g>")
    out.append(cel(p, f"{tag}-tower", tower_d, c["hull"], c["hullLight"], c["hullShade"], (24, 1, 40, 13.5), sw=sw,
                   light_frac=0.3, shade_frac=0.0,
                   extra=f'<rect x="28" y="4.5" width="7" height="3.5" rx="1.5" fill="{p.c(c["glass"])}" stroke="{p.c("ink")}" stroke-width="1"/>'))
    seam = (f'<path d="M19.5,12.5V35.5" stroke="{p.c(c["hullShade"])}" stroke-width="1.6"/>'
            f'<path d="M21,13V35" stroke="{p.c(c["hullLight"])}" stroke-width="0.8" opacity="0.9"/>')
    out.append(cel(p, f"{tag}-hull", hull_d, c["hull"], c["hullLight"], c["hullShade"], (9, 12, 62, 36), sw=sw,
                   light_frac=0.3, shade_frac=0.32, extra=seam))
    # nose cap
    out.append(f'<path id="{tag}-nose" d="M57,14.6C60.4,16.6 62,20 62,24C62,28 60.4,31.4 57,33.4C58.4,30.5 59,27.5 59,24'
               f'C59,20.5 58.4,17.5 57,14.6Z" fill="{p.c(c["steel"])}" stroke="{p.c("ink")}" stroke-width="1.2" stroke-linejoin="round"/>')
    # portholes
    for i, x in enumerate((27.5, 38)):
        out.append(f'<g id="{tag}-porthole{i + 1}"><circle cx="{x}" cy="23.5" r="3.9" fill="{p.c(c["steel"])}" stroke="{p.c("ink")}" stroke-width="1.2"/>'
                   f'<circle cx="{x}" cy="23.5" r="2.4" fill="{p.c(c["glass"])}"/>'
                   f'<circle cx="{x - 0.9}" cy="22.6" r="0.9" fill="{p.c("glassLight")}"/></g>')
    # gun mount and bullet port
    out.append(f'<g id="{tag}-gun-mount"><rect x="45.5" y="17.5" width="10" height="9" rx="2" fill="{p.c(c["steel"])}" '
               f'stroke="{p.c("ink")}" stroke-width="1.2"/>'
               f'<rect x="47" y="20.5" width="5" height="3" rx="1.2" fill="{p.c("ink")}"/>'
               f'<circle cx="54" cy="19.2" r="0.7" fill="{p.c("steelLight")}"/><circle cx="54" cy="24.8" r="0.7" fill="{p.c("steelLight")}"/></g>')
    if cracked:
        out.append(f'<path id="{tag}-cracks" d="M31,12.5L33,17L30.5,19.5L33.5,24M45,36L43.5,31L46,28.5" fill="none" '
                   f'stroke="{p.c("ink")}" stroke-width="1.2" stroke-linejoin="round" stroke-linecap="round"/>')
    out.append("</g>")
    return "".join(out)


@picture
def All_car():
    p = Pic("All_car", 64, 38, 4, "Player submarine facing right; only the propeller turns (30 degrees per frame).")
    p.frames_of(lambda k: submarine(p, phase=k * 30.0, tag=f"sub{k}"))
    return p


@picture
def GunsOnSubmarine():
    p = Pic("GunsOnSubmarine", 22, 8, 1, "Twin cannon mounted on the submarine's gun socket; muzzles to the right.")
    out = ['<g id="twin-cannon">']
    for i, y in enumerate((1.3, 4.3)):
        out.append(f'<rect id="barrel{i + 1}" x="6" y="{y}" width="15.2" height="2.6" rx="0.8" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="1"/>'
                   f'<rect x="6.6" y="{y + 0.5}" width="14" height="0.7" fill="{p.c("steelLight")}"/>'
                   f'<rect x="19" y="{y - 0.3}" width="2.4" height="3.2" rx="0.6" fill="{p.c("steelShade")}" stroke="{p.c("ink")}" stroke-width="0.8"/>')
    out.append(f'<rect id="breech" x="0.6" y="0.6" width="8" height="6.8" rx="1.6" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="1.2"/>'
               f'<rect x="1.4" y="1.3" width="6.4" height="1.5" fill="{p.c("steelLight")}"/>'
               f'<rect id="brass-band" x="9.5" y="0.6" width="2.6" height="6.8" rx="0.6" fill="{p.c("brass")}" stroke="{p.c("ink")}" stroke-width="1"/>')
    out.append("</g>")
    p.add("".join(out))
    return p


@picture
def shitOnSubmarine():
    p = Pic("shitOnSubmarine", 68, 48, 1, "Shield bubble drawn behind the hull: a halo around the submarine.")
    rim = p.lingrad("rim", 0, 0, 0, 48, [(0, "shieldLight", 1), (0.55, "shield", 1), (1, "shield", 1)])
    inner = p.radgrad("inner", 34, 18, 34, [(0, "shieldLight", 0.12), (1, "shield", 0.10)])
    p.add('<g id="shield">'
          f'<ellipse id="shield-fill" cx="34" cy="24" rx="32.5" ry="22.5" fill="{inner}"/>'
          f'<ellipse id="shield-rim" cx="34" cy="24" rx="32.5" ry="22.5" fill="none" stroke="{rim}" stroke-width="3"/>'
          f'<path id="shield-gleam" d="M12,12Q22,4.5 34,4" fill="none" stroke="{p.c("white")}" stroke-width="2" stroke-linecap="round"/>'
          f'<path id="sparkle1" d="{star_d(56, 9, 4, 1, 4)}" fill="{p.c("shieldLight")}"/>'
          f'<path id="sparkle2" d="{star_d(9, 36, 3, 0.8, 4)}" fill="{p.c("shieldLight")}"/>'
          f'<path id="sparkle3" d="{star_d(62, 33, 2.5, 0.7, 4)}" fill="{p.c("white")}"/>'
          '</g>')
    return p


@picture
def bulet():
    p = Pic("bulet", 16, 4, 2, "Tracer torpedo flying right; frame 1 is a tail flicker.")
    # the tail stays fairly opaque right to its blunt left end so it reads at speed
    tail0 = p.lingrad("tail0", 0, 0, 12, 0, [(0, "fireDeep", 0.7), (0.45, "fireDeep", 0.95), (1, "fire", 1)])
    tail1 = p.lingrad("tail1", 0, 0, 12, 0, [(0, "fireDeep", 0.6), (0.5, "fire", 0.95), (1, "flash", 1)])

    def fr(k):
        if k == 0:
            t = f'<path id="tail" d="M0,1L10,0.3L12,2L10,3.7L0,3Z" fill="{tail0}"/>'
        else:
            t = f'<path id="tail" d="M0,1.2L4,1.5L7,0.6L10,0.4L12,2L10,3.6L6,3.3L3,2.7L0,2.9Z" fill="{tail1}"/>'
        return (t + f'<ellipse id="core" cx="12.6" cy="2" rx="3.3" ry="1.8" fill="{p.c("flash")}"/>'
                f'<ellipse cx="13.4" cy="1.6" rx="1.6" ry="0.8" fill="{p.c("white")}"/>')
    p.frames_of(fr)
    return p


def bubble(p, x, y, r, a=1.0):
    return (f'<g opacity="{fmt(a)}"><circle cx="{fmt(x)}" cy="{fmt(y)}" r="{fmt(r)}" fill="{p.c("bubble")}" fill-opacity="0.35" '
            f'stroke="{p.c("bubble")}" stroke-width="{fmt(max(0.8, r * 0.28))}"/>'
            f'<circle cx="{fmt(x - r * 0.35)}" cy="{fmt(y - r * 0.35)}" r="{fmt(max(0.5, r * 0.28))}" fill="{p.c("white")}"/></g>')


@picture
def boom():
    p = Pic("boom", 48, 48, 8, "Underwater blast around (20,20): flash, fireball, bubble ring, rising bubbles, then empty.")
    fire = p.radgrad("fireball", 20, 20, 19, [(0, "flash", 1), (0.35, "fire", 1), (0.8, "fireDeep", 1), (1, "fireDeep", 0.85)])
    glow = p.radgrad("flashGlow", 20, 20, 22, [(0, "flash", 1), (0.4, "flash", 0.7), (1, "flash", 0)])
    ember = p.radgrad("ember", 20, 20, 12, [(0, "fire", 0.8), (1, "fireDeep", 0)])
    rnd = random.Random(7)

    def lumpy(r, n=14, j=0.09, seed=1):
        rr = random.Random(seed)
        return smooth_closed([(20 + r * (1 + rr.uniform(-j, j)) * math.cos(2 * math.pi * i / n),
                               20 + r * (1 + rr.uniform(-j, j)) * math.sin(2 * math.pi * i / n)) for i in range(n)])

    ring = [(math.cos(2 * math.pi * i / 10 + 0.3), math.sin(2 * math.pi * i / 10 + 0.3), rnd.uniform(0.75, 1.2)) for i in range(10)]

    def fr(k):
        if k == 0:
            return (f'<g id="flash"><circle cx="20" cy="20" r="19" fill="{glow}"/>'
                    f'<path d="{star_d(20, 20, 17, 6, 8, 10)}" fill="{p.c("flash")}"/>'
                    f'<circle cx="20" cy="20" r="6" fill="{p.c("white")}"/></g>')
        if k in (1, 2):
            r = 12 if k == 1 else 16.5
            s = f'<g id="fireball"><path d="{lumpy(r, seed=k)}" fill="{fire}"/>'
            s += f'<path d="{lumpy(r * 0.5, 8, 0.25, seed=k + 5)}" fill="{p.c("flash")}" opacity="{0.9 if k == 1 else 0.6}"/>'
            if k == 2:
                s += "".join(bubble(p, 20 + 19 * cx, 20 + 19 * cy, 2.2 * sz) for cx, cy, sz in ring[::3])
            return s + "</g>"
        if k in (3, 4):
            R = 12.5 if k == 3 else 16.5
            s = f'<g id="bubble-ring"><circle cx="20" cy="20" r="{10 if k == 3 else 7}" fill="{ember}" opacity="{0.9 if k == 3 else 0.45}"/>'
            s += "".join(bubble(p, 20 + R * cx, 20 + R * cy, (3.3 if k == 3 else 2.8) * sz) for cx, cy, sz in ring)
            return s + "</g>"
        if k in (5, 6):
            up = 6 if k == 5 else 13
            a = 0.85 if k == 5 else 0.5
            s = '<g id="rising-bubbles">'
            for i, (cx, cy, sz) in enumerate(ring):
                if k == 6 and i % 2:
                    continue
                R = 17
                x = 20 + R * cx * (0.8 if k == 5 else 0.65)
                y = 20 + R * cy * 0.7 - up - (3 if i % 3 == 0 else 0)
                s += bubble(p, x, max(3, y), (2.5 if k == 5 else 2.0) * sz, a)
            return s + "</g>"
        return '<g id="empty"/>'
    p.frames_of(fr)
    return p


# ====================================================================== pickups
def pickup_glow(p, k, col, gid):
    g = p.radgrad(gid, 16, 16, 16, [(0.7, col, 0), (0.82, col, 0.7), (1, col, 0)])
    a = 0.55 + 0.45 * (0.5 + 0.5 * math.cos(2 * math.pi * k / 8))
    return f'<circle id="glow" cx="16" cy="16" r="16" fill="{g}" opacity="{fmt(a)}"/>'


@picture
def live():
    p = Pic("live", 32, 32, 8, "Extra life: red-and-white life ring around a tiny submarine, slowly spinning.")
    p.d(f'<clipPath id="ring-band"><path d="{ellipse_d(16, 16, 14.2, 14.2)}{ellipse_d(16, 16, 8.2, 8.2)}" clip-rule="evenodd"/></clipPath>')

    def fr(k):
        s = pickup_glow(p, k, "life", f"glow{k}")
        s += f'<g id="life-ring"><circle cx="16" cy="16" r="11.2" fill="none" stroke="{p.c("white")}" stroke-width="6"/>'
        s += '<g clip-path="url(#ring-band)">'
        for i in range(4):
            a0 = k * 11.25 + i * 90
            pts = [(16, 16)] + [(16 + 20 * math.cos(math.radians(a0 + t)), 16 + 20 * math.sin(math.radians(a0 + t))) for t in (0, 22, 45)]
            s += f'<path d="{poly_d(pts)}" fill="{p.c("life")}"/>'
        s += (f'<path d="M0,22H32V32H0Z" fill="{p.c("ink")}" opacity="0.18"/>'
              f'<path d="M6,8Q16,1 26,8" fill="none" stroke="{p.c("white")}" stroke-width="1.4" opacity="0.8"/></g>')
        s += (f'<circle cx="16" cy="16" r="14.2" fill="none" stroke="{p.c("ink")}" stroke-width="1.5"/>'
              f'<circle cx="16" cy="16" r="8.2" fill="none" stroke="{p.c("ink")}" stroke-width="1.5"/></g>')
        # tiny submarine inside
        s += (f'<g id="tiny-sub"><path d="M10.5,16.5C11.5,14.2 13,13.6 15,13.6H18.5C20.8,13.6 22,15 22,16.6C22,18.2 20.8,19.4 18.5,19.4H15'
              f'C13,19.4 11.5,18.8 10.5,16.5Z" fill="{p.c("hull")}" stroke="{p.c("ink")}" stroke-width="1"/>'
              f'<rect x="15" y="11.3" width="3.6" height="2.6" rx="0.8" fill="{p.c("hull")}" stroke="{p.c("ink")}" stroke-width="0.9"/>'
              f'<circle cx="17.4" cy="16.5" r="1.1" fill="{p.c("glass")}"/></g>')
        return s
    p.frames_of(fr)
    return p


@picture
def guns():
    p = Pic("guns", 32, 32, 8, "Ammunition crate with brass shells; a glint sweeps across it.")
    p.d(f'<clipPath id="crate-shape"><path d="{rrect(2.5, 8, 27, 21.5, 2)}"/></clipPath>')
    gl = p.lingrad("glint", 0, 0, 1, 0, [(0, "white", 0), (0.5, "white", 0.75), (1, "white", 0)], user=False)

    def fr(k):
        s = pickup_glow(p, k, "brass", f"glow{k}")
        # shells
        s += '<g id="shells">'
        for i, x in enumerate((6.5, 11.5, 16.5, 21.5)):
            s += (f'<path d="M{x},13V6.2Q{x},2.2 {x + 2},1.6Q{x + 4},2.2 {x + 4},6.2V13Z" fill="{p.c("brass")}" stroke="{p.c("ink")}" stroke-width="1.2"/>'
                  f'<path d="M{x + 1},10V6.5Q{x + 1},4 {x + 2},3.4" fill="none" stroke="{p.c("goldLight")}" stroke-width="1"/>')
        s += "</g>"
        s += cel(p, f"crate{k}", rrect(2.5, 8, 27, 21.5, 2), "olive", "oliveLight", "oliveShade", (2.5, 8, 29.5, 29.5), sw=1.5,
                 light_frac=0.28, shade_frac=0.28,
                 extra=(f'<rect x="2" y="16.5" width="28" height="4" fill="{p.c("brass")}"/>'
                        f'<path d="M2,16.5H30M2,20.5H30" stroke="{p.c("ink")}" stroke-width="1"/>'
                        f'<circle cx="7" cy="18.5" r="1" fill="{p.c("ink")}"/><circle cx="25" cy="18.5" r="1" fill="{p.c("ink")}"/>'))
        if k > 0:
            x = -12 + k * 6
            s += (f'<g clip-path="url(#crate-shape)"><path id="glint" d="M{x},30L{x + 8},8H{x + 13}L{x + 5},30Z" fill="{gl}"/></g>')
        return s
    p.frames_of(fr)
    return p


@picture
def shit():
    p = Pic("shit", 32, 32, 8, "Shield orb with ripples running outwards.")
    orb = p.radgrad("orb", 16, 16, 14, [(0, "shieldLight", 1), (0.55, "shield", 1), (1, "#1F6FC0", 1)], fx=12, fy=11)
    p.d(f'<clipPath id="orb-shape"><circle cx="16" cy="16" r="13.5"/></clipPath>')

    def fr(k):
        s = pickup_glow(p, k, "shield", f"glow{k}")
        s += f'<g id="orb"><circle cx="16" cy="16" r="13.5" fill="{orb}"/>'
        s += '<g clip-path="url(#orb-shape)">'
        for j in range(3):
            r = ((k / 8.0 + j / 3.0) % 1.0) * 14 + 1
            a = 0.85 * (1 - r / 15)
            s += f'<circle cx="16" cy="16" r="{fmt(r)}" fill="none" stroke="{p.c("shieldLight")}" stroke-width="1.8" opacity="{fmt(min(1, a * 1.3))}"/>'
        s += "</g>"
        s += (f'<circle cx="16" cy="16" r="13.5" fill="none" stroke="{p.c("ink")}" stroke-width="1.5"/>'
              f'<path d="M8.5,10.5Q11,6.5 15.5,5.8" fill="none" stroke="{p.c("white")}" stroke-width="2" stroke-linecap="round"/></g>')
        return s
    p.frames_of(fr)
    return p


@picture
def bonus():
    p = Pic("bonus", 32, 32, 8, "Gold pearl coin with a travelling sparkle.")
    coin = p.radgrad("coin", 13, 11, 16, [(0, "goldLight", 1), (0.45, "gold", 1), (1, "goldShade", 1)])

    def fr(k):
        s = pickup_glow(p, k, "gold", f"glow{k}")
        s += (f'<g id="coin"><circle cx="16" cy="16" r="13.5" fill="{coin}" stroke="{p.c("ink")}" stroke-width="1.5"/>'
              f'<circle cx="16" cy="16" r="9.5" fill="none" stroke="{p.c("goldShade")}" stroke-width="1.3"/>'
              f'<circle id="pearl" cx="16" cy="16" r="5.3" fill="{p.c("white")}" stroke="{p.c("goldShade")}" stroke-width="1"/>'
              f'<circle cx="14.6" cy="14.6" r="1.8" fill="{p.c("flash")}"/></g>')
        a = 2 * math.pi * k / 8
        sx, sy = 16 + 10.5 * math.cos(a - 2.2), 16 + 10.5 * math.sin(a - 2.2)
        sz = 4.5 if k % 2 == 0 else 3.2
        s += f'<path id="sparkle" d="{star_d(sx, sy, sz, sz * 0.25, 4, 0)}" fill="{p.c("white")}"/>'
        return s
    p.frames_of(fr)
    return p


@picture
def Krug():
    p = Pic("Krug", 72, 72, 1, "Golden power ring with rune marks; touch it to clear the sea.")
    glow = p.radgrad("ringGlow", 36, 36, 36, [(0.6, "ring", 0), (0.78, "ring", 0.75), (0.9, "ringDeep", 0.35), (1, "ringDeep", 0)])
    band = p.lingrad("band", 0, 6, 0, 66, [(0, "goldLight", 1), (0.3, "ring", 1), (0.7, "ringDeep", 1), (1, "#C06000", 1)])
    s = f'<g id="ring"><circle id="halo" cx="36" cy="36" r="35.5" fill="{glow}"/>'
    s += (f'<circle id="band" cx="36" cy="36" r="26.5" fill="none" stroke="{band}" stroke-width="10"/>'
          f'<circle cx="36" cy="36" r="31.5" fill="none" stroke="{p.c("ink")}" stroke-width="1.5"/>'
          f'<circle cx="36" cy="36" r="21.5" fill="none" stroke="{p.c("ink")}" stroke-width="1.5"/>'
          f'<path d="M15,22A25,25 0 0 1 44,11" fill="none" stroke="{p.c("white")}" stroke-width="2" stroke-linecap="round" opacity="0.85"/>')
    runes = ["M-2,-3L2,-3L0,3Z", "M-2,-3V3M-2,0L2,-3M-2,0L2,3", "M-2,3L0,-3L2,3M-1,1H1", "M0,-3V3M-2,-1L2,1",
             "M-2,-3H2L-2,3H2", "M-2,3V-3L2,0L-2,3", "M0,-3L2,0L0,3L-2,0Z", "M-2,-3V3H2"]
    s += '<g id="runes">'
    for i, r in enumerate(runes):
        a = 2 * math.pi * i / 8 - math.pi / 2
        x, y = 36 + 26.5 * math.cos(a), 36 + 26.5 * math.sin(a)
        s += (f'<path d="{r}" transform="translate({fmt(x)},{fmt(y)}) rotate({fmt(math.degrees(a) + 90)})" fill="none" '
              f'stroke="#8A3A00" stroke-width="1.3" stroke-linejoin="round" stroke-linecap="round"/>')
    s += "</g>"
    s += (f'<path id="sparkle1" d="{star_d(57, 12, 6, 1.2, 4)}" fill="{p.c("white")}"/>'
          f'<path id="sparkle2" d="{star_d(12, 58, 4, 1, 4)}" fill="{p.c("goldLight")}"/></g>')
    p.add(s)
    return p


# ====================================================================== HUD
def console_plate(p, gid, x, y, w, h, r, body="uiSteel", light="uiSteelLight", shade="uiSteelShade", rim=True):
    """Steel plate with a 2-px brass rim and a 1-px ink line outside it."""
    s = f'<g id="{gid}">'
    s += f'<path d="{rrect(x, y, w, h, r)}" fill="{p.c("ink")}"/>'
    s += f'<path d="{rrect(x + 1, y + 1, w - 2, h - 2, max(0, r - 1))}" fill="{p.c("uiBrass") if rim else p.c(body)}"/>'
    ib = (x + 3, y + 3, x + w - 3, y + h - 3)
    s += cel(p, gid + "-face", rrect(x + 3, y + 3, w - 6, h - 6, max(0, r - 2)), body, light, shade, ib, sw=0,
             light_frac=0.12, shade_frac=0.12, curve=0)
    s += "</g>"
    return s


@picture
def panel():
    p = Pic("panel", 800, 64, 1, "Cockpit console strip across the top of the screen.")
    steel = p.lingrad("steelBand", 0, 0, 0, 60, [(0, "uiSteelLight", 1), (7 / 60, "uiSteelLight", 1), (7 / 60, "uiSteel", 1),
                                                  (48 / 60, "uiSteel", 1), (48 / 60, "uiSteelShade", 1), (1, "uiSteelShade", 1)])
    s = '<g id="console">'
    s += f'<rect id="steel" x="0" y="0" width="800" height="60" fill="{steel}"/>'
    s += (f'<rect id="trim-top" x="0" y="0" width="800" height="3" fill="{p.c("uiBrass")}"/>'
          f'<rect x="0" y="3" width="800" height="1" fill="{p.c("ink")}"/>'
          f'<rect id="trim-bottom" x="0" y="56" width="800" height="3" fill="{p.c("uiBrass")}"/>'
          f'<rect x="0" y="55" width="800" height="1" fill="{p.c("ink")}"/>'
          f'<rect x="0" y="59" width="800" height="1" fill="{p.c("ink")}"/>')
    # scalloped rim below Y 60: brass tabs with gaps between them
    tabs = '<g id="rim-tabs">'
    for x in range(6, 790, 40):
        tabs += (f'<path d="M{x},60H{x + 28}V61.5Q{x + 28},63.5 {x + 26},63.5H{x + 2}Q{x},63.5 {x},61.5Z" fill="{p.c("uiBrass")}"/>'
                 f'<path d="M{x},63.5H{x + 28}" stroke="{p.c("ink")}" stroke-width="1"/>')
    tabs += "</g>"
    s += tabs
    # panel seams and rivets
    s += '<g id="rivets">'
    for x in (190, 236, 372, 440, 530, 660, 760):
        s += (f'<path d="M{x},5V54" stroke="{p.c("uiSteelShade")}" stroke-width="2"/><path d="M{x + 2},5V54" stroke="{p.c("uiSteelLight")}" stroke-width="1"/>')
    for x in range(20, 790, 40):
        for y in (9, 50):
            if 60 < x < 180 or 250 < x < 360 or 460 < x < 520 or 680 < x < 740 or 390 < x < 460 or 600 < x < 680 or 180 < x < 250:
                continue
            s += f'<circle cx="{x}" cy="{y}" r="1.6" fill="{p.c("uiSteelLight")}" stroke="{p.c("ink")}" stroke-width="0.8"/>'
    s += "</g>"

    def window(wid, x0, y0, x1, y1):
        return (f'<g id="{wid}"><rect x="{x0 - 2}" y="{y0 - 2}" width="{x1 - x0 + 5}" height="{y1 - y0 + 5}" rx="3" fill="{p.c("ink")}"/>'
                f'<rect x="{x0 - 1}" y="{y0 - 1}" width="{x1 - x0 + 3}" height="{y1 - y0 + 3}" rx="2.5" fill="{p.c("uiBrass")}"/>'
                f'<rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="{y1 - y0 + 1}" rx="1.5" fill="{p.c("field")}"/>'
                f'<rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="1.5" fill="#D7E6E2"/></g>')
    s += window("score-window", 256, 16, 352, 44)
    s += window("speed-window", 466, 16, 514, 44)
    s += window("level-window", 684, 16, 732, 44)
    s += window("lives-window", 70, 32, 104, 56)
    # health well
    s += (f'<g id="health-well"><rect x="68" y="5" width="108" height="28" rx="3" fill="{p.c("ink")}"/>'
          f'<rect x="69" y="6" width="106" height="26" rx="2.5" fill="{p.c("uiBrass")}"/>'
          f'<rect x="70" y="7" width="104" height="24" fill="{p.c("well")}"/>'
          f'<rect x="70" y="7" width="104" height="2" fill="#061218"/></g>')
    cap1, _ = caption(p, "label-score", "SCORE", 11, 250, 35, fill="paleBrass", outline=1.0, anchor="end")
    cap2, _ = caption(p, "label-speed", "SPEED", 11, 460, 35, fill="paleBrass", outline=1.0, anchor="end")
    cap3, _ = caption(p, "label-level", "LEVEL", 11, 678, 35, fill="paleBrass", outline=1.0, anchor="end")
    s += cap1 + cap2 + cap3
    # heart icon beside the well
    s += (f'<g id="heart-icon"><path d="M40,29C30,22 28,17 28,14.5C28,11.5 30.5,9.5 33.2,9.5C35.8,9.5 37.5,11 40,13.5C42.5,11 44.2,9.5 46.8,9.5'
          f'C49.5,9.5 52,11.5 52,14.5C52,17 50,22 40,29Z" fill="{p.c("life")}" stroke="{p.c("ink")}" stroke-width="1.5" stroke-linejoin="round"/>'
          f'<path d="M31,14Q31.5,11.6 34,11.8" fill="none" stroke="{p.c("white")}" stroke-width="1.5" stroke-linecap="round"/></g>')
    # mini submarine beside the lives window
    s += ('<g id="lives-icon" transform="translate(31,35.5) scale(0.5)">' + submarine(p, 0, tag="lives-sub", sw=2.2) + "</g>")
    s += "</g>"
    p.add(s)
    return p


def health_bar(name, w, h, c0, c1, c2):
    p = Pic(name, w, h, 1, "Bar stretched horizontally by the game; looks the same at any width.")
    g = p.lingrad("bar", 0, 0, 0, h, [(0, c0, 1), (0.5, c1, 1), (1, c2, 1)])
    p.add(f'<g id="bar"><rect x="0" y="0" width="{w}" height="{h}" fill="{g}"/>'
          f'<rect id="top-line" x="0" y="0" width="{w}" height="1" fill="#FFFFFF" fill-opacity="1" opacity="0.75"/></g>')
    return p


@picture
def helthLine():
    return health_bar("helthLine", 100, 20, "healthTop", "healthMid", "healthLow")


@picture
def BossHelthLine():
    return health_bar("BossHelthLine", 100, 10, "bossHpTop", "bossHpMid", "bossHpLow")


def indicator(name, icon_fn, desc):
    p = Pic(name, 75, 36, 1, desc)
    s = '<g id="indicator">'
    s += f'<path d="{rrect(0, 0, 75, 36, 4)}" fill="{p.c("ink")}"/>'
    s += f'<path d="{rrect(1, 1, 73, 34, 3)}" fill="{p.c("uiBrass")}"/>'
    s += cel(p, "plate", rrect(3, 3, 69, 30, 2), "uiSteel", "uiSteelLight", "uiSteelShade", (3, 3, 72, 33), sw=0,
             light_frac=0.15, shade_frac=0.15, curve=0)
    s += (f'<g id="number-window"><rect x="47" y="3" width="28" height="31" fill="{p.c("ink")}"/>'
          f'<rect x="48" y="4" width="27" height="29" fill="{p.c("field")}"/>'
          f'<rect x="48" y="4" width="27" height="1.5" fill="#D7E6E2"/></g>')
    s += icon_fn(p)
    s += "</g>"
    p.add(s)
    return p


@picture
def ind_guns():
    def icon(p):
        return ('<g id="cannon-icon" transform="translate(6,8) scale(1.7)">'
                f'<rect x="6" y="1.3" width="15.2" height="2.6" rx="0.8" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="0.8"/>'
                f'<rect x="6" y="4.6" width="15.2" height="2.6" rx="0.8" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="0.8"/>'
                f'<rect x="0.6" y="0.6" width="8" height="7.2" rx="1.6" fill="{p.c("steel")}" stroke="{p.c("ink")}" stroke-width="0.9"/>'
                f'<rect x="9.5" y="0.6" width="2.6" height="7.2" rx="0.6" fill="{p.c("brass")}" stroke="{p.c("ink")}" stroke-width="0.8"/>'
                f'<rect x="2" y="8" width="5" height="4.5" rx="1" fill="{p.c("steelShade")}" stroke="{p.c("ink")}" stroke-width="0.8"/>'
                '</g>')
    return indicator("ind_guns", icon, "Gun indicator: cannon icon and a window for the shots left.")


@picture
def ind_shit():
    def icon(p):
        rim = p.lingrad("iconRim", 0, 6, 0, 30, [(0, "shieldLight", 1), (1, "shield", 1)])
        return ('<g id="shield-icon">'
                f'<ellipse cx="24" cy="18" rx="18" ry="12.5" fill="{p.c("shield")}" fill-opacity="0.25" stroke="{rim}" stroke-width="2.5"/>'
                '<g transform="translate(9.5,8.5) scale(0.45)">' + submarine(p, 0, tag="icon-sub", sw=2.4) + "</g>"
                f'<path d="M10,12Q16,7 24,6.5" fill="none" stroke="{p.c("white")}" stroke-width="1.5" stroke-linecap="round"/>'
                f'<path d="{star_d(39, 9, 3, 0.8, 4)}" fill="{p.c("shieldLight")}"/></g>')
    return indicator("ind_shit", icon, "Shield indicator: shield-bubble icon and a window for the seconds left.")


@picture
def radar():
    p = Pic("radar", 110, 100, 12, "Sonar scope; the beam turns 30 degrees per frame. Boss lair at the centre.")
    bez = p.lingrad("bezel", 0, 1, 0, 99, [(0, "steelLight", 1), (0.5, "steel", 1), (1, "steelShade", 1)])
    disc = p.radgrad("scopeGlass", 55, 50, 46, [(0, "#0F3D2C", 1), (1, "scope", 1)])
    p.d('<clipPath id="scope-face"><circle cx="55" cy="50" r="45.5"/></clipPath>')

    def wedge(a0, a1, r=45.5):
        x0, y0 = 55 + r * math.cos(math.radians(a0)), 50 + r * math.sin(math.radians(a0))
        x1, y1 = 55 + r * math.cos(math.radians(a1)), 50 + r * math.sin(math.radians(a1))
        return f"M55,50L{fmt(x0)},{fmt(y0)}A{r},{r} 0 0 1 {fmt(x1)},{fmt(y1)}Z"

    def fr(k):
        a = -90 + 30 * k
        s = (f'<circle id="bezel" cx="55" cy="50" r="48.2" fill="{bez}" stroke="{p.c("ink")}" stroke-width="1.6"/>'
             f'<circle cx="55" cy="50" r="45.5" fill="{disc}" stroke="{p.c("ink")}" stroke-width="1"/>')
        s += '<g clip-path="url(#scope-face)">'
        s += '<g id="trail">'
        for i in range(9):
            s += f'<path d="{wedge(a - 10 * (i + 1), a - 10 * i)}" fill="{p.c("beam")}" opacity="{fmt(0.42 * (1 - i / 9))}"/>'
        s += "</g>"
        s += '<g id="rings">'
        for r in (15, 30, 44):
            s += f'<circle cx="55" cy="50" r="{r}" fill="none" stroke="{p.c("scopeRing")}" stroke-width="1"/>'
        s += (f'<path d="M10,50H100M55,5V95" stroke="{p.c("scopeRing")}" stroke-width="0.8"/>'
              f'<path d="M87,45V55M71,46V54" stroke="{p.c("beam")}" stroke-width="1" opacity="0.45"/></g>')
        x1, y1 = 55 + 45 * math.cos(math.radians(a)), 50 + 45 * math.sin(math.radians(a))
        s += f'<path id="beam" d="M55,50L{fmt(x1)},{fmt(y1)}" stroke="{p.c("beam")}" stroke-width="2" stroke-linecap="round"/>'
        s += "</g>"
        # boss lair glyph
        s += (f'<g id="lair-glyph"><path d="M50,53C50,47 52,45.5 55,45.5C58,45.5 60,47 60,53L58.4,51.6L56.8,53.2L55,51.6L53.2,53.2L51.6,51.6Z" '
              f'fill="{p.c("bossLight")}" stroke="{p.c("beam")}" stroke-width="0.8" stroke-linejoin="round"/>'
              f'<circle cx="53.2" cy="49" r="1" fill="{p.c("eye")}"/><circle cx="56.8" cy="49" r="1" fill="{p.c("eye")}"/></g>')
        s += f'<path id="glass-gleam" d="M22,26Q34,10 52,8" fill="none" stroke="{p.c("white")}" stroke-width="1.5" opacity="0.18" stroke-linecap="round"/>'
        return s
    p.frames_of(fr)
    return p


@picture
def radar_pixel():
    p = Pic("radar_pixel", 2, 2, 1, "Sonar blip of the submarine.")
    p.add(f'<rect id="blip" x="0" y="0" width="2" height="2" fill="{p.c("blip")}" shape-rendering="crispEdges"/>')
    return p


@picture
def propast():
    p = Pic("propast", 100, 600, 1, "Invisible marker; nothing is drawn.")
    p.add('<g id="empty"/>')
    return p


@picture
def cr_pr():
    p = Pic("cr_pr", 4, 600, 1, "Invisible marker; nothing is drawn.")
    p.add('<g id="empty"/>')
    return p
