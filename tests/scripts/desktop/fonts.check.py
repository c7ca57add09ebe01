"""The font that lived only in the pack was copied out to the font folder on disk."""
import os

print("extracted to disk", os.path.isfile("fonts/packedface.ttf"))
