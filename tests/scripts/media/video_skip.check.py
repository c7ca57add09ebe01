"""The picture shown when Space skipped the first video, 2.6 s in: green."""
from image_pixels import run

pixel = run(["convert", "space.png", "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]",
             "-crop", "1x1+32+24", "info:"]).decode().split()
r, g, b = (int(v) for v in pixel)
print("green at the skip", r < 16 and g > 240 and b < 16)
