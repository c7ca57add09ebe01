#!/usr/bin/env python3
"""Writes geometry.pi and geometry.out: the containment and intersection
natives. Each row is worked out here in double precision from the geometry the
natives answer; flags and codes are printed as they are, coordinates rounded to
ten-thousandths, so no row sits near a rounding tie."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402


def q4(x):
    y = x * 10000.0
    assert abs(abs(y - math.trunc(y)) - 0.5) > 0.05, x
    return str(int(math.floor(y + 0.5) if y >= 0 else math.ceil(y - 0.5)))


def flag(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    return str(v)


def listed(first, rest):
    return "[" + ", ".join([flag(first)] + [q4(x) for x in rest]) + "]"


def call(name, *args):
    return "%s(%s)" % (name, ", ".join(repr(a) if isinstance(a, float) else str(a) for a in args))


def row_bool(name, args, value):
    expr = call(name, *args)
    return row_raw(expr, expr, "true" if value else "false")


def row_list(name, args, first, rest=()):
    expr = call(name, *args)
    return row_raw(expr, "HR(%s)" % expr, listed(first, rest))


def det(a, b, c):
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1])
            + c[0] * (a[1] * b[2] - a[2] * b[1]))


def in_triangle(p, a, b, c):
    d = det(a, b, c)
    if abs(d) < 1e-6:
        return False
    coeffs = (det(p, b, c) / d, det(a, p, c) / d, det(a, b, p) / d)
    return all(0 <= k <= 1 for k in coeffs)


def rot(x, y, a):
    return (x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a))


def rect_corners(cx, cy, w, h, a):
    return [(cx + dx, cy + dy) for dx, dy in (rot(sx * w / 2, sy * h / 2, a)
                                              for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)))]


def convex_overlap(p, q):
    """Separating axes of two convex polygons (strict overlap)."""
    for poly in (p, q):
        for i in range(len(poly)):
            x0, y0 = poly[i]
            x1, y1 = poly[(i + 1) % len(poly)]
            nx, ny = y1 - y0, x0 - x1
            pa = [nx * x + ny * y for x, y in p]
            pb = [nx * x + ny * y for x, y in q]
            if max(pa) <= min(pb) or max(pb) <= min(pa):
                return False
    return True


def point_in_orect(px, py, x, y, w, h, a, pvx, pvy):
    t, u = pvx - w / 2, pvy - h / 2
    local = [(t, u), (t + w - 1, u), (t + w - 1, u + h - 1), (t, u + h - 1)]
    c = [(rx + x - t, ry + y - u) for rx, ry in (rot(lx, ly, a) for lx, ly in local)]
    return convex_contains(c, (px, py))


def convex_contains(poly, p):
    signs = []
    for i in range(4):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % 4]
        signs.append((x1 - x0) * (p[1] - y0) - (y1 - y0) * (p[0] - x0))
    assert all(abs(s) > 1e-3 for s in signs), "point too near an edge"
    return all(s > 0 for s in signs) or all(s < 0 for s in signs)


def norm_rect(x, y, w, h):
    if w < 0:
        x, w = x + w, -w
    if h < 0:
        y, h = y + h, -h
    return x, y, w, h


def intersect_rects(r1, r2):
    x1, y1, w1, h1 = norm_rect(*r1)
    x2, y2, w2, h2 = norm_rect(*r2)
    if x2 > x1 + w1 - 1 or y2 > y1 + h1 - 1 or x1 >= x2 + w2 or y1 >= y2 + h2:
        return None
    left, top = max(x1, x2), max(y1, y2)
    return left, top, min(x1 + w1, x2 + w2) - left, min(y1 + h1, y2 + h2) - top


def orect_centre(x, y, w, h, a, px, py):
    if a == 0:
        return x + w / 2, y + h / 2
    rx, ry = rot(px, py, a)
    return x + w / 2 - px + rx, y + h / 2 - py + ry


def intersect_orects(r1, r2):
    x1, y1, w1, h1 = norm_rect(*r1[:4])
    x2, y2, w2, h2 = norm_rect(*r2[:4])
    if r1[4] == 0 and r2[4] == 0:
        return intersect_rects((x1, y1, w1, h1), (x2, y2, w2, h2)) is not None
    c1 = orect_centre(x1, y1, w1, h1, *r1[4:])
    c2 = orect_centre(x2, y2, w2, h2, *r2[4:])
    return convex_overlap(rect_corners(*c1, w1, h1, r1[4]), rect_corners(*c2, w2, h2, r2[4]))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def lines(p1, p2, p3, p4):
    d43, d21, d13 = sub(p4, p3), sub(p2, p1), sub(p1, p3)
    if all(abs(c) < 1e-6 for c in d43) or all(abs(c) < 1e-6 for c in d21):
        return 0, [0] * 6
    den = dot(d21, d21) * dot(d43, d43) - dot(d43, d21) ** 2
    if abs(den) < 1e-6:
        return 0, [0] * 6
    mua = (dot(d13, d43) * dot(d43, d21) - dot(d13, d21) * dot(d43, d43)) / den
    mub = (dot(d13, d43) + mua * dot(d43, d21)) / dot(d43, d43)
    return 1, [p + mua * d for p, d in zip(p1, d21)] + [p + mub * d for p, d in zip(p3, d43)]


def seg_circle(p1, p2, c, r):
    d, f = sub(p2, p1), sub(p1, c)
    a, b, cc = dot(d, d), 2 * dot(f, d), dot(f, f) - r * r
    disc = b * b - 4 * a * cc
    if disc < 0:
        return 0, [0, 0]
    for t in ((-b - math.sqrt(disc)) / (2 * a), (-b + math.sqrt(disc)) / (2 * a)):
        if 0 <= t <= 1:
            return 1, [p1[0] + t * d[0], p1[1] + t * d[1]]
    return 0, [0, 0]


def segs(x1, y1, x2, y2, x3, y3, x4, y4):
    den = (x2 - x1) * (y4 - y3) - (x4 - x3) * (y2 - y1)
    na = (y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)
    nb = (y1 - y3) * (x2 - x1) - (x1 - x3) * (y2 - y1)
    if den == 0:
        return (-2 if na or nb else -1), [0, 0]
    ua, ub = na / den, nb / den
    if 0 <= ua <= 1 and 0 <= ub <= 1:
        return 1, [x1 + ua * (x2 - x1), y1 + ua * (y2 - y1)]
    return 0, [0, 0]


def ray_sphere(o, d, c, r):
    p = sub(c, o)
    e2, dd = dot(p, p), dot(p, d)
    disc = r * r - (e2 - dd * dd)
    if disc < 0:
        return False, [0] * 4
    t = dd - math.sqrt(disc)
    return True, [t] + [oo + t * di for oo, di in zip(o, d)]


def ray_plane(o, d, q, n):
    c = dot(n, d)
    if c == 0:
        return False, [0] * 4
    t = dot(n, sub(q, o)) / c
    return True, [t] + [oo + t * di for oo, di in zip(o, d)]


def box_points(pos, size, angle_z):
    """Corners of a box turned by angle_z about z around its centre."""
    out = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            for sz in (-1, 1):
                x, y = rot(sx * size[0] / 2, sy * size[1] / 2, angle_z)
                out.append((pos[0] + x, pos[1] + y, pos[2] + sz * size[2] / 2))
    return out


def in_box(p, pos, size, angle_z):
    x, y = rot(p[0] - pos[0], p[1] - pos[1], -angle_z)
    z = p[2] - pos[2]
    return abs(x) < size[0] / 2 and abs(y) < size[1] / 2 and abs(z) < size[2] / 2


def zquat(a):
    return [0, 0, math.sin(a / 2), math.cos(a / 2)]


def rows():
    out = []
    for p, a, b, c in [((1, 1, 0), (0, 0, 0), (4, 0, 0), (0, 4, 0)),
                       ((1, 1, 1), (3, 0, 0), (0, 3, 0), (0, 0, 3)),
                       ((2, 2, 2), (3, 0, 0), (0, 3, 0), (0, 0, 3)),
                       ((0.5, 0.5, 0.5), (1, 0, 0), (0, 1, 0), (0, 0, 1)),
                       ((1, 1, 0), (0, 0, 0), (1, 1, 0), (2, 2, 0))]:
        out.append(row_bool("PointInTriangle", p + a + b + c, in_triangle(p, a, b, c)))
    tri = ((0, 0), (4, 0), (0, 4))
    for p in [(1, 1), (0, 0), (4, 0), (2, 2), (3, 3), (-1, 1), (0, 2)]:
        args = p + tri[0] + tri[1] + tri[2]
        out.append(row_bool("PointInTriangle2D", args,
                            in_triangle(p + (1,), *[v + (1,) for v in tri])))
    # A triangle too small to hold anything.
    out.append(row_bool("PointInTriangle2D", (0.0, 0.0, 0.0, 0.0, 0.001, 0.0, 0.0, 0.0005), False))
    for p in [(10, 20), (15, 25), (19, 25), (20, 25), (15, 29), (15, 30), (9, 25), (19.5, 29.5)]:
        out.append(row_bool("PointInRect", p + (10, 20, 10, 10),
                            p[0] >= 10 and p[1] >= 20 and p[0] < 20 and p[1] < 30))
    for case in [(5, 5, 0, 0, 10, 10, 0, 0, 0), (12, 5, 0, 0, 10, 10, 0, 0, 0),
                 (5, 11, 0, 0, 10, 10, 1.5707964, 0, 0), (-3, 5, 0, 0, 10, 10, 1.5707964, 5, 5),
                 (2, 8, 0, 0, 10, 10, 1.5707964, 5, 5), (12.5, 5, 0, 0, 10, 10, 0.7853982, 0, 0),
                 (5, -1.5, 0, 0, 10, 10, 0.7853982, 0, 0), (1, 1, 0, 0, 20, 4, 0.5, 0, 0)]:
        out.append(row_bool("PointInORect", case, point_in_orect(*case)))
    for r1, r2 in [((0, 0, 10, 10), (20, 5, 5, 5)), ((5, 5, 2, 2), (0, 0, 3, 3)),
                   ((0, 0, 10, 10), (-5, 2, 3, 30))]:
        x, y = min(r1[0], r2[0]), min(r1[1], r2[1])
        w = max(r1[0] + r1[2], r2[0] + r2[2]) - x
        h = max(r1[1] + r1[3], r2[1] + r2[3]) - y
        out.append(row_raw(call("UnionRectWithRect", *(r1 + r2)),
                           "HR([0] + UnionRectWithRect(%s))" % ", ".join(map(str, r1 + r2)),
                           listed(0, (x, y, w, h))))
    for r1, r2 in [((0, 0, 10, 10), (5, 5, 10, 10)), ((0, 0, 10, 10), (10, 0, 5, 5)),
                   ((0, 0, 10, 10), (0, 10, 5, 5)), ((0, 0, 10, 10), (9, 9, 5, 5)),
                   ((10, 10, -10, -10), (5, 5, 10, 10)), ((0, 0, 10, 10), (2, 3, 4, 5)),
                   ((2, 3, 4, 5), (0, 0, 10, 10)), ((0, 0, 10, 10), (15, 20, -10, -15))]:
        r = intersect_rects(r1, r2)
        out.append(row_list("IntersectRectWithRect", r1 + r2, 1 if r else 0, r or ()))
    for r1, r2 in [((0, 0, 10, 10, 0, 0, 0), (5, 5, 10, 10, 0, 0, 0)),
                   ((0, 0, 10, 10, 0, 0, 0), (10, 0, 5, 5, 0, 0, 0)),
                   ((10, 10, -10, -10, 0, 0, 0), (9, 9, 5, 5, 0, 3, 4)),
                   ((10, 10, -10, -10, 0, 0, 0), (10, 10, 5, 5, 0, 3, 4)),
                   ((0, 0, 10, 10, 0.7853982, 0, 0), (12, 0, 10, 10, 0.7853982, 0, 0)),
                   ((0, 0, 10, 10, 0.7853982, 0, 0), (10.5, 10.5, 4, 4, 0, 0, 0)),
                   ((0, 0, 10, 10, 0.7853982, 0, 0), (8.0, -2.0, 4, 4, 0, 0, 0)),
                   ((0, 0, 10, 10, 0.5, 20, 0), (0, 14, 4, 4, 0, 0, 0)),
                   ((0, 0, 10, 10, 0.5, 0, 0), (0, 14, 4, 4, 0, 0, 0)),
                   ((0, 0, 10, 10, 0.5, 20, 0), (4, 3, 2, 2, 0, 0, 0)),
                   ((0, 0, 10, 10, 0.5, 0, 0), (4, 3, 2, 2, 0, 0, 0)),
                   ((0, 14, 4, 4, 0, 0, 0), (0, 0, 10, 10, 0.5, 20, 0))]:
        out.append(row_list("IntersectORectWithORect", r1 + r2, 1 if intersect_orects(r1, r2) else 0))
    for ps in [((0, 0, 0), (2, 0, 0), (1, -1, 1), (1, 1, 1)),
               ((0, 0, 0), (1, 1, 1), (1, 0, 0), (0, 1, 0)),
               ((0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)),
               ((0, 0, 0), (0, 0, 0), (0, 1, 0), (1, 1, 0)),
               ((1, 2, 3), (4, 6, 3), (0, 5, -2), (2, 4, 4))]:
        f, v = lines(*ps)
        out.append(row_list("IntersectLineWithLine", sum(ps, ()), f, v))
    for case in [((-2, 0), (2, 0), (0, 0), 1), ((0, 0), (2, 0), (0, 0), 1), ((-2, 3), (2, 3), (0, 0), 1),
                 ((-2, 0.5), (2, 0.5), (1, 1), 2), ((3, 0), (5, 0), (0, 0), 1),
                 ((0.25, 0.25), (0.5, 0.5), (0, 0), 1)]:
        f, v = seg_circle(*case)
        out.append(row_list("IntersectLine2DWithCircle", case[0] + case[1] + case[2] + (case[3],), f, v))
    for case in [(0, 0, 2, 2, 0, 2, 2, 0), (0, 0, 2, 0, 0, 1, 2, 1), (0, 0, 2, 0, 1, 0, 3, 0),
                 (0, 0, 1, 1, 2, 0, 3, -1), (0, 0, 2, 2, 2, 2, 4, 0), (1, 1, 5, 2, -1, 4, 4, -3)]:
        f, v = segs(*case)
        out.append(row_list("IntersectLine2DWithLine2D", case, f, v))
    for case in [((0, 0, -10), (0, 0, 1), (0, 0, 0), 2), ((0, 0, 0), (0, 0, 1), (0, 0, 0), 2),
                 ((0, 5, -10), (0, 0, 1), (0, 0, 0), 2), ((0, 0, 10), (0, 0, 1), (0, 0, 0), 2),
                 ((1, 2, 3), (0.6, 0.8, 0), (4, 6, 3.5), 1.5), ((0, 0, -10), (0, 0, 2), (0, 0, 0), 2)]:
        h, v = ray_sphere(*case)
        out.append(row_list("IntersectRayWithSphere", case[0] + case[1] + case[2] + (case[3],), h, v))
    for case in [((0, 5, 0), (0, -1, 0), (0, 0, 0), (0, 1, 0)), ((0, 5, 0), (1, 0, 0), (0, 0, 0), (0, 1, 0)),
                 ((0, 5, 0), (0, 1, 0), (0, 0, 0), (0, 1, 0)), ((1, 2, 3), (0.5, -1, 2), (2, 0, 1), (0, 0.6, 0.8)),
                 ((0, 5, 0), (0, 0, 0), (0, 0, 0), (0, 1, 0))]:
        h, v = ray_plane(*case)
        out.append(row_list("IntersectRayWithPlane", sum(case, ()), h, v))
    for c1, c2 in [((1, 0, 0, 1), (3, 0, 0, 1)), ((0, 0, 0, 1), (3, 0, 0, 1)), ((0, 0, 0, 2), (1, 2, 2, 1.5)),
                   ((0, 0, 0, 0), (0, 0, 0, 0))]:
        d = math.dist(c1[:3], c2[:3])
        out.append(row_list("IntersectSphereWithSphere", c1 + c2, 1 if (c1[3] + c2[3]) ** 2 >= d * d else 0, [d]))
    ident = (0, 0, 0, 1)
    for b1, b2 in [(((0, 0, 0), (1, 1, 1), 0), ((0.9, 0, 0), (1, 1, 1), 0)),
                   (((0, 0, 0), (1, 1, 1), 0), ((1.5, 0, 0), (1, 1, 1), 0)),
                   (((0, 0, 0), (1, 1, 1), 0), ((1.1, 0, 0), (1, 1, 1), math.pi / 4)),
                   (((0, 0, 0), (1, 1, 1), 0), ((1.3, 0, 0), (1, 1, 1), math.pi / 4)),
                   (((5, 5, 0), (2, 2, 2), math.pi / 4), ((7.2, 5, 0), (1, 1, 1), 0)),
                   (((5, 5, 0), (2, 2, 2), math.pi / 4), ((7.6, 5, 0), (1, 1, 1), 0))]:
        args = []
        for pos, size, ang in (b1, b2):
            args += list(pos) + list(size) + ([round(v, 7) for v in zquat(ang)] if ang else list(ident))
        # Boxes turned about z only, sharing their z span: their volumes overlap
        # when their xy rectangles do.
        hit = convex_overlap(rect_corners(*b1[0][:2], *b1[1][:2], b1[2]), rect_corners(*b2[0][:2], *b2[1][:2], b2[2]))
        out.append(row_list("IntersectBoxWithBox", args, 1 if hit else 0))
    for p, box in [((0.4, 0, 0), ((0, 0, 0), (1, 1, 1), 0)), ((0.6, 0, 0), ((0, 0, 0), (1, 1, 1), 0)),
                   ((0.6, 0, 0), ((0, 0, 0), (1, 1, 1), math.pi / 4)), ((0.5, 0.5, 0), ((0, 0, 0), (1, 1, 1), math.pi / 4)),
                   ((10.6, 0, 0), ((10, 0, 0), (1, 1, 1), math.pi / 4)), ((10.6, 0, 0), ((10, 0, 0), (1, 1, 1), 0)),
                   ((3, 4, 5.9), ((3, 4, 5), (2, 2, 2), 0)), ((3, 4, 6.1), ((3, 4, 5), (2, 2, 2), 0))]:
        pos, size, ang = box
        args = list(p) + list(pos) + list(size) + ([round(v, 7) for v in zquat(ang)] if ang else list(ident))
        out.append(row_list("IntersectPointWithBox", args, 1 if in_box(p, *box) else 0))
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "geometry", """
The containment and intersection natives: points in triangles and rectangles,
rectangle union and overlap (also rotated), closest points of lines, segments
against circles and segments, rays against spheres and planes, spheres and
rotated boxes.""", rows(), extra_lines=[
        "  // The first item as it is, the others in ten-thousandths.",
        "  function HR(l) {",
        "    r = [l[0]];",
        "    for (i = 1; i < sizeof(l); i++) r = r + [round(l[i] * 10000.0)];",
        "    return r;",
        "  }",
    ])
