"""The last picture of each clip (blue) where the script placed it, on the
black of the cleared picture; the renderer is 1024 x 768, the clip 64 x 48."""
from image_pixels import rgb


def blue_box(name):
    w, h, data = rgb(name)
    xs, ys = [], []
    for i in range(w * h):
        r, g, b = data[i * 3:i * 3 + 3]
        if b > 200 and r < 40 and g < 40:
            xs.append(i % w)
            ys.append(i // w)
    box = (min(xs), min(ys), max(xs), max(ys)) if xs else None
    # Every other pixel is black: nothing else was drawn.
    others = sum(1 for i in range(w * h) if max(data[i * 3:i * 3 + 3]) > 16) - len(xs)
    return box, others


for name, box in [("whole.png", (0, 0, 1023, 767)), ("centred.png", (480, 360, 543, 407)),
                  ("placed.png", (100, 50, 419, 289)), ("mixed.png", (520, 30, 583, 767))]:
    got, others = blue_box(name)
    print(name, "blue at", got, got == box, "other pixels", others)
