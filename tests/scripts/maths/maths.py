#!/usr/bin/env python3
"""Writes maths.pi and maths.out: the maths, conversion and colour natives.
Standard functions come from python's math (double, then rounded to float),
HSV colours from colorsys (checked against the float computation below),
random numbers from the generator state x * 214013 + 2531011."""
import colorsys
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import exact, f32, ftext, plain_list, row_f, row_raw, write  # noqa: E402

PI_F = f32(3.1415927)
FLT_MAX = f32(3.4028234663852886e38)


def lib(fn, x):
    try:
        return fn(f32(x))
    except (ValueError, OverflowError):
        return None


def std(name, x):
    fn = {"exp": math.exp, "log": math.log, "log10": math.log10, "cos": math.cos, "sin": math.sin,
          "acos": math.acos, "asin": math.asin, "tan": math.tan, "atan": math.atan, "ceil": math.ceil,
          "floor": math.floor, "sqrt": math.sqrt}[name]
    x = f32(x)
    if name in ("log", "log10") and x == 0:
        return -math.inf
    if name == "exp" and x > 709:
        return math.inf
    r = lib(fn, x)
    return math.nan if r is None else float(r)


class Random:
    def __init__(self):
        self.state = 1

    def seed(self, s):
        self.state = s & 0xFFFFFFFF

    def draw(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def rand(self, a, b):
        n = ((b - a + 1) + 2 ** 31) % 2 ** 32 - 2 ** 31
        if n <= 0:
            return a
        return a + self.draw() % n

    def frand(self, a, b):
        d = f32(self.draw() / 32767.0)
        return f32(f32(f32(b - a) * d) + a)


def round_int(x):
    x = f32(x)
    y = f32(x + 0.5) if x >= 0 else f32(x - 0.5)
    if math.isnan(y) or not (-2147483649.0 < y < 2147483648.0):
        return -2147483648
    return int(y)


def hsv_colour(h, s, v):
    """The float computation of the HSV colour, alpha 255."""
    h, s, v = f32(h), f32(s), f32(v)

    def byte(c):
        return int(f32(f32(c * 255.0) + 0.5)) & 0xFF

    if s == 0:
        r = g = b = v
    else:
        a = f32(f32(h * 360.0) / 60.0)
        sector = int(a)
        f = f32(a - sector)
        p = f32(f32(1.0 - s) * v)
        q = f32(f32(1.0 - f32(f * s)) * v)
        t = f32(f32(1.0 - f32(f32(1.0 - f) * s)) * v)
        r, g, b = {0: (v, t, p), 1: (q, v, p), 2: (p, v, t), 3: (p, q, v), 4: (t, p, v)}.get(sector, (v, p, q))
    colour = 0xFF000000 | byte(r) << 16 | byte(g) << 8 | byte(b)
    if h < 1:  # colorsys wraps h = 1 to red; below it the two agree
        cr, cg, cb = colorsys.hsv_to_rgb(h, s, v)
        assert (byte(r), byte(g), byte(b)) == tuple(int(c * 255 + 0.5) for c in (cr, cg, cb)), (h, s, v)
    return colour


def rgb_hsv(r, g, b):
    r, g, b = r & 0xFF, g & 0xFF, b & 0xFF
    hi, lo = max(r, g, b), min(r, g, b)
    value = f32(hi / 255.0)
    sat = f32((hi - lo) / hi) if hi else 0.0
    k = f32(60.0 / (hi - lo)) if hi != lo else 0.0
    if hi == r:
        hue = f32((g - b) * k)
        if g < b:
            hue = f32(hue + 360.0)
    elif hi == g:
        hue = f32(f32((b - r) * k) + 120.0)
    else:
        hue = f32(f32((r - g) * k) + 240.0)
    out = (f32(hue / 360.0), sat, value)
    ch, cs, cv = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    assert all(abs(p - q) < 1e-6 for p, q in zip(out, (ch, cs, cv))), (r, g, b)
    return out


def hex32(n):
    return "%X" % (n & 0xFFFFFFFF)


def s32(n):
    n &= 0xFFFFFFFF
    return n - 2 ** 32 if n >= 2 ** 31 else n


def text_number(text, base):
    value = 0
    for i, ch in enumerate(reversed(text)):
        try:
            d = int(ch, 36)
        except ValueError:
            return 0
        if d >= base:
            return 0
        value += d * base ** i
    return s32(value)


def rows():
    out = []
    # Degrees and radians with the float pi 3.1415927.
    for x in [180, 90, -45, 1]:
        out.append(row_f("DegToRad(%s)" % x, "DegToRad(%s)" % x, f32(f32(f32(x) * PI_F) / 180.0)))
    for x in ["3.1415927", "1", "-0.5"]:
        out.append(row_f("RadToDeg(%s)" % x, "RadToDeg(%s)" % x, f32(f32(f32(float(x)) * 180.0) / PI_F)))
    # The standard functions on floats; domain errors give NaN and infinities.
    for name, args in [("exp", ["1", "-2.5", "100", "1000"]), ("log", ["10", "0", "-1", "0.5"]),
                       ("log10", ["1000", "2", "0"]), ("sqrt", ["2", "-1", "0", "1e-30"]),
                       ("cos", ["0", "1", "1.5707964", "1e10"]), ("sin", ["1", "3.1415927", "-0.5"]),
                       ("acos", ["0.5", "2", "-1"]), ("asin", ["1", "-2", "0.25"]),
                       ("tan", ["1", "1.5707964"]), ("atan", ["1", "-1e10"]),
                       ("ceil", ["1.2", "-1.2", "5"]), ("floor", ["-1.2", "2.7"])]:
        for a in args:
            expr = "%s(%s)" % (name, a)
            out.append(row_f(expr, expr, f32(std(name, float(a)))))
    for y, x in [("1", "-1"), ("0", "-1"), ("-1", "0"), ("0.5", "2")]:
        expr = "atan2(%s, %s)" % (y, x)
        out.append(row_f(expr, expr, f32(math.atan2(f32(float(y)), f32(float(x))))))
    for x, y in [("2", "10"), ("2", "0.5"), ("-8", "0.33333334"), ("0", "-1"), ("10", "40")]:
        fx, fy = f32(float(x)), f32(float(y))
        if fx == 0 and fy < 0:
            v = math.inf
        elif fx < 0 and fy != int(fy):
            v = math.nan
        else:
            try:
                v = math.pow(fx, fy)
            except OverflowError:
                v = math.inf
        out.append(row_f("pow(%s, %s)" % (x, y), "pow(%s, %s)" % (x, y), f32(v)))
    for x, v in [("-3.5", -1.0), ("0", 0.0), ("2", 1.0), ("sqrt(-1)", 0.0)]:
        out.append(row_f("sign(%s)" % x, "sign(%s)" % x, v))
    out.append(row_f("abs(-2.5)", "abs(-2.5)", 2.5))
    out.append(row_f("abs(log(0))", "abs(log(0))", math.inf))
    out.append(row_f("abs(AngleZBetweenLines(1, 0, 0, 1, 0, 0))", "abs(AngleZBetweenLines(1, 0, 0, 1, 0, 0))", 0.0))
    out.append(row_f("abs(sqrt(-1))", "abs(sqrt(-1))", math.nan))
    # round: truncation of x + 0.5 (x - 0.5 below 0) in float.
    for x in ["2.5", "-2.5", "-0.4", "0.49999997", "1.5", "-7.5", "3e9", "sqrt(-1)"]:
        val = math.nan if x == "sqrt(-1)" else float(x)
        out.append(row_raw("round(%s)" % x, "round(%s)" % x, str(round_int(val))))
    # clamp keeps the first argument's kind: integers clamp as ints, the rest in float.
    for expr, text in [("clamp(15, 0, 10)", "10"), ("clamp(-3, 0, 10)", "0"), ("clamp(4, 0, 10)", "4"),
                       ("clamp(3, 5, 1)", "5"), ("clamp(15.5, 0, 10)", ftext(10.0)),
                       ("clamp(5000000000L, 0, 10)", ftext(10.0)), ('clamp("7", 0, 5)', ftext(5.0)),
                       ("clamp(3.0, 5.0, 1.0)", ftext(5.0)), ("clamp(0.25, 0, 1)", ftext(0.25)),
                       ("clamp(true, 2, 3)", ftext(2.0)), ("clamp(byte(200), 0, 100)", "0"),
                       ("clamp(ulong(7), 0, 5)", "5")]:
        out.append(row_raw(expr, expr, text))
    for a, b, t in [(2, 4, 0.25), (0, 10, 1.5), (5, -5, 0.5)]:
        expr = "slerp(%s, %s, %s)" % (a, b, t)
        out.append(row_f(expr, expr, f32(f32(f32(b - a) * f32(t)) + a)))
    for a, b, t in [(0, 1.5707964, 0.5), (0.1, 6.2, 0.5), (1, 2, 0), (1, 2, 1), (3, 3, 0.5), (-3, 3, 0.25)]:
        expr = "angleSlerp(%s, %s, %s)" % (a, b, t)
        out.append(row_f(expr, expr, angle_slerp(a, b, t)))
    out.extend(random_rows())
    # min and max read every item as a float.
    for expr, value in [("min([])", FLT_MAX), ("max([])", -FLT_MAX), ('min([3, 1.5, "2"])', 1.5),
                        ("max([-1, -7])", -1.0), ("min(5)", FLT_MAX), ("max(5)", -FLT_MAX), ("min([[1], 2])", 0.0)]:
        out.append(row_raw(expr, expr, ftext(value)))
    for expr, text in [("dim([2, 3], 0)", "[[0, 0, 0], [0, 0, 0]]"), ('dim([2], "x")', '["x", "x"]'),
                       ("dim([0], 1)", "[]"), ("dim([3, 0], 1)", "[[], [], []]"), ("dim([2, -1, 4], 1)", "[[], []]"),
                       ("dim(5, 1)", "[]"), ("dim([], 1)", "[]"), ("dim([1, 1, 2], [7])", "[[[[7], [7]]]]"),
                       ("sizeof(dim([1024, 1024], 0))", "0"),
                       ("sizeof(dim([2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2], 0))", "0"),
                       ("sizeof(dim(dim([65], 1), 0))", "0"), ("sizeof(dim(dim([64], 1), 0))", "1")]:
        out.append(row_raw(expr, expr, text))
    for expr, text in [("hex(255)", "FF"), ("hex(0)", "0"), ("hex(-1)", "FFFFFFFF"), ("oct(8)", "10"),
                       ("oct(511)", "777"), ("bin(5)", "101"), ("bin(0)", "0"), ("bin(-2147483648)", "1" + "0" * 31)]:
        out.append(row_raw(expr, expr, text))
    for name, base in [("hex2int", 16), ("oct2int", 8), ("bin2int", 2)]:
        for t in {"hex2int": ["ff", "FF", "0xff", "", "FFFFFFFF", "1FFFFFFFF", "12345678123", " ff", "-1", "7fffffff"],
                  "oct2int": ["777", "8", "17777777777", "40000000000"],
                  "bin2int": ["1010", "102", "", "1" * 33]}[name]:
            out.append(row_raw('%s("%s")' % (name, t), '%s("%s")' % (name, t), str(text_number(t, base))))
    for expr, text in [("ascii(65)", "A"), ("ascii(321)", "A"), ('ascii("hi")', "hi"), ('ascii(unicode("ab"))', "ab"),
                       ("ascii(unicode(0x141))", "A"), ("unicode(66)", "B"), ('strlen(unicode("abc"))', "3"),
                       ("strlen(ascii(0))", "0"), ("strlen(unicode(0x10041))", "1"),
                       ('isdigit("123")', "true"), ('isdigit("12a")', "false"), ('isdigit("")', "true"),
                       ("isdigit(5)", "false"), ("isdigit(48)", "true"), ('isdigit(["1", "23"])', "true"),
                       ('isdigit(["1", ["2", "x"]])', "false"), ("isdigit([])", "true"),
                       ('isalpha("abcXYZ")', "true"), ('isalpha("ab1")', "false"), ("isalpha(65)", "true"),
                       ("isalpha(97.9)", "true"), ('isalpha("a b")', "false"),
                       ('strlen("hello")', "5"), ("strlen(12345)", "5"), ("strlen(1.5)", "8"), ('strlen("")', "0")]:
        out.append(row_raw(expr, expr, text))
    for value in [0x0100007F, 0xC800000A, 0xFFFFFFFF, 0]:
        out.append(row_raw("IPToString(%d)" % s32(value), "IPToString(%d)" % s32(value),
                           ".".join(str((value >> s) & 0xFF) for s in (0, 8, 16, 24))))
    for args in [(128, 255, 0, 16), (0x1FF, 0x1FF, 0, 0), (0, 0, 0, 0), (-1, -1, -1, -1), (1, 2, 3, 4)]:
        a, r, g, b = args
        colour = (a << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF)) & 0xFFFFFFFF
        expr = "ARGB(%d, %d, %d, %d)" % args
        out.append(row_raw(expr, expr, str(s32(colour))))
    for args in [(300, 0, 0), (255, 128, 1), (-1, 256, 0)]:
        colour = 0xFF000000 | (args[0] & 0xFF) << 16 | (args[1] & 0xFF) << 8 | (args[2] & 0xFF)
        expr = "RGB(%d, %d, %d)" % args
        out.append(row_raw(expr, "hex(%s)" % expr, hex32(colour)))
    for h, s, v in [(0, 1, 1), (1, 1, 1), (0.5, 0.5, 0.5), (0, 0, 0.5), (0.3333, 1, 1), (0.75, 0.25, 0.8),
                    (0.9, 0.6, 0.3), (0.1, 1, 0.2)]:
        expr = "HSLToRGB(%s, %s, %s)" % (h, s, v)
        out.append(row_raw(expr, "hex(%s)" % expr, hex32(hsv_colour(h, s, v))))
    for r, g, b in [(255, 0, 0), (0, 0, 0), (0, 255, 0), (10, 20, 30), (255, 0, 255), (128, 128, 128),
                    (256 + 200, 100, 50), (12, 200, 199)]:
        expr = "RGBToHSL(%d, %d, %d)" % (r, g, b)
        out.append(row_raw(expr, expr, plain_list(rgb_hsv(r, g, b))))
    return out


def angle_slerp(a, b, t):
    a, b, t = f32(a), f32(b), f32(t)
    if t == 0:
        return a
    if a == b or t == 1:
        return b
    u = (f32(math.cos(a)), f32(math.sin(a)))
    w = (f32(math.cos(b)), f32(math.sin(b)))
    if u == w:
        return f32(math.atan2(w[1], w[0]))
    d = f32(f32(u[0] * w[0]) + f32(u[1] * w[1]))
    theta = f32(math.acos(min(1.0, max(-1.0, d))))
    if theta == 0:
        return f32(math.atan2(w[1], w[0]))
    s = f32(math.sin(theta))
    wa = f32(f32(math.sin(f32(f32(1.0 - t) * theta))) / s)
    wb = f32(f32(math.sin(f32(t * theta))) / s)
    x = f32(f32(u[0] * wa) + f32(w[0] * wb))
    y = f32(f32(u[1] * wa) + f32(w[1] * wb))
    return f32(math.atan2(y, x))


def random_rows():
    g = Random()
    out = []
    g.seed(1)
    seq = [g.rand(0, 99) for _ in range(6)]
    out.append(row_raw("rand(0, 99) x6 after srand(1)", "Draws(1, 0, 99, 6)", str(seq).replace("'", "")))
    g.seed(12345)
    seq = [g.rand(-10, 10) for _ in range(6)]
    out.append(row_raw("rand(-10, 10) x6 after srand(12345)", "Draws(12345, -10, 10, 6)", str(seq)))
    # Equal bounds still draw; reversed bounds and the whole int range do not.
    g.seed(7)
    g.rand(5, 5)
    out.append(row_raw("rand(5, 5) draws", "Follow(7, 5, 5)", "5 %d" % g.rand(0, 32767)))
    g.seed(7)
    g.rand(10, 1)
    out.append(row_raw("rand(10, 1) does not draw", "Follow(7, 10, 1)", "10 %d" % g.rand(0, 32767)))
    g.seed(7)
    out.append(row_raw("rand(-2147483648, 2147483647) does not draw", "Follow(7, -2147483648, 2147483647)",
                       "-2147483648 %d" % g.rand(0, 32767)))
    g.seed(99)
    vals = [g.frand(-1, 3) for _ in range(4)]
    out.append(row_raw("frand(-1, 3) x4 after srand(99)", "FloatDraws(99, -1, 3, 4)", plain_list(vals)))
    # Seeds whose first draw is 0 and 32767: frand reaches both ends.
    for want in (0, 32767):
        seed = next(s for s in range(1 << 20) if ((s * 214013 + 2531011) & 0xFFFFFFFF) >> 16 & 0x7FFF == want)
        g.seed(seed)
        out.append(row_raw("frand(0, 1) after srand(%d)" % seed, "FloatDraws(%d, 0, 1, 1)" % seed,
                           plain_list([g.frand(0, 1)])))
    g.seed(-1)
    out.append(row_raw("srand(-1)", "Draws(-1, 0, 32767, 3)", str([g.rand(0, 32767) for _ in range(3)])))
    return out


EXTRA = """  function Draws(seed, a, b, n) {
    srand(seed);
    r = [];
    for (i = 0; i < n; i++) r = r + [rand(a, b)];
    return r;
  }
  function FloatDraws(seed, a, b, n) {
    srand(seed);
    r = [];
    for (i = 0; i < n; i++) r = r + [frand(a, b)];
    return r;
  }
  // The bounded draw, then the next full-range draw: shows whether the first drew.
  function Follow(seed, a, b) {
    srand(seed);
    first = rand(a, b);
    return "" + first + " " + rand(0, 32767);
  }"""

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "maths", """
The maths, conversion and colour natives: standard functions in float with
their IEEE results, rounding, clamping by kind, interpolation, the seeded
random sequence, list minimum and maximum, nested lists with their caps,
number texts, characters, IPv4 texts and colours.""", rows(), extra_lines=EXTRA.splitlines())
