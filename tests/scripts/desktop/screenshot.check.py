"""The saved screenshots decode to the game's picture: the red outline the
script drew (corners 100, 50 and 300, 150) on the cleared black background.
JPEG blurs edges, so its box may be a pixel or two off."""
import glob

from image_pixels import parse_ppm, rgb, run


def decoded(name):
    # ImageMagick here reads a TGA's bottom-left origin as the top: netpbm reads it as written.
    if name.lower().endswith(".tga"):
        return parse_ppm(run(["tgatoppm", name]))
    return rgb(name)


def red_box(name):
    w, h, data = decoded(name)
    xs, ys = [], []
    for i in range(w * h):
        r, g, b = data[i * 3:i * 3 + 3]
        # JPEG's subsampled colour leaves a one-pixel line only reddish.
        if r > 100 and r - max(g, b) > 50:
            xs.append(i % w)
            ys.append(i // w)
    return w, h, (min(xs), min(ys), max(xs), max(ys)) if xs else None


def near(box, expected, slack):
    return box is not None and all(abs(a - b) <= slack for a, b in zip(box, expected))


for name in ["shot.png", "shot.TGA", "shot.jpg"] + sorted(glob.glob("screenshots/*.jpg")):
    w, h, box = red_box(name)
    slack = 2 if name.endswith(".jpg") else 0
    print(name.split("/")[0], w, h, "red outline at 100 50 300 150", near(box, (100, 50, 300, 150), slack))
