#!/usr/bin/env python3
"""Check assets/graphics/manifest.json against the game's picture table.

Verifies that every picture the game loads is listed in the right library
with its frame size and frame count, that no unknown picture is listed, and
that every SVG exists with root width/height (and viewBox) equal to
(frameWidth * frames) x frameHeight.

Usage: check_manifest.py [path/to/assets/graphics]
Exits 0 when everything matches, 1 otherwise. Python 3 standard library only.
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

MENU = "GraphicsMenu"
MAIN = "GraphicsMain"
BOTH = (MENU, MAIN)

# name, frameWidth, frameHeight, frames, libraries
PICTURES = [
    # ---- menu library
    ("mySplash_fon", 800, 600, 1, (MENU,)),
    ("mySplash", 500, 100, 1, (MENU,)),
    ("menu", 800, 600, 1, (MENU,)),
    ("Start Game_n", 257, 55, 1, (MENU,)),
    ("Options_n", 257, 55, 1, (MENU,)),
    ("High Score_n", 257, 55, 1, (MENU,)),
    ("Help_n", 257, 55, 1, (MENU,)),
    ("Visit Web Site_n", 257, 55, 1, (MENU,)),
    ("Exit_n", 257, 55, 1, (MENU,)),
    ("Start Game_d", 257, 55, 1, (MENU,)),
    ("Options_d", 257, 55, 1, (MENU,)),
    ("High Score_d", 257, 55, 1, (MENU,)),
    ("Help_d", 257, 55, 1, (MENU,)),
    ("Visit Web Site_d", 257, 55, 1, (MENU,)),
    ("Exit_d", 257, 55, 1, (MENU,)),
    ("qzt_inactiv", 74, 58, 1, (MENU,)),
    ("qzt_active", 72, 57, 1, (MENU,)),
    ("menuPodmenu", 475, 452, 1, (MENU,)),
    ("Help_prev", 137, 32, 1, (MENU,)),
    ("Help_back_n", 138, 32, 1, (MENU,)),
    ("Help_next", 137, 32, 1, (MENU,)),
    ("Help_Up", 137, 32, 1, (MENU,)),
    ("Help_Back_p", 137, 32, 1, (MENU,)),
    ("Help_Down", 137, 32, 1, (MENU,)),
    ("Options_Country", 204, 33, 1, (MENU,)),
    ("Options_Back_n", 137, 32, 1, (MENU,)),
    ("HighScore_head", 426, 28, 1, (MENU,)),
    ("HighScore_Table_row", 426, 29, 1, (MENU,)),
    ("HighScore_Clear_n", 137, 32, 1, (MENU,)),
    ("HighScore_Back_n", 137, 32, 1, (MENU,)),
    ("HighScore_View_n", 137, 32, 1, (MENU,)),
    ("HighScore_Clear_d", 137, 32, 1, (MENU,)),
    ("HighScore_Back_d", 137, 32, 1, (MENU,)),
    ("HighScore_View_d", 137, 32, 1, (MENU,)),
    ("Exit_Main", 390, 230, 1, BOTH),
    ("Exit_Main_Word", 330, 100, 1, BOTH),
    ("HighScore_Clear_Word", 390, 120, 1, (MENU,)),
    ("Exit_Main_Yes_d", 147, 57, 1, BOTH),
    ("Exit_Main_No_d", 147, 57, 1, BOTH),
    ("gameOver", 800, 600, 1, (MENU,)),
    ("Enter_Name", 440, 300, 1, (MENU,)),
    ("Enter_Name_Send", 64, 64, 1, (MENU,)),
    ("palka", 12, 5, 1, (MENU,)),
    # ---- game library
    ("background2", 800, 600, 1, (MAIN,)),
    ("back", 800, 600, 1, (MAIN,)),
    ("All_car", 64, 38, 4, (MAIN,)),
    ("GunsOnSubmarine", 22, 8, 1, (MAIN,)),
    ("shitOnSubmarine", 68, 48, 1, (MAIN,)),
    ("bulet", 16, 4, 2, (MAIN,)),
    ("boom", 48, 48, 8, (MAIN,)),
    ("live", 32, 32, 8, (MAIN,)),
    ("guns", 32, 32, 8, (MAIN,)),
    ("shit", 32, 32, 8, (MAIN,)),
    ("bonus", 32, 32, 8, (MAIN,)),
    ("panel", 800, 64, 1, (MAIN,)),
    ("helthLine", 100, 20, 1, (MAIN,)),
    ("BossHelthLine", 100, 10, 1, (MAIN,)),
    ("ind_guns", 75, 36, 1, (MAIN,)),
    ("ind_shit", 75, 36, 1, (MAIN,)),
    ("radar", 110, 100, 12, (MAIN,)),
    ("radar_pixel", 2, 2, 1, (MAIN,)),
    ("easyFish", 28, 16, 4, (MAIN,)),
    ("easyFish_s", 28, 16, 4, (MAIN,)),
    ("pilaFish", 56, 18, 1, (MAIN,)),
    ("pilaFish_s", 56, 18, 1, (MAIN,)),
    ("Konek", 24, 40, 4, (MAIN,)),
    ("konekFish_s", 24, 40, 4, (MAIN,)),
    ("skat", 60, 32, 8, (MAIN,)),
    ("skatFish_s", 60, 32, 8, (MAIN,)),
    ("shark", 96, 34, 4, (MAIN,)),
    ("sharkFish_s", 96, 34, 4, (MAIN,)),
    ("molniaSkata", 40, 12, 1, (MAIN,)),
    ("rock1", 60, 40, 1, (MAIN,)),
    ("rock2", 80, 44, 1, (MAIN,)),
    ("rock3", 44, 36, 1, (MAIN,)),
    ("rock4", 96, 48, 1, (MAIN,)),
    ("vodorosl", 60, 105, 8, (MAIN,)),
    ("mina", 30, 30, 4, (MAIN,)),
    ("BigRock", 96, 110, 1, (MAIN,)),
    ("Crab", 40, 30, 4, (MAIN,)),
    ("Ulitka", 36, 28, 6, (MAIN,)),
    ("Krug", 72, 72, 1, (MAIN,)),
    ("propast", 100, 600, 1, (MAIN,)),
    ("cr_pr", 4, 600, 1, (MAIN,)),
    ("boss", 160, 112, 8, (MAIN,)),
]

EXPECTED_COUNT = {MENU: 43, MAIN: 46}


def _num(v):
    m = re.fullmatch(r"\s*([0-9.]+)\s*(px)?\s*", v or "")
    return float(m.group(1)) if m else None


def check(root):
    errors = []
    mpath = os.path.join(root, "manifest.json")
    try:
        with open(mpath, encoding="utf-8") as fp:
            manifest = json.load(fp)
    except (OSError, ValueError) as e:
        return [f"cannot read {mpath}: {e}"]
    libs = manifest.get("libraries")
    if not isinstance(libs, dict):
        return ["manifest has no 'libraries' object"]

    for lib in (MENU, MAIN):
        entries = libs.get(lib)
        if not isinstance(entries, list):
            errors.append(f"library {lib} missing from manifest")
            continue
        expected = {n.lower(): (n, w, h, f) for n, w, h, f, l in PICTURES if lib in l}
        seen = set()
        for e in entries:
            name = e.get("name", "")
            key = name.lower()
            if key in seen:
                errors.append(f"{lib}: duplicate entry '{name}'")
            seen.add(key)
            if key not in expected:
                errors.append(f"{lib}: unexpected picture '{name}'")
                continue
            n, w, h, f = expected[key]
            if name != n:
                errors.append(f"{lib}: '{name}' should be spelled '{n}'")
            for field, want in (("frameWidth", w), ("frameHeight", h), ("frames", f)):
                if e.get(field) != want:
                    errors.append(f"{lib}: '{n}' {field} is {e.get(field)!r}, expected {want}")
            svg = e.get("svg")
            if not isinstance(svg, str):
                errors.append(f"{lib}: '{n}' has no svg path")
                continue
            if os.path.basename(svg) != n + ".svg":
                errors.append(f"{lib}: '{n}' svg file should be named '{n}.svg', not '{svg}'")
            errors.extend(check_svg(os.path.join(root, svg), f"{lib}: '{n}'", w * f, h))
        for key, (n, *_r) in expected.items():
            if key not in seen:
                errors.append(f"{lib}: picture '{n}' missing")
        if len(entries) != EXPECTED_COUNT[lib]:
            errors.append(f"{lib}: {len(entries)} entries, expected {EXPECTED_COUNT[lib]}")
    for lib in libs:
        if lib not in (MENU, MAIN):
            errors.append(f"unknown library '{lib}'")
    return errors


def check_svg(path, label, W, H):
    if not os.path.isfile(path):
        return [f"{label}: file {path} not found"]
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return [f"{label}: {path} is not well-formed XML: {e}"]
    errs = []
    if not root.tag.endswith("svg"):
        errs.append(f"{label}: root element is not <svg>")
    w, h = _num(root.get("width")), _num(root.get("height"))
    if w != W or h != H:
        errs.append(f"{label}: size is {root.get('width')}x{root.get('height')}, expected {W}x{H}")
    vb = root.get("viewBox")
    if vb is not None:
        try:
            vals = [float(v) for v in vb.replace(",", " ").split()]
        except ValueError:
            vals = []
        if vals != [0, 0, W, H]:
            errs.append(f"{label}: viewBox is '{vb}', expected '0 0 {W} {H}'")
    return errs


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "assets", "graphics")
    errors = check(os.path.normpath(root))
    for e in errors:
        print("error:", e, file=sys.stderr)
    if errors:
        print(f"manifest check failed: {len(errors)} problem(s)", file=sys.stderr)
        return 1
    print(f"manifest ok: {len(PICTURES)} pictures")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
