#!/usr/bin/env python3
"""The application icon of Kelpmoor Raid: the player's submarine on a round
porthole of sea with a brass rim, the same art as the game's own pictures.

Python 3 standard library only:  python3 tools/artgen/icon_art.py
Writes assets/icons/kelpmoor-raid.svg (drawn on a 64-unit grid), the source
of the scalable icon and of 32 pixels up, and kelpmoor-raid-small.svg for 16
pixels; the build renders the PNGs with rsvg-convert.
The written SVG is committed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from svglib import Pic, fmt  # noqa: E402
from game_art import submarine, bubble  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "icons"))
NAME = "kelpmoor-raid"


def icon():
    p = Pic(NAME, 64, 64, 1, "Application icon: the yellow submarine in a brass porthole of sea.")
    sea = p.lingrad("icon-sea", 0, 4, 0, 60, [(0, "surface", None), (0.35, "upper", None),
                                              (0.75, "mid", None), (1, "deep", None)])
    # Porthole: ink line, brass rim, then the sea inside.
    p.add(f'<circle id="rim-ink" cx="32" cy="32" r="31" fill="{p.c("ink")}"/>')
    p.add(f'<circle id="rim" cx="32" cy="32" r="30" fill="{p.c("uiBrass")}"/>')
    p.add(f'<path id="rim-light" d="M6,26A26.5,26.5 0 0 1 58,26A30,30 0 0 0 6,26Z" fill="{p.c("paleBrass")}"/>')
    p.add(f'<circle id="rim-inner-ink" cx="32" cy="32" r="26.5" fill="{p.c("ink")}"/>')
    window = p.clip("icon-window", '<circle cx="32" cy="32" r="25.5"/>')
    inner = [f'<rect x="0" y="0" width="64" height="64" fill="{sea}"/>']
    # Light from the surface, sand below.
    for x0, w in ((14, 5), (27, 4), (40, 6)):
        inner.append(f'<path d="M{x0},4L{x0 + w},4L{x0 + w - 6},60L{x0 - 6},60Z" fill="{p.c("surface")}" opacity="0.22"/>')
    inner.append(f'<path id="sand" d="M4,50Q18,46 32,49T60,48V64H4Z" fill="{p.c("sand")}"/>')
    inner.append(f'<path id="sand-shade" d="M4,55Q20,52 34,55T60,54V64H4Z" fill="{p.c("sandShade")}"/>')
    inner.append(bubble(p, 49, 18, 2.6))
    inner.append(bubble(p, 54, 26, 1.7))
    inner.append(bubble(p, 46, 11, 1.4))
    # The submarine (64x38 in its own frame), a little larger than half the icon.
    inner.append(f'<g transform="translate({fmt(6.5)},{fmt(19.5)}) scale({fmt(0.8)})">{submarine(p, phase=30.0, tag="sub")}</g>')
    p.add(f'<g id="window" clip-path="{window}">' + "".join(inner) + "</g>")
    return p


def small_icon():
    """The same picture for 16 pixels, drawn on a 16-unit grid with whole-pixel
    edges: at that size the detailed drawing turns to mush."""
    p = Pic(NAME + "-small", 16, 16, 1, "Application icon at 16 pixels: the submarine in a porthole.")
    p.add(f'<circle id="rim" cx="8" cy="8" r="7.75" fill="{p.c("uiBrass")}" stroke="{p.c("ink")}" stroke-width="0.5"/>')
    window = p.clip("icon-window", '<circle cx="8" cy="8" r="6"/>')
    sea = p.lingrad("icon-sea", 0, 2, 0, 14, [(0, "upper", None), (1, "deep", None)])
    inner = [f'<rect x="0" y="0" width="16" height="16" fill="{sea}"/>',
             f'<rect x="0" y="12" width="16" height="4" fill="{p.c("sand")}"/>',
             # hull, tower, porthole and propeller, each on whole pixels
             f'<rect x="3" y="7" width="10" height="4" rx="2" fill="{p.c("hull")}" stroke="{p.c("ink")}" stroke-width="0.6"/>',
             f'<rect x="6" y="5" width="3" height="2.3" fill="{p.c("hull")}" stroke="{p.c("ink")}" stroke-width="0.6"/>',
             f'<rect x="4" y="8" width="8" height="1" fill="{p.c("hullLight")}"/>',
             f'<circle cx="9.5" cy="9" r="1" fill="{p.c("glass")}"/>',
             f'<rect x="2" y="7.5" width="1" height="3" fill="{p.c("brass")}"/>']
    p.add(f'<circle cx="8" cy="8" r="6.25" fill="{p.c("ink")}"/>')
    p.add(f'<g id="window" clip-path="{window}">' + "".join(inner) + "</g>")
    return p


def main():
    print(icon().save(ROOT, "."))
    print(small_icon().save(ROOT, "."))


if __name__ == "__main__":
    main()
