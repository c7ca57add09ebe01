#!/usr/bin/env python3
"""Writes colors.pi and colors.out: the Color family on 0xAARRGGBB colours,
each row computed here from the family's integer rules."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import f32, row_raw, write  # noqa: E402


def s32(n):
    n &= 0xFFFFFFFF
    return n - 2 ** 32 if n >= 2 ** 31 else n


def argb(a, r, g, b):
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF)


def channel(c, shift):
    return (c >> shift) & 0xFF


def shade(c, amount, brighten):
    out = c & 0xFF000000
    for shift in (16, 8, 0):
        ch = channel(c, shift)
        step = ((ch * (amount & 0xFFFFFFFF)) & 0xFFFFFFFF) // 255 & 0xFF
        out |= (min(255, ch + step) if brighten else max(0, ch - step)) << shift
    return out


def blend(c1, c2, t):
    out = 0
    t = f32(t)
    for shift in (24, 16, 8, 0):
        a, b = channel(c1, shift), channel(c2, shift)
        x = f32(a + f32(f32(b - a) * t))
        out |= (int(x) & 0xFF) << shift
    return out


def distance(c1, c2, alpha):
    shifts = (24, 16, 8, 0) if alpha else (16, 8, 0)
    return sum((channel(c1, s) - channel(c2, s)) ** 2 for s in shifts)


def palette_index(c, palette):
    best, index = 2 ** 32 - 1, 0
    for i, p in enumerate(palette):
        d = distance(c, p, False)
        if d < best:
            best, index = d, i
    return index


def lit(c):
    """A colour as the script writes it: ARGB(a, r, g, b)."""
    return "ARGB(%d, %d, %d, %d)" % (channel(c, 24), channel(c, 16), channel(c, 8), channel(c, 0))


def hexed(c):
    return "%X" % (c & 0xFFFFFFFF)


def rows():
    out = []
    samples = [argb(18, 52, 86, 120), argb(128, 0, 0, 0), argb(255, 255, 255, 255), argb(0, 1, 2, 3)]
    for c in samples:
        for name, shift in (("A", 24), ("R", 16), ("G", 8), ("B", 0)):
            expr = "Color_Get%s(%s)" % (name, lit(c))
            out.append(row_raw(expr, expr, str(channel(c, shift))))
    for c, name, value in [(argb(0, 255, 255, 255), "A", 511), (argb(255, 255, 255, 255), "B", 0),
                           (argb(1, 2, 3, 4), "R", -1), (argb(1, 2, 3, 4), "G", 0x1234), (argb(9, 9, 9, 9), "A", 200)]:
        shift = {"A": 24, "R": 16, "G": 8, "B": 0}[name]
        result = (c & ~(0xFF << shift) & 0xFFFFFFFF) | (value & 0xFF) << shift
        expr = "Color_Set%s(%s, %d)" % (name, lit(c), value)
        out.append(row_raw(expr, "hex(%s)" % expr, hexed(result)))
    for c, amount in [(argb(255, 128, 128, 128), 255), (argb(128, 16, 32, 48), 128), (argb(7, 200, 100, 0), 510),
                      (argb(1, 10, 20, 30), 0), (argb(0, 255, 1, 100), -1), (argb(50, 60, 70, 80), 100000000)]:
        for brighten, name in ((True, "Color_Bright"), (False, "Color_Dark")):
            expr = "%s(%s, %d)" % (name, lit(c), amount)
            out.append(row_raw(expr, "hex(%s)" % expr, hexed(shade(c, amount, brighten))))
    for c1, c2, t in [(argb(0, 0, 0, 0), argb(255, 255, 255, 255), 0.5), (argb(10, 20, 30, 40), argb(10, 20, 30, 40), 0.3),
                      (argb(1, 2, 3, 4), argb(200, 100, 50, 25), 0), (argb(1, 2, 3, 4), argb(200, 100, 50, 25), 1),
                      (argb(0, 100, 0, 0), argb(0, 200, 0, 0), 2), (argb(0, 100, 0, 0), argb(0, 200, 0, 0), -1.5),
                      (argb(255, 0, 128, 64), argb(0, 255, 64, 128), 0.25)]:
        expr = "Color_Slerp(%s, %s, %s)" % (lit(c1), lit(c2), t)
        out.append(row_raw(expr, "hex(%s)" % expr, hexed(blend(c1, c2, t))))
    for c1, c2 in [(argb(255, 0, 0, 0), argb(0, 0, 0, 0)), (argb(255, 255, 255, 255), argb(0, 0, 0, 0)),
                   (argb(9, 10, 20, 30), argb(1, 13, 16, 30))]:
        for name, alpha in (("Color_Distance", False), ("Color_DistanceAlpha", True)):
            expr = "%s(%s, %s)" % (name, lit(c1), lit(c2))
            out.append(row_raw(expr, expr, str(distance(c1, c2, alpha))))
    palettes = [
        (argb(0, 255, 0, 0), [argb(0, 0, 0, 255), argb(0, 255, 0, 0), argb(255, 255, 0, 0)]),
        (argb(0, 255, 0, 0), []),
        (argb(0, 100, 100, 100), [argb(0, 0, 0, 0), argb(0, 90, 90, 90), argb(0, 110, 110, 110), argb(0, 255, 255, 255)]),
        (argb(0, 10, 10, 10), [argb(0, 0, 0, 0), argb(0, 20, 20, 20)]),
        (argb(0, 200, 0, 0), [argb(0, 0, 0, 0), argb(0, 0, 0, 0), argb(0, 180, 0, 0), argb(0, 180, 0, 0)]),
    ]
    for c, palette in palettes:
        expr = "Color_FindPaletteIndex(%s, [%s])" % (lit(c), ", ".join(lit(p) for p in palette))
        out.append(row_raw(expr, expr, str(palette_index(c, palette))))
    out.append(row_raw("Color_FindPaletteIndex of a number", "Color_FindPaletteIndex(%s, 5)" % lit(argb(0, 1, 2, 3)), "0"))
    out.append(row_raw("text and list colours", 'Color_GetR("16711680") + Color_GetG([1])', "255"))
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "colors", """
The Color family: channels read and replaced (only the low 8 bits used),
brightened and darkened, blended, compared with and without alpha, and matched
against a palette where an earlier entry wins ties.""", rows())
