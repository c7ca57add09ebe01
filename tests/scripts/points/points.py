#!/usr/bin/env python3
"""Writes points.pi and points.out: the point and vector natives, each row
computed here in 32-bit floats the way the natives compute it."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import f32, row_f, row_v, row_raw, write  # noqa: E402

TWO_PI = f32(2 * math.pi)  # 6.2831855
FOUR_PI = f32(4 * math.pi)


def step_towards(c, t, s):
    c, t, s = f32(c), f32(t), f32(s)
    if t > c:
        return min(t, f32(c + s))
    if c > t:
        return max(t, f32(c - s))
    return c


def ease_towards(c, t, f):
    c, t, f = f32(c), f32(t), f32(f)
    d = f32(t - c)
    if abs(d) <= f32(0.01):
        return t
    m = f32(d * f)
    x = f32(c + m)
    return min(t, x) if m >= 0 else max(t, x)


def step_angle(a, b, s):
    a, b, s = f32(a), f32(b), f32(s)
    if a == b:
        return a
    if abs(f32(a - b)) > abs(f32(f32(a + TWO_PI) - b)):
        s = -s
    n = f32(a + s)
    if s > 0:
        return min(b, n)
    return b if b > f32(n + TWO_PI) else n


def ease_angle(a, b, f):
    a, b, f = f32(a), f32(b), f32(f)
    if a == b:
        return a
    x = f32(math.fmod(a, TWO_PI))
    y = f32(math.fmod(b, TWO_PI))
    d1, d2, d3 = f32(y - x), f32(f32(y + TWO_PI) - x), f32(y - f32(x + TWO_PI))
    if abs(d1) > abs(d2) and abs(d3) > abs(d2):
        m = f32(f32(d2 * f) / TWO_PI)
        n = f32(x + m)
        if m > 0:
            return y if n > f32(y + TWO_PI) else n
        return y if f32(y + TWO_PI) > f32(n + TWO_PI) else n
    if abs(d2) > abs(d3) and abs(d1) > abs(d3):
        m = f32(f32(d3 * f) / TWO_PI)
        n = f32(x + m)
        if m > 0:
            return y if f32(n + TWO_PI) > y else n
        return y if y > f32(n + FOUR_PI) else n
    m = f32(f32(d1 * f) / TWO_PI)
    n = f32(x + m)
    if m > 0:
        return min(y, n)
    return y if y > f32(n + TWO_PI) else n


def length(v):
    x, y, z = (f32(c) for c in v)
    return f32(math.sqrt(f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))))


def normalize(v):
    n = length(v)
    if n == 0:
        return (0.0, 0.0, 0.0)
    return tuple(f32(f32(c) / n) for c in v)


def dot(a, b):
    return f32(f32(f32(f32(a[0]) * f32(b[0])) + f32(f32(a[1]) * f32(b[1]))) + f32(f32(a[2]) * f32(b[2])))


def cross(a, b):
    a, b = [f32(c) for c in a], [f32(c) for c in b]

    def mul(p, q):
        r = p * q
        return r if not (math.isinf(p) and q == 0 or math.isinf(q) and p == 0) else math.nan

    return (f32(mul(a[1], b[2]) - mul(a[2], b[1])), f32(mul(a[2], b[0]) - mul(a[0], b[2])),
            f32(mul(a[0], b[1]) - mul(a[1], b[0])))


def signed_angle(a, b, axis):
    def flat(v):
        return tuple(0.0 if i == axis else f32(c) for i, c in enumerate(v))

    na, nb = normalize(flat(a)), normalize(flat(b))
    na, nb = flat(na), flat(nb)
    d = min(1.0, max(-1.0, dot(na, nb)))
    angle = f32(math.acos(d))
    return angle if cross(na, nb)[axis] < 0 else -angle


def div(p, q):
    if q == 0:
        if p == 0 or math.isnan(p):
            return math.nan
        return math.copysign(math.inf, p) * math.copysign(1.0, q)
    return p / q


def points():
    def p3(*v):
        return ", ".join(str(c) for c in v)

    rows = []
    for c, t, s in [(1, 5, 3), (4, 5, 3), (5, 1, 3), (2, 2, 3), (1, 5, -1)]:
        rows.append(row_f("IncreaseValue(%s)" % p3(c, t, s), "IncreaseValue(%s)" % p3(c, t, s), step_towards(c, t, s)))
    for c, t, f in [(0, 10, 0.5), (9.995, 10, 0.5), (0, 10, 3), (10, 0, 0.25), (0, 10.005, 0.1)]:
        rows.append(row_f("IncreaseValueWithInertia(%s)" % p3(c, t, f), "IncreaseValueWithInertia(%s)" % p3(c, t, f),
                          ease_towards(c, t, f)))
    for a, b, s in [(0.1, 6.2, 0.05), (0.1, 6.2, 0.5), (3, 1, 0.5), (1, 2, 0.25), (2, 2, 1), (6.2, 0.1, 0.05)]:
        rows.append(row_f("IncreaseAngle(%s)" % p3(a, b, s), "IncreaseAngle(%s)" % p3(a, b, s), step_angle(a, b, s)))
    for a, b, f in [(0, 1, 0.5), (0.1, 6.2, 0.5), (6.2, 0.1, 0.5), (1, 1, 0.5), (7, 1, 0.5), (0.5, 20, 2), (3, 1, 0.5),
                    (-1, 2, 0.5), (1, -1, 1)]:
        rows.append(row_f("IncreaseAngleWithInertia(%s)" % p3(a, b, f), "IncreaseAngleWithInertia(%s)" % p3(a, b, f),
                          ease_angle(a, b, f)))
    for p, q in [((0, 0, 0), (1, 2, 2)), ((1, 1, 1), (4, 5, 1)), ((0.5, -1.25, 3), (2, 0.75, -1))]:
        d = length([f32(q[i]) - f32(p[i]) for i in range(3)])
        rows.append(row_f("PointDistance(%s)" % p3(*p, *q), "PointDistance(%s)" % p3(*p, *q), d))
    for v in [(0, 0, 3, 4), (1, 1, 2, 2), (-1.5, 2, 2.5, -1)]:
        dx, dy = f32(f32(v[2]) - f32(v[0])), f32(f32(v[3]) - f32(v[1]))
        rows.append(row_f("PointDistance2D(%s)" % p3(*v), "PointDistance2D(%s)" % p3(*v),
                          math.sqrt(f32(f32(dx * dx) + f32(dy * dy)))))
    a, b = (1, -2.5, 3), (0.5, 4, -6)
    rows.append(row_v("PointAdd", "PointAdd(%s)" % p3(*a, *b), [f32(a[i] + b[i]) for i in range(3)]))
    rows.append(row_v("PointSub", "PointSub(%s)" % p3(*a, *b), [f32(a[i] - b[i]) for i in range(3)]))
    rows.append(row_v("PointMul", "PointMul(%s)" % p3(*a, *b), [f32(a[i] * b[i]) for i in range(3)]))
    rows.append(row_v("PointDiv", "PointDiv(%s)" % p3(*a, *b), [f32(f32(a[i]) / f32(b[i])) for i in range(3)]))
    rows.append(row_v("PointDiv by zero", "PointDiv(1, -1, 0, 0, 0, 0)", [div(1, 0), div(-1, 0), div(0, 0)]))
    rows.append(row_f("PointDot", "PointDot(%s)" % p3(*a, *b), dot(a, b)))
    rows.append(row_v("PointCross", "PointCross(%s)" % p3(*a, *b), cross(a, b)))
    rows.append(row_v("PointCross x y", "PointCross(1, 0, 0, 0, 1, 0)", cross((1, 0, 0), (0, 1, 0))))
    rows.append(row_v("PointScale", "PointScale(1, -2, 0.5, 3)", [3.0, -6.0, 1.5]))
    for v in [(3, 0, 4), (1, 1, 1), (0, 0, 0), (0, -0.001, 0)]:
        rows.append(row_v("PointNormalize(%s)" % p3(*v), "PointNormalize(%s)" % p3(*v), normalize(v)))
    for v in [(1, 2, 2), (0.1, 0.2, 0.3)]:
        rows.append(row_f("PointLength(%s)" % p3(*v), "PointLength(%s)" % p3(*v), length(v)))
    for x, y, ang in [(1, 0, 1.5707964), (2, 1, 0.5), (0, 3, -3.1415927)]:
        c, s = f32(math.cos(f32(ang))), f32(math.sin(f32(ang)))
        x, y = f32(x), f32(y)
        rows.append(row_v("PointRotate2D(%s)" % p3(x, y, ang), "PointRotate2D(%s)" % p3(x, y, ang),
                          [f32(f32(c * x) - f32(s * y)), f32(f32(c * y) + f32(s * x))]))
    angle_cases = [("Z", 2, (1, 0, 0), (0, 1, 0)), ("Z", 2, (0, 1, 0), (1, 0, 0)), ("Z", 2, (1, 0, 0), (1, 0, 0)),
                   ("Z", 2, (1, 0, 0), (-1, 0, 0)), ("Z", 2, (3, 4, 9), (-4, 3, 7)), ("Z", 2, (1, 1, 0), (1, 2, 5)),
                   ("X", 0, (5, 0, 1), (-5, 1, 0)), ("X", 0, (0, 1, 0), (0, 0, 1)), ("Y", 1, (1, 0, 0), (0, 0, 1)),
                   ("Y", 1, (1, 7, 1), (1, -7, 2))]
    for name, axis, p, q in angle_cases:
        expr = "Angle%sBetweenLines(%s)" % (name, p3(*p, *q))
        rows.append(row_f(expr, expr, signed_angle(p, q, axis)))
    ray = normalize([f32(4 - 1), f32(5 - 1), f32(1 - 1)])
    rows.append(row_v("GetRayVector", "GetRayVector(1, 1, 1, 4, 5, 1)", ray))
    rows.append(row_v("GetRayVector of equal points", "GetRayVector(2, 2, 2, 2, 2, 2)", (0.0, 0.0, 0.0)))
    rows.append(row_v("GetPerpendicularVector(1, 2, 3)", "GetPerpendicularVector(1, 2, 3)", cross((1, 2, 3), (0, 0, 1))))
    rows.append(row_v("GetPerpendicularVector(-1, 0, 5)", "GetPerpendicularVector(-1, 0, 5)",
                      cross((-1, 0, 5), (0, 0, 1))))
    # exp(1000) is an infinite float: the product with 0 spreads NaN.
    rows.append(row_v("GetPerpendicularVector(inf, 1, 0)", "GetPerpendicularVector(exp(1000), 1, 0)",
                      cross((math.inf, 1, 0), (0, 0, 1))))
    rows.append(row_v("GetPerpendicularVector(1, 2, inf)", "GetPerpendicularVector(1, 2, exp(1000))",
                      cross((1, 2, math.inf), (0, 0, 1))))
    rows.append(row_v("text arguments", 'PointAdd("1.5", "x", 2, [1], 0, 0)', [1.5, 0.0, 2.0]))
    rows.extend(screen_rows())
    return rows


# The renderer of a headless run: 1024 x 768, identity world and view, and the
# default right-handed perspective (field of view 0.785398, near 1, far
# 100000). Computed in double here, so the rows print values in hundredths.
W, H = 1024.0, 768.0


def projection():
    ys = 1.0 / math.tan(0.785398 / 2)
    xs = ys / (W / H)
    q = 100000.0 / (1.0 - 100000.0)
    return [[xs, 0, 0, 0], [0, ys, 0, 0], [0, 0, q, -1], [0, 0, q, 0]]


def transform(v, m):
    return [sum(v[k] * m[k][j] for k in range(4)) for j in range(4)]


def inverse(m):
    n = 4
    a = [list(m[i]) + [1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        piv = a[c][c]
        a[c] = [x / piv for x in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [row[n:] for row in a]


def hundredths(x):
    """round(x * 100) as the engine rounds: halves away from zero."""
    y = x * 100.0
    r = math.floor(y + 0.5) if y >= 0 else math.ceil(y - 0.5)
    assert abs(abs(y - math.trunc(y)) - 0.5) > 0.05, x  # far from a tie
    return int(r)


def screen_rows():
    m = projection()
    rows = []
    for p in [(0, 0, -12), (1, 2, -5), (-3, 1, -25), (0.5, -0.5, -3)]:
        X, Y, Z, Wc = transform(list(p) + [1.0], m)
        vals = [W * (X / Wc * 0.5 + 0.5), H * (-Y / Wc * 0.5 + 0.5), Z / Wc * 0.5 + 0.5, 1.0 / Wc]
        expr = "Convert3DTo2D(%s)" % ", ".join(str(c) for c in p)
        rows.append(row_raw(expr, "H(%s)" % expr, "[" + ", ".join(str(hundredths(v)) for v in vals) + "]"))
    # A point in the camera plane has w = 0: (0, 0, 0) and 0 for 1/w.
    rows.append(row_raw("Convert3DTo2D(1, 1, 0)", "H(Convert3DTo2D(1, 1, 0))", "[0, 0, 0, 0]"))
    inv = inverse(m)
    for s in [(512, 384, 0.5), (760, 200, 0.75), (100, 700, 0.9)]:
        nx, ny = (s[0] - W / 2) / (W / 2), -(s[1] - H / 2) / (H / 2)
        X, Y, Z, Wc = transform([nx, ny, s[2], 1.0], inv)
        expr = "Convert2DTo3D(%s)" % ", ".join(str(c) for c in s)
        rows.append(row_raw(expr, "H(%s)" % expr, "[" + ", ".join(str(hundredths(v)) for v in (X / Wc, Y / Wc, Z / Wc))
                            + "]"))
    return rows


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "points", """
The point and vector natives: values and angles stepped towards targets, point
arithmetic, signed angles between directions, and the screen conversions
through the renderer of a headless run.""", points(), extra_lines=[
        "  // Each value rounded to hundredths: the screen rows are computed in double.",
        "  function H(l) {",
        "    r = [];",
        "    for (i = 0; i < sizeof(l); i++) r = r + [round(l[i] * 100.0)];",
        "    return r;",
        "  }",
    ])
