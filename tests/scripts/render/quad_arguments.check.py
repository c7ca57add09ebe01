"""Names the colours inside and just outside each sprite quad_arguments.pi drew."""
from image_pixels import rgb

NAMES = {(0, 0, 0): "black", (255, 0, 0): "red", (0, 255, 0): "green", (0, 0, 255): "blue",
         (255, 255, 255): "white", (0, 255, 255): "cyan"}


def colour(data, w, x, y):
    p = tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])
    return NAMES.get(p, "other %r" % (p,))


w, h, data = rgb("quads.png")
print("size", w, h)
# Each sprite: left, top, width, height.
SPRITES = [("whole numbers", 4, 4, 16, 8), ("fractions and text", 28, 4, 8, 16), ("optional ones", 44, 8, 12, 12),
           ("tinted", 64, 30, 10, 6)]
for name, x, y, sw, sh in SPRITES:
    inside = {colour(data, w, px, py) for px in range(x + 1, x + sw - 1) for py in range(y + 1, y + sh - 1)}
    corners = [colour(data, w, x, y), colour(data, w, x + sw - 1, y + sh - 1)]
    outside = [colour(data, w, x - 1, y), colour(data, w, x + sw, y + sh - 1), colour(data, w, x, y - 1),
               colour(data, w, x + sw - 1, y + sh)]
    print(name, "inside", sorted(inside), "corners", corners, "outside", outside)
# The whole sheet at (80, 20), 32 x 32: a quarter in each corner.
print("whole sheet", colour(data, w, 84, 24), colour(data, w, 108, 24), colour(data, w, 84, 48),
      colour(data, w, 108, 48), "outside", colour(data, w, 79, 24), colour(data, w, 112, 48))
