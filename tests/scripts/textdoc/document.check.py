"""The document drawn into a 256 x 64 target: "Hello big world" in green with
"big" in the larger red style, starting at the left edge."""
from image_pixels import rgb

w, h, data = rgb("document.png")


def ink(channel):
    """Pixels (x, y) where the channel is strong and the other two are weak."""
    out = []
    for i in range(0, len(data), 3):
        p = data[i:i + 3]
        if p[channel] > 128 and all(p[k] < 64 for k in range(3) if k != channel):
            out.append((i // 3 % w, i // 3 // w))
    return out


green, red = ink(1), ink(0)
print("document: green", len(green) > 50, "red", len(red) > 50)
gx = [x for x, _ in green]
rx = [x for x, _ in red]
print("document: starts at the left edge", min(gx) < 6)
print("document: red word between green ones", min(gx) < min(rx) and max(rx) < max(gx))
print("document: red style taller", min(y for _, y in red) < min(y for _, y in green))
