#!/usr/bin/env python3
"""The pictures of the high-score web page: a wide banner, the same sea as
the main menu's window (surface light, kelp, sand, the yellow submarine) with
the KELPMOOR RAID wordmark, framed in brass like the game's panels.

Python 3 standard library only:  python3 tools/artgen/web_art.py
Writes assets/web/header.svg (960x200); the build renders it at 1x and 2x
with rsvg-convert into the service's static folder, beside a favicon made
from the application icon. The written SVG is committed.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from svglib import Pic, fmt, rrect, smooth_open, star_d  # noqa: E402
from game_art import submarine, bubble  # noqa: E402
from menu_art import wordmark, fit_cap, kelp_plant, small_fish, rock_blob, shafts, bubbles  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "web"))
W, H = 960, 200


def header():
    p = Pic("header", W, H, 1, "Banner of the high-score page: the submarine in a kelp sea beside the wordmark, in a brass frame.")
    window = p.clip("banner-window", f'<path d="{rrect(3, 3, W - 6, H - 6, 7)}"/>')
    sea = p.lingrad("banner-sea", 0, 0, 0, H, [(0, "surface", 1), (0.28, "upper", 1), (0.6, "mid", 1), (1, "deep", 1)])
    s = [f'<rect x="0" y="0" width="{W}" height="{H}" fill="{sea}"/>']
    s.append(shafts(p, [(90, 60, 110), (330, 44, 90), (560, 70, 120), (800, 50, 100)], H, 0.14, gid="banner-shafts",
                    fade_in=False))
    # Distant rocks and kelp, low contrast, so the wordmark stands in front.
    s.append(f'<path id="far-rocks" d="M0,170Q50,138 110,156Q170,126 240,160Q320,140 380,164Q470,132 560,160'
             f'Q640,140 700,158Q790,128 860,156Q920,140 960,150V200H0Z" fill="{p.c("farSil")}" opacity="0.7"/>')
    for i, x in enumerate((40, 205, 300, 520, 610, 760, 905)):
        pts = [(x + 4 * math.sin(j + i), 176 - 17 * j) for j in range(5)]
        s.append(f'<path d="{smooth_open(pts)}" fill="none" stroke="{p.c("farSil")}" stroke-width="5" '
                 f'stroke-linecap="round" opacity="0.8"/>')
    # Sand, rocks and a starfish.
    s.append(f'<path id="sand" d="M0,178Q120,170 250,176T520,174T760,176T960,173V200H0Z" fill="{p.c("sand")}" '
             f'stroke="{p.c("ink")}" stroke-width="2"/>')
    s.append(f'<path d="M0,190Q160,184 330,191T700,188T960,187V200H0Z" fill="{p.c("sandShade")}" opacity="0.55"/>')
    s.append(rock_blob(p, "rock-left", [(118, 186), (126, 164), (150, 156), (176, 164), (186, 188)]))
    s.append(rock_blob(p, "rock-right", [(596, 188), (606, 170), (630, 163), (652, 170), (660, 189)]))
    s.append(f'<path id="starfish" d="{star_d(470, 186, 8, 3.3, 5, 12)}" fill="{p.c("coral")}" stroke="{p.c("ink")}" '
             f'stroke-width="1.6" stroke-linejoin="round"/>')
    # Kelp at both ends; the right one stands behind the submarine.
    s.append(kelp_plant(p, 36, 192, 170, 0.4, "kelp-left", 7, 1, 0.8))
    s.append(kelp_plant(p, 92, 194, 96, 1.6, "kelp-left-small", 4, -1, 0.65))
    s.append(kelp_plant(p, 905, 194, 180, 2.2, "kelp-right", 7, -1, 0.85))
    s.append(kelp_plant(p, 672, 194, 84, 0.8, "kelp-mid", 3, 1, 0.6))
    # A school of small fish swimming away from the submarine.
    for i, (x, y, sc) in enumerate(((622, 30, 0.95), (650, 46, 0.8), (640, 18, 0.7), (598, 50, 0.75))):
        s.append(small_fish(p, x, y, sc, f"fish{i + 1}"))
    # The submarine, facing right and a little nose-up, with its wake.
    s.append('<g id="banner-submarine" transform="translate(700,38) scale(2.55) rotate(-5,32,19)">'
             + submarine(p, 20, sw=1.0, tag="banner-sub") + "</g>")
    s.append(bubbles(p, [(692, 112, 4.5), (678, 96, 3), (686, 80, 5.5), (670, 66, 2.6), (680, 50, 3.8), (666, 36, 2.2)],
                     "wake", 0.95))
    # The wordmark, as on the splash and the menu.
    cap = fit_cap("KELPMOOR RAID", 520, 70, 0.9)
    ws, _ = wordmark(p, 395, 92 + cap / 2, cap, 0.9, "banner-wordmark")
    s.append(ws)
    rnd = random.Random(7)
    spots = [(rnd.uniform(160, 640), rnd.uniform(14, 40), rnd.uniform(1.4, 3.0)) for _ in range(5)]
    s.append(bubbles(p, spots, "drift", 0.7))
    p.add(f'<g id="scene" clip-path="{window}">' + "".join(s) + "</g>")
    # Brass frame: 1-px ink line, 2-px brass rim, an ink line inside.
    p.add(f'<path id="frame-ink" d="{rrect(0.5, 0.5, W - 1, H - 1, 10)}" fill="none" stroke="{p.c("ink")}" stroke-width="1"/>'
          f'<path id="frame-brass" d="{rrect(2, 2, W - 4, H - 4, 8.5)}" fill="none" stroke="{p.c("uiBrass")}" stroke-width="2"/>'
          f'<path id="frame-inner" d="{rrect(3.5, 3.5, W - 7, H - 7, 7)}" fill="none" stroke="{p.c("ink")}" stroke-width="1" opacity="0.7"/>')
    return p


def main():
    print(header().save(ROOT, "."))


if __name__ == "__main__":
    main()
