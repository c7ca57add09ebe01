#!/usr/bin/python3
"""Writes zero_width_glyph.ttf: a TrueType face whose "A" is a contour with
no width lying on a pixel edge, which FreeType renders as a bitmap with rows,
no columns and no buffer; "B" is a plain box. Needs python3-fonttools."""
import pathlib
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def edge():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 700))
    pen.lineTo((0, 350))
    pen.closePath()
    return pen.glyph()


names = [".notdef", "A", "B"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: "A", 0x42: "B"})
fb.setupGlyf({".notdef": box(0, 0, 500, 700), "A": edge(), "B": box(100, 0, 400, 700)})
fb.setupHorizontalMetrics({n: (600, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Edge", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(str(pathlib.Path(__file__).with_name("zero_width_glyph.ttf")))
