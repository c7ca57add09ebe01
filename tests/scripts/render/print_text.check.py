"""Reads back the targets print_text.pi saved and checks where the ink lies."""
import re
import subprocess

from image_pixels import rgb


def ink_box(name, channel):
    """Bounding box of pixels whose channel (0 red, 1 green) is over 128, and
    whether every inked pixel is of that channel alone."""
    w, h, data = rgb(name)
    xs, ys, pure = [], [], True
    for y in range(h):
        for x in range(w):
            p = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
            if max(p) > 0 and any(p[c] for c in range(3) if c != channel):
                pure = False
            if p[channel] > 128:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, pure
    return (min(xs), min(ys), max(xs), max(ys)), pure


def logged(word):
    for line in open("out.txt", encoding="latin-1"):
        if line.startswith(word + " "):
            return [float(v) for v in re.findall(r"-?\d+\.\d+", line)]
    return []


def ink_lines(name, channel):
    """(left, right) of the ink of each band of inked rows, top to bottom."""
    w, h, data = rgb(name)
    lines, band = [], None
    for y in range(h):
        xs = [x for x in range(w) if data[(y * w + x) * 3 + channel] > 128]
        if xs:
            band = [min(xs), max(xs)] if band is None else [min(band[0], min(xs)), max(band[1], max(xs))]
        elif band is not None:
            lines.append(tuple(band))
            band = None
    if band is not None:
        lines.append(tuple(band))
    return lines


check = subprocess.run(["pngcheck", "-q", "print.png", "print_rect.png", "print_wrap.png"], capture_output=True,
                       text=True)
print("pngcheck", "ok" if check.returncode == 0 else check.stdout)

measured_w, measured_h = logged("measure")
last_x = logged("last x")[0]
box, pure = ink_box("print.png", 0)
print("print: ink", box is not None, "only red", pure)
left, top, right, bottom = box
# The glyphs start at the pen (bearing of a pixel or two) and stay inside the measured box.
print("print: starts at the pen", 6 <= left <= 9, "top below y", top >= 8)
print("print: inside the measured box", right < 6 + measured_w and bottom < 8 + measured_h)
print("print: ends near the last x", abs(right - last_x) <= 3)

box, pure = ink_box("print_rect.png", 1)
print("rect: ink", box is not None, "only green", pure)
left, top, right, bottom = box
print("rect: inside the 80 pixel box", left >= 0 and right < 80)
print("rect: centred", abs((left + right) / 2 - 40) <= 4)
# "one two three" does not fit 80 pixels at this size: more than one line.
print("rect: broken into lines", bottom - top > measured_h)

lines = ink_lines("print_wrap.png", 2)
print("wrap: lines", len(lines) >= 3, "of different widths", len({right - left for left, right in lines}) > 1)
# Every line, the wrapped ones as much as the last, is centred on x 80.
for number, (left, right) in enumerate(lines, 1):
    print("wrap: line", number, "centred", abs((left + right) / 2 - 80) <= 3, "inside", left >= 10 and right < 150)
