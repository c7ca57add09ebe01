"""Draws the platformer's texture atlas, atlas.png: 128 x 64, cells of 32 x 32.
Row 0: grass, earth, brick, crate. Row 1: the hero standing and striding, a coin, a plank.
Plain Python (zlib for the PNG), so the picture is the same on every machine."""
import struct
import zlib

W, H = 128, 64
pixels = [[(0, 0, 0, 0)] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        pixels[y][x] = c


def rect(x0, y0, w, h, c):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            put(x, y, c)


def speckle(x0, y0, c, step):
    for y in range(32):
        for x in range(32):
            if (x * 7 + y * 13) % step == 0:
                put(x0 + x, y0 + y, c)


EARTH, EARTH_DARK = (140, 90, 50, 255), (110, 68, 36, 255)
GRASS, GRASS_LIGHT = (70, 170, 60, 255), (120, 210, 90, 255)
# Grass over earth.
rect(0, 0, 32, 32, EARTH)
speckle(0, 0, EARTH_DARK, 11)
rect(0, 0, 32, 9, GRASS)
for x in range(0, 32, 4):
    rect(x, 9, 2, 3, GRASS)
rect(0, 0, 32, 2, GRASS_LIGHT)
# Earth.
rect(32, 0, 32, 32, EARTH)
speckle(32, 0, EARTH_DARK, 11)
# Brick.
rect(64, 0, 32, 32, (90, 90, 100, 255))
for row in range(4):
    shift = 8 if row % 2 else 0
    for col in range(-1, 3):
        x = max(64, 64 + col * 16 + shift + 1)
        rect(x, row * 8 + 1, min(96, 64 + col * 16 + shift + 15) - x, 6, (170, 80, 60, 255))
# Crate: planks with a cross.
rect(96, 0, 32, 32, (120, 70, 30, 255))
rect(99, 3, 26, 26, (190, 130, 60, 255))
for i in range(26):
    rect(99 + i, 3 + i, 2, 2, (120, 70, 30, 255))
    rect(123 - i, 3 + i, 2, 2, (120, 70, 30, 255))


def hero(x0, stride):
    def rect(x, y, w, h, c):  # the hero's cells are on row 1
        globals()["rect"](x, y + 32, w, h, c)

    skin, shirt, trousers, eye = (250, 200, 160, 255), (40, 110, 220, 255), (40, 40, 60, 255), (20, 20, 20, 255)
    rect(x0 + 10, 2, 12, 10, skin)          # head
    rect(x0 + 17, 5, 2, 3, eye)
    rect(x0 + 9, 0, 14, 3, (200, 40, 40, 255))  # cap
    rect(x0 + 9, 12, 14, 10, shirt)          # body
    rect(x0 + 6, 13, 3, 8, skin)             # arms
    rect(x0 + 23, 13, 3, 8, skin)
    if stride:
        rect(x0 + 7, 22, 5, 10, trousers)
        rect(x0 + 20, 22, 5, 10, trousers)
    else:
        rect(x0 + 10, 22, 5, 10, trousers)
        rect(x0 + 17, 22, 5, 10, trousers)


hero(0, False)
hero(32, True)
# Coin: a gold disc with a darker rim.
for y in range(32):
    for x in range(32):
        d = (x - 15.5) ** 2 + (y - 15.5) ** 2
        if d < 11 ** 2:
            put(64 + x, 32 + y, (230, 180, 40, 255) if d < 8.5 ** 2 else (180, 120, 20, 255))
rect(64 + 14, 32 + 9, 4, 14, (255, 230, 120, 255))
# Plank: the swinging bridge's board, 32 x 8 at the top of its cell.
rect(96, 32, 32, 8, (150, 95, 45, 255))
rect(96, 32, 32, 2, (200, 140, 70, 255))
rect(96, 38, 32, 2, (100, 60, 25, 255))

raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


with open("atlas.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
