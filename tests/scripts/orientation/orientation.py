#!/usr/bin/env python3
"""Writes orientation.pi and orientation.out: the nearest-point, rotation and
orientation natives. Each row is worked out here with python3's math in
double precision from the float arguments; results are printed in
ten-thousandths (hit flags as they are), or in another power of ten where a
value would sit near a rounding tie."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import f32, row_raw, write  # noqa: E402

HALF_PI = f32(math.pi / 2)


SCALES = (10000, 1000, 100000)


def near_tie(x, scale):
    y = x * scale
    return not math.isnan(x) and abs(abs(y - math.trunc(y)) - 0.5) <= 0.05


def q(x, scale):
    if math.isnan(x):
        return '"nan"'
    y = x * scale
    return str(int(math.floor(y + 0.5) if y >= 0 else math.ceil(y - 0.5)))


def text(first, rest, scale):
    head = [] if first is None else ["true" if first is True else "false" if first is False else str(first)]
    return "[" + ", ".join(head + [q(x, scale) for x in rest]) + "]"


def call(name, args):
    return "%s(%s)" % (name, ", ".join(str(a) for a in args))


def scale_for(values):
    """Ten-thousandths unless a value sits near a rounding tie there."""
    return next(s for s in SCALES if not any(near_tie(v, s) for v in values))


def row_flag(name, args, first, rest):
    expr, scale = call(name, args), scale_for(rest)
    return row_raw(expr, "HR(%s, %d.0)" % (expr, scale), text(first, rest, scale))


def row_vec(name, args, rest):
    expr, scale = call(name, args), scale_for(rest)
    return row_raw(expr, "VR(%s, %d.0)" % (expr, scale), text(None, rest, scale))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def nearest_on_segment(a, b, p):
    d = sub(b, a)
    length = math.sqrt(dot(d, d))
    if length == 0:  # a segment of one point: that point, inside
        return True, list(a)
    u = [c / length for c in d]
    s = dot(u, sub(p, a))
    if s < 0:
        return False, list(a)
    if s > length:
        return False, list(b)
    return True, [x + s * c for x, c in zip(a, u)]


def nearest_on_edges(a, b, c, p):
    best = None
    for e0, e1 in ((a, b), (b, c), (c, a)):
        q = nearest_on_segment(e0, e1, p)[1]
        d = math.dist(q, p)
        if best is None or d < best[0]:
            best = (d, q)
    return best[1]


def bezier(ps, t):
    m = 1 - t
    w = (m ** 3, 3 * m * m * t, 3 * m * t * t, t ** 3)
    return [sum(wi * pt[k] for wi, pt in zip(w, ps)) for k in range(2)]


def nearest_on_curve(ps, p):
    n = 20000
    best = min(range(n + 1), key=lambda i: math.dist(bezier(ps, i / n), p))
    lo, hi = max(0.0, (best - 1) / n), min(1.0, (best + 1) / n)
    for _ in range(200):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if math.dist(bezier(ps, m1), p) < math.dist(bezier(ps, m2), p):
            hi = m2
        else:
            lo = m1
    return bezier(ps, (lo + hi) / 2)


def nearest_on_circle(x1, y1, x2, y2, cx, cy, r):
    q = nearest_on_segment((x1, y1, 0), (x2, y2, 0), (cx, cy, 0))[1]
    if math.dist(q, (cx, cy, 0)) > r:
        return 0, [0, 0]
    run = x1 - x2 if x1 != x2 else 1e-12
    k = (y1 - y2) / run
    e = y1 - k * x1
    a = k * k + 1
    b = 2 * k * e - 2 * k * cy - 2 * cx
    c = cx * cx + cy * cy - r * r + e * e - 2 * e * cy
    root = math.sqrt(b * b - 4 * a * c)
    xm, xp = (-b - root) / (2 * a), (-b + root) / (2 * a)
    pm, pp = (xm, k * xm + e), (xp, k * xp + e)
    return 1, list(pp if math.dist(pp, (x1, y1)) < math.dist(pm, (x1, y1)) else pm)


def hamilton(p, q):
    x1, y1, z1, w1 = p
    x2, y2, z2, w2 = q
    return (w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
            w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2)


def euler_quat(a, b, c):
    qx = (math.sin(a / 2), 0, 0, math.cos(a / 2))
    qy = (0, math.sin(b / 2), 0, math.cos(b / 2))
    qz = (0, 0, math.sin(c / 2), math.cos(c / 2))
    q = hamilton(hamilton(qx, qy), qz)
    n = sum(v * v for v in q)
    return [v / n for v in q]


def quat_matrix(q):
    x, y, z, w = q
    return [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
            2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0, 0, 0]


def quat_euler(x, y, z, w):
    t, n = x * y + z * w, x * x + y * y + z * z + w * w
    if t > 0.449 * n:
        return [0, 2 * math.atan2(x, w), HALF_PI]
    if t < -0.449 * n:
        return [0, -2 * math.atan2(x, w), -HALF_PI]
    return [math.atan2(2 * x * w - 2 * y * z, y * y - x * x - z * z + w * w),
            math.atan2(2 * y * w - 2 * x * z, x * x - y * y - z * z + w * w),
            math.asin((2 * z * w + 2 * x * y) / n)]


def quat_axis(x, y, z, w):
    s = x * x + y * y + z * z
    if not s > 0:
        return [0, 1, 0, 0]
    return [2 * math.acos(max(-1.0, min(1.0, w)))] + [v / math.sqrt(s) for v in (x, y, z)]


def rotate_axis(v, k, a):
    """The per-component form, which equals Rodrigues' rotation only for a unit axis."""
    c, s = math.cos(a), math.sin(a)
    kv = dot(k, v)
    out = []
    for i in range(3):
        j, m = (i + 1) % 3, (i + 2) % 3
        out.append(((k[j] ** 2 + k[m] ** 2) * v[i] - k[i] * (k[j] * v[j] + k[m] * v[m])) * c + k[i] * kv
                   + (k[j] * v[m] - k[m] * v[j]) * s)
    return out


def F(args):
    return [f32(a) for a in args]


def rows():
    out = []
    for p in [(5, 3, 0), (-2, 1, 0), (12, 1, 0), (0, 4, 0), (10, -1, 2)]:
        args = (0, 0, 0, 10, 0, 0) + p
        inside, q = nearest_on_segment((0, 0, 0), (10, 0, 0), p)
        out.append(row_flag("GetNearestPointOnLine", args, inside, q))
    args = (1, 2, 3, 4, -2, 5, 3.5, 1.25, -4)
    inside, q = nearest_on_segment(F(args[0:3]), F(args[3:6]), F(args[6:9]))
    out.append(row_flag("GetNearestPointOnLine", args, inside, q))
    # A zero-length segment: its one point, with no NaN from the direction.
    out.append(row_flag("GetNearestPointOnLine", (1, 1, 1, 1, 1, 1, 3, 0, 0), True, [1, 1, 1]))
    # A zero radius: the infinite component normalises to NaN, the others to 0.
    out.append(row_vec("TangentPlaneNormalOfEllipsoid", (1, 2, 3, 0, 0, 0, 0, 1, 1), [math.nan, 0, 0]))
    tri = ((0, 0, 0), (6, 0, 0), (0, 6, 0))
    for p in [(2, 2, 0), (2, 2, 5), (1, 4, 0), (7, 7, 0), (-1, -1, 0), (1, 0.5, 0)]:
        out.append(row_flag("GetNearestPointOnTriangle", sum(tri, ()) + p, True, nearest_on_edges(*tri, p)))
    for ps, p in [(((0, 0), (0, 10), (10, 10), (10, 0)), (5, 12)), (((0, 0), (0, 10), (10, 10), (10, 0)), (-3, -4)),
                  (((0, 0), (3, 6), (7, -2), (10, 4)), (4, 1)), (((0, 0), (1, 1), (2, 2), (3, 3)), (5, 0))]:
        out.append(row_vec("GetNearestPointOnCurve", sum(ps, ()) + p, nearest_on_curve(ps, p)))
    for case in [(-5, 0, 5, 0, 0, 0, 1), (-5, 0, 5, 0, 0, 3, 1), (5, 0, -5, 0, 0, 0, 1), (-3, -2, 3, 4, 1, 0, 2.5),
                 (0.5, 0, 3, 0, 0, 0, 1)]:
        f, q = nearest_on_circle(*F(case))
        out.append(row_flag("GetNearestPointOnCircle", case, f, q))
    for p, c, r in [((1, 2, 3), (0, 0, 0), (1, 2, 3)), ((3, 0, 0), (1, 0, 0), (2, 1, 1)),
                    ((1, 1, 1), (0, 0, 0), (1, 2, 4))]:
        g = [(pi - ci) / (ri * ri) for pi, ci, ri in zip(p, c, r)]
        n = math.sqrt(dot(g, g))
        out.append(row_vec("TangentPlaneNormalOfEllipsoid", p + c + r, [v / n for v in g]))
    for p, n, d in [((1, 2, 3), (0, 1, 0), 0), ((1, 2, 3), (0, 0, 1), -1), ((4, -2, 7), (0.6, 0.8, 0), 2.5),
                    ((1, 1, 1), (0, 2, 0), 0)]:
        s = dot(F(n), F(p)) + d
        out.append(row_vec("ProjectPointOnToPlane", p + n + (d,), [pi - s * ni for pi, ni in zip(F(p), F(n))]))
    for name, v, a, fn in [
            ("RotateVectorX", (0, 1, 0), 1.5707964, lambda x, y, z, c, s: (x, y * c - z * s, z * c + y * s)),
            ("RotateVectorX", (1, 2, 3), 0.75, lambda x, y, z, c, s: (x, y * c - z * s, z * c + y * s)),
            ("RotateVectorY", (1, 0, 0), 1.5707964, lambda x, y, z, c, s: (x * c - z * s, y, z * c + x * s)),
            ("RotateVectorY", (1, 2, 3), -2.5, lambda x, y, z, c, s: (x * c - z * s, y, z * c + x * s)),
            ("RotateVectorZ", (1, 0, 0), 1.5707964, lambda x, y, z, c, s: (x * c - y * s, y * c + x * s, z)),
            ("RotateVectorZ", (1, 2, 3), 4.0, lambda x, y, z, c, s: (x * c - y * s, y * c + x * s, z))]:
        af = f32(a)
        out.append(row_vec(name, v + (a,), fn(*v, math.cos(af), math.sin(af))))
    for v, k, a in [((1, 0, 0), (0, 0, 1), 1.5707964), ((1, 2, 3), (0.6, 0, 0.8), 1.1),
                    ((1, 1, 0), (0.5773503, 0.5773503, 0.5773503), 2.0943952), ((1, 2, 3), (0, 0, 2), 0.6)]:
        out.append(row_vec("RotateVectorAxis", v + k + (a,), rotate_axis(F(v), F(k), f32(a))))
    for e in [(0, 0, 0), (0.5, 0, 0), (0, 0.5, 0), (0, 0, 0.5), (0.3, -0.7, 1.1), (2.5, 1.25, -0.4)]:
        q = euler_quat(*F(e))
        out.append(row_vec("YawPitchRollToQRotation", e, q))
        out.append(row_vec("YawPitchRollToMatrix", e, quat_matrix(q)))
    for q in [(0, 0, 0, 1), (0.2, 0.1, 0.3, 0.9), (-0.4, 0.3, 0.2, 0.8), (0.5, 0.5, 0.5, 0.5),
              (0.3, 0.3, 0.55, 0.7), (0.3, 0.3, 0.5, 0.75), (-0.3, 0.3, 0.55, 0.7), (0, 0, 0, 2)]:
        qf = F(q)
        t, n = qf[0] * qf[1] + qf[2] * qf[3], sum(v * v for v in qf)
        assert abs(t / n - 0.449) > 1e-3 and abs(t / n + 0.449) > 1e-3
        out.append(row_vec("QRotationToYawPitchRoll", q, quat_euler(*qf)))
    for q in [(0, 0, 0, 1), (0, 0, 0.7071068, 0.7071068), (0.2, 0.4, 0.4, 0.8), (1, 0, 0, 0), (0, 0, 1, 2),
              (0, 0.5, 0, -3)]:
        out.append(row_vec("QRotationToAngleAxis", q, quat_axis(*F(q))))
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "orientation", """
The nearest-point, rotation and orientation natives: nearest points on a
segment, a triangle's edges, a cubic Bezier curve and a circle, ellipsoid
normals, projection on a plane, rotations about the axes and any axis, and
Euler angles, quaternions, matrices and axis-angle pairs.""", rows(), extra_lines=[
        "  // Rounded after scaling (ten-thousandths, or another power of ten where",
        "  // a value would sit near a rounding tie); NaN as its name.",
        "  function Q(x, scale) {",
        '    if (isnan(x)) return "nan";',
        "    return round(x * scale);",
        "  }",
        "  function VR(l, scale) {",
        "    r = [];",
        "    for (i = 0; i < sizeof(l); i++) r = r + [Q(l[i], scale)];",
        "    return r;",
        "  }",
        "  // The first item as it is, the others through Q.",
        "  function HR(l, scale) {",
        "    r = [l[0]];",
        "    for (i = 1; i < sizeof(l); i++) r = r + [Q(l[i], scale)];",
        "    return r;",
        "  }",
    ])
