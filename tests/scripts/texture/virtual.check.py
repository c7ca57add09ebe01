"""The 64 x 32 picture drawn at (10, 10) as eight 16 x 16 tiles, each grown by
2 pixels on every side."""
from image_pixels import rgb

w, h, data = rgb("vt_draw.png")


def at(x, y):
    i = (y * w + x) * 3
    return "%02X%02X%02X" % tuple(data[i:i + 3])


# The first tile reaches 2 pixels up and left of the picture's corner.
print("grown corner", at(8, 8), "outside it", at(7, 8), at(8, 7))
# Tile interiors keep their block's colour.
print("blocks", at(17, 17), at(33, 17), at(49, 17), at(65, 17), at(17, 33), at(33, 33), at(49, 33), at(65, 33))
# The bottom row reaches 2 pixels below the picture.
print("grown bottom", at(33, 43), "below it", at(33, 44), "right edge", at(75, 17), "past it", at(76, 17))
