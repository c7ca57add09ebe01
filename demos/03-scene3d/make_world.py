"""Builds the 3-D demo's world in the folder "world": the scene file scene.obj,
the meshes it places (floor.msh, a hilly terrain grid that is also the floor
the hero walks on; cube.msh; sphere.msh; pillar.msh; hero.msh), the
fountain's gem.msh and spark.tga, the dust's texture. Plain Python, so the files are the same on every machine.
Units: z is up, one unit is about a metre."""
import math
import os
import struct

OUT = "world"


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    return s.encode() + b"\0"


class Mesh:
    """One material of one colour, vertices with normals, triangles."""

    def __init__(self, diffuse):
        self.diffuse = diffuse
        self.vertices = []  # (pos, normal)
        self.triangles = []
        self.dummies = []  # (name, min, max)

    def vertex(self, pos, normal):
        self.vertices.append((pos, normal))
        return len(self.vertices) - 1

    def bytes(self):
        b = bytearray(i32(0) + i32(52) + i32(0))  # no textures
        b += i32(1)
        b += text("paint") + i32(0) + i32(100)
        ambient = [c * 0.5 for c in self.diffuse[:3]] + [1]
        for colour in (ambient, self.diffuse, (0, 0, 0, 1), (0.3, 0.3, 0.3, 1)):
            b += b"".join(f32(c) for c in colour)
        b += f32(8) + f32(0) + i32(2) + i32(1) + i32(0)
        b += text("") + text("") + text("") + i32(0)
        b += struct.pack("<HHB3x", 0, 0, 1)  # no bones, no vertex alpha, one UV set
        b += i32(len(self.vertices))
        for pos, normal in self.vertices:
            b += b"".join(f32(v) for v in pos) + b"".join(f32(v) for v in normal)
            # The vertex colour is the material's, for unlit draws (the
            # fountain's particles); texture coordinates unused.
            b += b"".join(f32(c) for c in self.diffuse[:3]) + f32(0) * 2
        b += i32(len(self.triangles))
        for t in self.triangles:
            b += b"".join(i32(v) for v in t) + i32(1)
        b += i32(1) + i32(1) + i32(len(self.vertices))
        b += b"".join(i32(v) for v in range(len(self.vertices)))
        b += i32(3 * len(self.triangles)) + b"".join(i32(v) for t in self.triangles for v in t)
        b += i32(len(self.dummies))
        for name, lo, hi in self.dummies:
            b += text(name) + text("")
            b += b"".join(f32(v) for v in (0, 0, 0, 0, 0, 0, 1, 1, 1, 1))
            b += b"".join(f32(v) for v in lo) + b"".join(f32(v) for v in hi)
        return bytes(b)


def box(lo, hi, diffuse, dummy, m=None):
    """A box with a normal per side; added to the mesh m when given."""
    m = m or Mesh(diffuse)
    for axis in range(3):
        for side in range(2):
            u, v = (axis + 1) % 3, (axis + 2) % 3
            base = len(m.vertices)
            for corner in range(4):
                pos = [0, 0, 0]
                pos[axis] = hi[axis] if side else lo[axis]
                pos[u] = hi[u] if corner in (1, 2) else lo[u]
                pos[v] = hi[v] if corner >= 2 else lo[v]
                normal = [0, 0, 0]
                normal[axis] = 1 if side else -1
                m.vertex(pos, normal)
            a, b, c, d = base, base + 1, base + 2, base + 3
            m.triangles += [(a, b, c), (a, c, d)] if side else [(a, c, b), (a, d, c)]
    if dummy:
        m.dummies.append((dummy, lo, hi))
    return m


def gem(radius, diffuse):
    """An octahedron: six points, eight faces, each with its own normal."""
    m = Mesh(diffuse)
    points = [(radius, 0, 0), (0, radius, 0), (-radius, 0, 0), (0, -radius, 0)]
    for i in range(4):
        a, b = points[i], points[(i + 1) % 4]
        for tip in ((0, 0, radius), (0, 0, -radius)):
            n = [a[k] + b[k] + tip[k] for k in range(3)]
            length = math.sqrt(sum(c * c for c in n))
            n = [c / length for c in n]
            first = len(m.vertices)
            for p in (a, b, tip) if tip[2] > 0 else (b, a, tip):
                m.vertex(p, n)
            m.triangles.append((first, first + 1, first + 2))
    return m


def sphere(radius, diffuse, rings=10, segments=16):
    m = Mesh(diffuse)
    for r in range(rings + 1):
        theta = math.pi * r / rings
        for s in range(segments + 1):
            phi = 2 * math.pi * s / segments
            n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            m.vertex([radius * c for c in n], n)
    for r in range(rings):
        for s in range(segments):
            a = r * (segments + 1) + s
            b, c, d = a + segments + 1, a + segments + 2, a + 1
            m.triangles += [(a, b, c), (a, c, d)]
    m.dummies.append(("ball", (-radius,) * 3, (radius,) * 3))
    return m


def hero():
    """A body of 0.9 x 0.7 x 1.6 (the collision ellipsoid's size) with a nose
    on its front (+x), so its heading shows."""
    m = box((-0.45, -0.35, -0.8), (0.45, 0.35, 0.8), (0.95, 0.8, 0.2, 1), "")
    return box((0.45, -0.15, 0.2), (0.7, 0.15, 0.45), None, "", m)


HALF, CELLS = 40.0, 32


def height(x, y):
    """Gentle hills, a flat meadow round the start and a ridge at the edge."""
    hills = 1.4 * math.sin(x / 5.0) * math.cos(y / 6.0) + 0.8 * math.sin((x + y) / 9.0)
    meadow = min(1.0, math.hypot(x, y) / 14.0)
    rim = max(0.0, max(abs(x), abs(y)) - 32.0) * 0.9
    return hills * meadow + rim


def terrain():
    m = Mesh((0.36, 0.62, 0.3, 1))
    step = 2 * HALF / CELLS
    for row in range(CELLS + 1):
        for column in range(CELLS + 1):
            x, y = -HALF + column * step, -HALF + row * step
            z = height(x, y)
            dx = (height(x + 0.1, y) - height(x - 0.1, y)) / 0.2
            dy = (height(x, y + 0.1) - height(x, y - 0.1)) / 0.2
            length = math.sqrt(dx * dx + dy * dy + 1)
            normal = (-dx / length, -dy / length, 1 / length)
            m.vertex((x, y, z), normal)
    for row in range(CELLS):
        for column in range(CELLS):
            a = row * (CELLS + 1) + column
            b, c, d = a + 1, a + CELLS + 2, a + CELLS + 1
            m.triangles += [(a, b, c), (a, c, d)]
    return m


def spark_tga(size=16):
    """A soft white disc, opaque at the centre and clear at the rim."""
    out = bytearray([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, 32, 0x28])
    for y in range(size):
        for x in range(size):
            dx = (x - (size - 1) / 2) / (size / 2)
            dy = (y - (size - 1) / 2) / (size / 2)
            alpha = max(0.0, 1.0 - math.hypot(dx, dy))
            out += bytes([255, 255, 255, int(alpha * 255)])
    return bytes(out)


def record(name, script, x, y, z):
    b = i32(0) + text(name) + text(script)
    b += b"".join(f32(v) for v in (x, y, z, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0))
    return b


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "floor.msh": terrain().bytes(),
        "cube.msh": box((-1.5, -1.5, -1.5), (1.5, 1.5, 1.5), (0.85, 0.25, 0.15, 1), "cube").bytes(),
        "pillar.msh": box((-0.75, -0.75, -1.5), (0.75, 0.75, 1.5), (0.7, 0.7, 0.75, 1), "pillar").bytes(),
        "sphere.msh": sphere(2.0, (0.25, 0.45, 0.95, 1)).bytes(),
        "hero.msh": hero().bytes(),
        "gem.msh": gem(0.25, (1.0, 0.85, 0.2, 1)).bytes(),
        "spark.tga": spark_tga(),
    }
    # The objects stand on the terrain: their centres above its height there.
    placed = [
        ("cube", "@cube", 8, 6, 1.5),
        ("cube2", "@cube", -9, 12, 1.5),
        ("sphere", "@sphere", -7, -5, 2.0),
        ("sphere2", "@sphere", 14, 16, 2.0),
        ("pillar", "@pillar", 3, 14, 1.5),
        ("pillar2", "@pillar", -14, 2, 1.5),
    ]
    scene = i32(7) + i32(9) + i32(0) + i32(len(placed))
    for name, script, x, y, z in placed:
        scene += record(name, script, x, y, z + height(x, y))
    scene += i32(0)
    files["scene.obj"] = scene
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


main()
