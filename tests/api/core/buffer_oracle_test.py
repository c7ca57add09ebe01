#!/usr/bin/env python3
"""Checks the Buffer natives' zlib, Base64, URL and hex forms against python's
own zlib, base64 and urllib.parse, both ways, on data this test makes.

    buffer_oracle_test.py <kolven>

A script built here gets the data and python's encodings as hex texts, and
logs what the natives make of them; python then decodes or compares each line."""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import zlib


def make_data():
    rng = random.Random(38)
    words = [b"kolven", b"buffer", b" ", b"%", b"+", b"/", b"=", b"\x00", b"\xff", b"~_-.:"]
    out = bytearray()
    while len(out) < 900:
        out += rng.choice(words) if rng.random() < 0.7 else bytes([rng.randrange(256)])
    return bytes(out)


def script(data, packed, b64, quoted):
    h = data.hex()
    return f"""class Main {{
  function FromHex(text) {{
    b = Buffer_New();
    Buffer_FromHEXString(b, text);
    return b;
  }}
  state "Initial" {{
    d = FromHex("{h}");
    DebugLog("hex", Buffer_ToHEXString(d));
    DebugLog("zip0", Buffer_ToHEXString(Buffer_Compress(d, COMPRESS_NONE)));
    DebugLog("zip1", Buffer_ToHEXString(Buffer_Compress(d, COMPRESS_BESTSPEED)));
    DebugLog("zip9", Buffer_ToHEXString(Buffer_Compress(d, COMPRESS_BESTSIZE)));
    DebugLog("zipdefault", Buffer_ToHEXString(Buffer_Compress(d, COMPRESS_METHOD_ZIP + COMPRESS_DEFAULT)));
    DebugLog("unzip", Buffer_ToHEXString(Buffer_UnCompress(FromHex("{packed.hex()}"), {len(data)})));
    DebugLog("base64", Buffer_ToBase64String(d));
    b = Buffer_New();
    Buffer_FromBase64String(b, "{b64}");
    DebugLog("unbase64", Buffer_ToHEXString(b));
    DebugLog("url", Buffer_ToURLString(d));
    u = Buffer_New();
    Buffer_FromURLString(u, "{quoted}");
    DebugLog("unurl", Buffer_ToHEXString(u));
    System_Exit();
  }}
}}
"""


def logged_lines(log):
    lines = {}
    for line in log.splitlines():
        name, _, rest = line.partition(" ")
        if name in ("hex", "zip0", "zip1", "zip9", "zipdefault", "unzip", "base64", "unbase64", "url", "unurl"):
            lines[name] = rest.rstrip(" ")
    return lines


def main():
    kolven = os.path.abspath(sys.argv[1])
    data = make_data()
    packed = zlib.compress(data, 9)
    b64 = base64.b64encode(data).decode()
    quoted = urllib.parse.quote_plus(data)
    folder = tempfile.mkdtemp(prefix="kolven-buffer-")
    try:
        with open(os.path.join(folder, "main.pi"), "w", encoding="latin-1") as f:
            f.write(script(data, packed, b64, quoted))
        env = dict(os.environ)
        env.update({"KOLVEN_TEST_CLOCK": "2026-01-01T00:00:00Z", "SDL_VIDEODRIVER": "dummy",
                    "SDL_AUDIODRIVER": "dummy", "TZ": "UTC"})
        run = subprocess.run([kolven, "-run", os.path.join(folder, "main.pi"), "-debug", "-noSound", "-log", "out.txt"],
                             cwd=folder, env=env, timeout=60, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = open(os.path.join(folder, "out.txt"), encoding="latin-1").read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if run.returncode != 0:
        print("kolven ended with status %d" % run.returncode)
        print(run.stdout.decode("latin-1")[-4000:])
        return 1
    got = logged_lines(log)
    failures = []

    def check(name, ok):
        if not ok:
            failures.append(name)

    try:
        check("hex", got["hex"] == data.hex().upper())
        # Each level unpacks to the data and names its level class in the header.
        for name, level_class in (("zip0", 0), ("zip1", 0), ("zip9", 3), ("zipdefault", 2)):
            stream = bytes.fromhex(got[name])
            check(name, zlib.decompress(stream) == data and stream[1] >> 6 == level_class)
        check("zip0 stored", len(bytes.fromhex(got["zip0"])) > len(data))
        check("unzip", bytes.fromhex(got["unzip"]) == data)
        check("base64", got["base64"] == b64)
        check("unbase64", bytes.fromhex(got["unbase64"]) == data)
        url = got["url"]
        allowed = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+./:%")
        check("url alphabet", set(url) <= allowed and url.count("%") * 3 <= len(url))
        check("url hex digits", all(url[i + 1:i + 3] == url[i + 1:i + 3].upper() for i in range(len(url)) if url[i] == "%"))
        # Python's unquote keeps "+" as it is, as the encoder left it.
        check("url", urllib.parse.unquote_to_bytes(url) == data)
        check("unurl", bytes.fromhex(got["unurl"]) == data + b"\x00")
    except (KeyError, ValueError, zlib.error) as e:
        failures.append("unreadable line: %r" % (e,))
    if failures:
        print("failed:", ", ".join(failures))
        print(log[-6000:])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
