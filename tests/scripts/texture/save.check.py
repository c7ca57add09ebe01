"""Reads back what save.pi wrote with outside tools and compares the pixels
with the blocks the script filled (JPEG within its loss)."""
import os
import subprocess

from image_pixels import parse_ppm, rgb, run

COLOURS = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080, 0xFFFF00, 0x20A0E0]


def expected(x, y):
    c = COLOURS[(y // 16) * 4 + x // 16]
    return (c >> 16) & 255, (c >> 8) & 255, c & 255


def worst(w, h, rgb):
    """Largest channel difference from the expected blocks."""
    if (w, h) != (64, 32):
        return "size %dx%d" % (w, h)
    return max(abs(rgb[(y * w + x) * 3 + k] - expected(x, y)[k]) for y in range(h) for x in range(w) for k in range(3))


print("tga read by tgatoppm, worst", worst(*parse_ppm(run(["tgatoppm", "out.tga"]))))
# The 32-bit PCX form is one plane of red, green, blue and alpha bytes after a
# 128-byte header, not encoded: outside readers know only planar PCX.
pcx = open("out.pcx", "rb").read()
header = (pcx[0], pcx[1], pcx[2], pcx[3], int.from_bytes(pcx[8:10], "little"), int.from_bytes(pcx[10:12], "little"),
          pcx[65], int.from_bytes(pcx[66:68], "little"))
print("pcx header", header, "size", len(pcx))
pcx_rgb = bytes(b for i in range(64 * 32) for b in pcx[128 + i * 4:128 + i * 4 + 3])
print("pcx pixels, worst", worst(64, 32, pcx_rgb), "alpha", set(pcx[128 + 3::4]))
print("jpg is", run(["identify", "-format", "%m %wx%h %Q", "out.jpg"]).decode())
# Blocks fill whole 16 x 16 units; without smoothed chroma the loss at quality 100 is tiny.
w, h, jpg_rgb = parse_ppm(run(["djpeg", "-nosmooth", "-ppm", "out.jpg"]))
print("jpg read by djpeg, within 4", worst(w, h, jpg_rgb) <= 4)
check = subprocess.run(["pngcheck", "out.PNG"], capture_output=True, text=True)
print("png passes pngcheck", check.returncode == 0)
print("png read by ImageMagick, worst", worst(*rgb("out.PNG")))
# compare prints the count of differing pixels on stderr.
same = subprocess.run(["compare", "-metric", "AE", "out.PNG", "sub/in_folder.png", "null:"], capture_output=True,
                      text=True)
print("folder copy differs in", same.stderr.strip(), "pixels")
print("refused bmp left a file", os.path.exists("out.bmp"))
