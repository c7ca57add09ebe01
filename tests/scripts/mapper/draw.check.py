"""Reads the map draw.pi saved and names the colour at the centre of each cell."""
from image_pixels import rgb

NAMES = {(0, 0, 0): "black", (255, 255, 255): "white", (0, 255, 0): "green", (0, 0, 255): "blue",
         (255, 0, 0): "red"}


def colour(data, w, x, y):
    p = tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])
    return NAMES.get(p, "other %r" % (p,))


w, h, data = rgb("map.png")
print("size", w, h)
# The origin is 8 + 16 (the negative scroll), 8; cells are 16 pixels.
print("left of the origin", colour(data, w, 12, 16))
for column in range(6):
    x = 24 + column * 16
    left, right = colour(data, w, x + 4, 16), colour(data, w, x + 12, 16)
    print("cell", column, left, right)
print("second layer", colour(data, w, 24 + 16 + 8, 32), "beside it", colour(data, w, 24 + 8, 32))
