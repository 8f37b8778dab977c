#!/usr/bin/env python3
"""Authoring-time helper: extract glyph outlines of our lettering face into
glyphs.json so that artgen.py can set captions as plain SVG paths.

Needs python3-fonttools and fonts-comfortaa (Debian). Only re-run it when
a caption uses a character that is not yet in glyphs.json; the build never
runs it.
"""
import json, os, sys
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import DecomposingRecordingPen

FONT = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
CHARS = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
         "0123456789 .,:;!?-=+'\"()/&#%<>")

def main():
    f = TTFont(FONT)
    gs = f.getGlyphSet()
    cmap = f.getBestCmap()
    head = f["head"]; os2 = f["OS/2"]
    out = {"unitsPerEm": head.unitsPerEm,
           "capHeight": getattr(os2, "sCapHeight", 0) or 0,
           "xHeight": getattr(os2, "sxHeight", 0) or 0,
           "glyphs": {}, "kern": {}}
    names = {}
    for ch in CHARS:
        gn = cmap.get(ord(ch))
        if gn is None:
            continue
        names[gn] = ch
        pen = DecomposingRecordingPen(gs)
        gs[gn].draw(pen)
        cmds = []
        for op, pts in pen.value:
            flat = [round(c, 1) for p in pts for c in p]
            cmds.append([op, flat])
        out["glyphs"][ch] = {"adv": gs[gn].width, "path": cmds}
    # simple pair kerning from GPOS PairPos format 1 (if any)
    try:
        gpos = f["GPOS"].table
        for lookup in gpos.LookupList.Lookup:
            if lookup.LookupType != 2:
                continue
            for st in lookup.SubTable:
                if st.Format != 1:
                    continue
                cov = st.Coverage.glyphs
                for i, ps in enumerate(st.PairSet):
                    a = names.get(cov[i])
                    if a is None:
                        continue
                    for rec in ps.PairValueRecord:
                        b = names.get(rec.SecondGlyph)
                        v = getattr(rec.Value1, "XAdvance", 0) if rec.Value1 else 0
                        if b is not None and v:
                            out["kern"][a + b] = v
    except Exception as e:
        print("no kerning:", e, file=sys.stderr)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "glyphs.json"), "w") as fp:
        json.dump(out, fp, separators=(",", ":"))
    print(len(out["glyphs"]), "glyphs,", len(out["kern"]), "kern pairs, upem", out["unitsPerEm"], "cap", out["capHeight"])

if __name__ == "__main__":
    main()
