"""The last picture of each clip (blue) where the script placed it, on the
black of the cleared picture; the renderer is 1024 x 768, the clip 64 x 48.
ImageMagick finds the blue area's bounding box and the brightest of the
other pixels."""
from image_pixels import run


def blue_area(name):
    # Blue made white and the rest black, then the box around the white (a
    # black border first, so that a picture all white has a box too).
    box = run(["convert", name, "-fuzz", "10%", "-fill", "white", "-opaque", "blue", "-fill", "black", "+opaque",
               "white", "-bordercolor", "black", "-border", "1", "-format", "%@", "info:"]).decode()
    size, x, y = box.split("+")
    w, h = size.split("x")
    left, top = int(x) - 1, int(y) - 1
    return left, top, left + int(w) - 1, top + int(h) - 1


def others_black(name):
    brightest = run(["convert", name, "-fuzz", "10%", "-fill", "black", "-opaque", "blue", "-format", "%[fx:maxima]",
                     "info:"]).decode()
    return float(brightest) == 0.0


for name, box in [("whole.png", (0, 0, 1023, 767)), ("centred.png", (480, 360, 543, 407)),
                  ("placed.png", (100, 50, 419, 289)), ("mixed.png", (520, 30, 583, 767))]:
    got = blue_area(name)
    print(name, "blue at", got, got == box, "the rest black", others_black(name))
