"""Pixels of the image files a script test saved, decoded by outside tools, for
the <name>.check.py scripts (the runner puts this folder on their path)."""
import subprocess


def run(command):
    """Standard output of a command that must succeed."""
    return subprocess.run(command, capture_output=True, check=True).stdout


def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    return int(fields[1]), int(fields[2]), data[at + 1:]


def rgb(name):
    """Width, height and RGB bytes of an image file as ImageMagick decodes it."""
    return parse_ppm(run(["convert", name, "-depth", "8", "ppm:-"]))
