"""The refused save made neither the folder nor the file."""
import os

print("missing folder made", os.path.exists("missing"))
