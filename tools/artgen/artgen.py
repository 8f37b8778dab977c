#!/usr/bin/env python3
"""Write every Kelpmoor Raid picture as SVG plus assets/graphics/manifest.json.

Python 3 standard library only:  python3 tools/artgen/artgen.py [only-name ...]
The SVG files it writes are committed; the build renders them with rsvg-convert.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from check_manifest import PICTURES, MENU, MAIN, BOTH  # noqa: E402
import game_art  # noqa: E402

MODULES = [game_art]
for _m in ("game_art2", "menu_art"):
    try:
        MODULES.append(__import__(_m))
    except ImportError:
        pass

ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "graphics"))


def folder(libs):
    if tuple(libs) == BOTH:
        return "shared"
    return "menu" if libs == (MENU,) else "game"


def main(argv):
    only = set(argv[1:])
    makers = {}
    for m in MODULES:
        makers.update(m.PICS)
    manifest = {"libraries": {MENU: [], MAIN: []}}
    missing = []
    for name, w, h, frames, libs in PICTURES:
        sub = folder(libs)
        rel = f"{sub}/{name}.svg"
        fn = makers.get(name.replace(" ", "_"))
        if fn is None:
            missing.append(name)
        elif not only or name in only:
            pic = fn()
            assert (pic.w, pic.h, pic.frames) == (w, h, frames), (name, pic.w, pic.h, pic.frames)
            assert pic.name == name, (pic.name, name)
            pic.save(ROOT, sub)
        for lib in libs:
            manifest["libraries"][lib].append(
                {"name": name, "svg": rel, "frameWidth": w, "frameHeight": h, "frames": frames})
    if not only:
        with open(os.path.join(ROOT, "manifest.json"), "w", encoding="utf-8") as fp:
            json.dump(manifest, fp, indent=1)
            fp.write("\n")
    if missing:
        print("not drawn yet:", ", ".join(missing))


if __name__ == "__main__":
    main(sys.argv)
