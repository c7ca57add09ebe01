#!/usr/bin/env bash
# Writes every fuzz target's seed corpus under build/fuzz/seeds/<target>/:
# files made by real tools (zip, gzip, ImageMagick, OpenJPEG, sox, oggenc,
# fontTools subsets of the packaged fonts) and by the engine's own writers
# (seed_writer). Nothing here is committed; scripts/fuzz runs this when a
# target has no seeds yet. The script target's seeds are tests/fuzz/corpus.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build/fuzz"
out="$build/seeds"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# prefix BYTE FILE: FILE with one leading byte (a target's mode byte).
prefix() { printf "\\x$(printf %02x "$1")"; cat "$2"; }
seed() { mkdir -p "$out/$1"; cat > "$out/$1/$2"; }

# --- Engine writers: .cbb, Pletter, token caches, class files, value records,
# shader containers, PCX/TGA/PNG/JPEG pictures.
"$build/seed_writer" "$out" "$top/tests/fuzz/corpus"

# --- Packs: ZIP stored and deflated, nested folders, gzip; scrambled copies
# (every byte XORed with the key, which the target's first byte gives).
mkdir -p tree/sub
printf 'class Main { }\n' > tree/main.pi
printf 'line one\r\nline two\r\n' > tree/sub/notes.txt
head -c 3000 /dev/zero | tr '\0' 'a' > tree/sub/long.txt
(cd tree && zip -qr ../deflated.zip . && zip -qr0 ../stored.zip .)
gzip -c tree/sub/notes.txt > notes.txt.gz
for f in deflated.zip stored.zip notes.txt.gz; do prefix 0 "$f" | seed pack_fuzzer "$f"; done
python3 - "$out/pack_fuzzer" <<'PY'
import pathlib, sys
folder = pathlib.Path(sys.argv[1])
plain = (folder / "deflated.zip").read_bytes()[1:]
(folder / "scrambled.zip").write_bytes(bytes([0x5A]) + bytes(b ^ 0x5A for b in plain))
PY

# --- Text files in each encoding the file object reads (mode byte: the
# encoding in bits 0-1, the reads in bits 2-3).
printf 'plain\r\nsecond line\nthird\rlast' > ansi.txt
printf 'caf\xc3\xa9 \xe2\x82\xac\r\n&amp;&#65;&lt;\n' > utf8.txt
printf '\xef\xbb\xbfmarked\r\n' > bom.txt
printf 'wide text\r\nline 2\r\n' | iconv -f ascii -t UTF-16LE > utf16.txt
for m in 0 4 8 12; do
  prefix $((m + 0)) ansi.txt | seed file_text_fuzzer "ansi$m"
  prefix $((m + 1)) utf8.txt | seed file_text_fuzzer "utf8_$m"
  prefix $((m + 1)) bom.txt | seed file_text_fuzzer "bom$m"
  prefix $((m + 2)) utf16.txt | seed file_text_fuzzer "utf16_$m"
done

# --- Pictures from ImageMagick and OpenJPEG.
convert -size 19x11 gradient:red-blue -fill white -draw 'point 3,3' base.png
convert base.png -alpha set -channel A -evaluate set 60% +channel alpha.png
img() { convert "$@" 2>/dev/null; }
img base.png BMP3:bmp24.bmp && img base.png -colors 16 BMP3:bmp4.bmp && img base.png -colors 200 -compress RLE BMP3:rle8.bmp
img base.png -type Grayscale -colors 2 BMP3:bmp1.bmp && img alpha.png BMP:bmp32.bmp
img base.png tga24.tga && img alpha.png tga32.tga && img base.png -compress RLE rle.tga && img base.png -colors 50 -type Palette pal.tga
img base.png pcx24.pcx && img base.png -colors 16 -type Palette pcx8.pcx && img base.png -type Grayscale -colors 2 pcx1.pcx
img base.png -colors 30 PNG8:pal.png && img alpha.png PNG32:rgba.png && img base.png -type Grayscale PNG:gray.png
img base.png -interlace PNG inter.png && img base.png -depth 16 PNG48:deep.png
img base.png -quality 70 base.jpg && img base.png -interlace JPEG prog.jpg && img base.png -type Grayscale gray.jpg
img base.png -sampling-factor 2x2 sub.jpg && img base.png -colorspace CMYK cmyk.jpg
img base.png -colors 16 -compress RLE BMP3:rle4.bmp
img base.png -colors 8 a.gif && img -delay 10 base.png alpha.png -loop 0 anim.gif && img base.png -interlace GIF inter.gif
img base.png tif.tif && img base.png -compress LZW lzw.tif && img alpha.png -compress Zip zip.tif
img base.png base.ppm && opj_compress -n 2 -i base.ppm -o base.jp2 >/dev/null && opj_compress -n 2 -r 10 -i base.ppm -o base.j2k >/dev/null
for f in *.bmp; do seed bmp_fuzzer "$f" < "$f"; done
for f in *.tga; do seed tga_fuzzer "$f" < "$f"; done
for f in *.pcx; do seed pcx_fuzzer "$f" < "$f"; done
for f in pal.png rgba.png gray.png inter.png deep.png base.png; do seed png_fuzzer "$f" < "$f"; done
for f in *.jpg; do seed jpg_fuzzer "$f" < "$f"; done
for f in *.gif; do seed gif_fuzzer "$f" < "$f"; done
for f in *.tif; do seed tif_fuzzer "$f" < "$f"; done
for f in base.jp2 base.j2k; do seed jp2_fuzzer "$f" < "$f"; done

# PVR, MKI and MAG: no packaged tool writes them; headers built from their
# layouts (as the reader tests build them).
python3 - "$out" <<'PY'
import pathlib, struct, sys
out = pathlib.Path(sys.argv[1])
def put(target, name, data):
    (out / target).mkdir(parents=True, exist_ok=True)
    (out / target / name).write_bytes(data)
for kind, pixel_bytes in ((18, 4), (2, 2), (25, 1), (34, 16)):
    head = struct.pack("<6I", 52, 8, 16, 3, kind | 0x8000, 8 * 16 * pixel_bytes) + bytes(24) + struct.pack("<I", 1)
    put("pvr_fuzzer", f"type{kind}", head + bytes(range(256)) * (8 * 16 * pixel_bytes // 256 + 1))
mki = bytearray(b"MAKI01A ".ljust(48, b"\0") + bytes(48) + bytes(1000))
mki[51:54] = b"\x1f\x20\x0f"
mki[96] = 0x80
put("mki_fuzzer", "mki_a", bytes(mki) + b"\x80\x00\x12")
mki[0:8] = b"MAKI01B "
put("mki_fuzzer", "mki_b", bytes(mki) + b"\x80\x00\x12")
def mag(mode, palette, flag_a, flag_b, pixels, right=7, bottom=0):
    head = b"MAKI02  X68Ktester  comment\x1a"
    a = 32 + len(palette); b = a + len(flag_a); p = b + len(flag_b)
    return (head + struct.pack("<4B4H5I", 0, 0, 0, mode, 0, 0, right, bottom, a, b, len(flag_b), p, len(pixels))
            + palette + flag_a + flag_b + pixels)
pal16 = b"".join(bytes([i * 16 + 8, i * 16, 255 - i * 16]) for i in range(16))
pal256 = b"".join(bytes([i, i, 255 - i]) for i in range(256))
put("mag_fuzzer", "mag16", mag(0, pal16, b"\x80", b"\x00\x10", b"\x12\x34\x56\x78"))
put("mag_fuzzer", "mag256", mag(0x80, pal256, b"\x80\x00", b"\x00\x10", b"\x01\x02\x03\x04", right=15, bottom=1))
PY

# --- Sounds from sox and oggenc.
sox -n -r 8000 -b 8 -c 1 mono8.wav synth 0.05 sine 440
sox -n -r 22050 -b 16 -c 2 stereo16.wav synth 0.05 sine 300 sine 500
sox -n -r 11025 -b 16 -c 1 odd.wav synth 0.013 square 200
oggenc -Q -q 0 -o mono.ogg mono8.wav && oggenc -Q -q 2 -o stereo.ogg stereo16.wav
for f in *.wav; do seed wav_fuzzer "$f" < "$f"; done
for f in *.ogg; do seed ogg_fuzzer "$f" < "$f"; done

# --- Fonts: small subsets of the packaged TrueType and OpenType (CFF) faces;
# the first byte picks the pixel height.
subset() { /usr/bin/python3 -m fontTools.subset "$1" --text="$2" --output-file="$3" 2>/dev/null; }
subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "Ag1 ." dejavu.ttf
subset /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf "Wx" liberation.ttf
subset /usr/share/fonts/opentype/freefont/FreeSans.otf "Qz" free.otf
subset /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "|" mono.ttf
for f in dejavu.ttf liberation.ttf free.otf mono.ttf; do prefix 12 "$f" | seed font_fuzzer "$f"; done
# The device's fonts are found by family: the seeds get a name no system face has.
for f in dejavu.ttf liberation.ttf free.otf mono.ttf; do
  /usr/bin/python3 - "$f" "named-$f" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
for record in font["name"].names:
    if record.nameID in (1, 4, 16):
        record.string = "Kolven Seed Face"
font.save(sys.argv[2])
PY
  prefix 24 "named-$f" | seed gfx_font_fuzzer "$f"
done

# --- TextDoc markup (mode byte: bit 0 the HTML form, bit 1 escapes, bit 2
# tags, high bits the width).
td() { printf "\\x$(printf %02x "$1")%s" "$2" | seed textdoc_fuzzer "$3"; }
td 6 'plain <b>bold</b> and <i>slant</i>\nnext line\t<u>tab</u> \\n escaped \\t' tags
td 6 '<color=#ff8800>orange</color> <link=1>here</link> <style=2>two</style>' colours
td 0x61 '<html><body><p>Para &amp; <font color="#102030" size="4">font</font><br>break</p><a href="x">link</a></body></html>' html
td 0x31 '<b><i>nested<b>unclosed' broken
td 2 'caf\xc3\xa9 \\u00e9 \\x41 \\\\' escapes

# --- HTTP responses and FTP listings.
http() { printf "%b" "$1" | seed http_response_fuzzer "$2"; }
http 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello' length
http 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n' chunked
http 'HTTP/1.1 301 Moved\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n' redirect
http 'HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found' missing
http 'HTTP/1.0 200 OK\r\n\r\nbody until the close' close
http 'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok' interim
ftp() { printf "%b" "$1" | seed ftp_listing_fuzzer "$2"; }
ftp 'type=file;size=1234;modify=20240102030405;perm=r; notes.txt\r\ntype=dir;modify=20231201000000; logs\r\ntype=cdir; .\r\n' mlsd
ftp 'total 8\r\ndrwxr-xr-x 2 user group 4096 Jan  2 03:04 logs\r\n-rw-r--r-- 1 user group 1234 Dec 31  2023 notes.txt\r\nlrwxrwxrwx 1 u g 7 Feb 29 12:00 link -> target\r\n' list

# --- Meshes (the MSH and KIN seeds come from seed_writer): STL, ASCII and
# binary, and RAW triangle lists; the first byte picks the reader.
python3 - "$out/mesh_fuzzer" <<'PY'
import pathlib, struct, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
tetra = [((0, 0, -1), ((0, 0, 0), (1, 0, 0), (0, 1, 0))), ((0, -1, 0), ((0, 0, 0), (0, 0, 1), (1, 0, 0))),
         ((-1, 0, 0), ((0, 0, 0), (0, 1, 0), (0, 0, 1))), ((0.577, 0.577, 0.577), ((1, 0, 0), (0, 0, 1), (0, 1, 0)))]
text = "solid tetra\n"
for n, corners in tetra:
    text += "  facet normal %g %g %g\n    outer loop\n" % n
    for c in corners:
        text += "      vertex %g %g %g\n" % c
    text += "    endloop\n  endfacet\n"
text += "endsolid tetra\n"
(folder / "ascii.stl").write_bytes(b"\x01" + text.encode())
binary = b"binary tetra".ljust(80, b"\0") + struct.pack("<I", len(tetra))
for n, corners in tetra:
    binary += struct.pack("<3f", *n) + b"".join(struct.pack("<3f", *c) for c in corners) + b"\0\0"
(folder / "binary.stl").write_bytes(b"\x01" + binary)
raw = "".join(" ".join("%g %g %g" % c for c in corners) + "\n" for _, corners in tetra)
(folder / "tetra.raw").write_bytes(b"\x02" + raw.encode())
PY

# --- JSON texts (first byte 0: bytes; 1: UTF-16LE).
python3 - "$out/json_fuzzer" <<'PY'
import pathlib, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
texts = {
    "plain": '{"a": 1, "b": [true, null, "x"], "c": {"d": -2.5e3}}',
    "escapes": '{"s": "tab\\t quote\\" slash\\\\ \\u00e9\\u20ac \\n", "e": "", "0x1F": 0x1F}',
    "nested": '{"a": [[[{"b": [1, 2, {"c": [false]}]}]]], "dup": 1, "dup": 2}',
    "lexical": '// comment\n{ bare: TRUE, /* block */ "n": -.5, "m": NULL, "k": False }',
}
for name, text in texts.items():
    (folder / name).write_bytes(b"\x00" + text.encode())
(folder / "wide").write_bytes(b"\x01" + '{"wide \u4e2d": "\u00ff\u0100\ud83d\ude00", "n": [1, 2]}'.encode("utf-16-le", "surrogatepass"))
PY

# --- Tapes: TAP files and TZX files with one of each block kind the player
# knows (mode byte 0: Spectrum, 1: CPC).
python3 - "$out/tape_fuzzer" <<'PY'
import pathlib, struct, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
def w(n): return struct.pack("<H", n)
def t(n): return struct.pack("<I", n)[:3]
def d(n): return struct.pack("<I", n)
header = bytes([0x00, 0x03]) + b"tape name " + w(6) + w(32768) + w(0)
header += bytes([0 ^ 3 ^ 0x74 ^ 0x61 ^ 0x70 ^ 0x65])
body = bytes([0xFF, 1, 2, 3, 4, 5, 6, 0xFF ^ 7])
tap = w(len(header)) + header + w(len(body)) + body
tzx = b"ZXTape!\x1a" + bytes([1, 20])
tzx += bytes([0x10]) + w(1000) + w(len(body)) + body
tzx += bytes([0x11]) + w(2168) + w(667) + w(735) + w(855) + w(1710) + w(3223) + bytes([6]) + w(500) + t(len(body)) + body
tzx += bytes([0x12]) + w(2168) + w(100)
tzx += bytes([0x13, 3]) + w(667) + w(735) + w(500)
tzx += bytes([0x14]) + w(855) + w(1710) + bytes([5]) + w(10) + t(3) + bytes([0xA5, 0x5A, 0xF0])
tzx += bytes([0x15]) + w(79) + w(20) + bytes([3]) + t(2) + bytes([0xCC, 0xE0])
tzx += bytes([0x20]) + w(5)
tzx += bytes([0x21, 4]) + b"grp1" + bytes([0x22])
tzx += bytes([0x24]) + w(3) + bytes([0x12]) + w(100) + w(4) + bytes([0x25])
tzx += bytes([0x2A]) + d(0)
tzx += bytes([0x2B]) + d(1) + bytes([1])
tzx += bytes([0x30, 5]) + b"hello"
tzx += bytes([0x31, 2, 4]) + b"note"
tzx += bytes([0x32]) + w(8) + bytes([1, 0, 6]) + b"kolven"
tzx += bytes([0x33, 1, 0, 1, 0])
tzx += bytes([0x35]) + b"custom id 0123ab" + d(2) + b"xy"
tzx += bytes([0x5A]) + b"XTape!\x1a" + bytes([1, 20])
tzx += bytes([0x23]) + w(0xFFFF)
(folder / "plain.tap").write_bytes(b"\x00" + tap)
(folder / "cpc.tap").write_bytes(b"\x01" + tap)
(folder / "blocks.tzx").write_bytes(b"\x00" + tzx)
(folder / "cpc.tzx").write_bytes(b"\x01" + tzx)
PY

# --- Commodore disks (first byte 0: D64, 1: G64, 2: NIB): a D64 from
# cbmconvert; a G64 with a few GCR tracks (header, offset
# table, speed table, then each track's length and bytes).
printf '\x01\x08\x0b\x08\x0a\x00\x99\x22\x48\x49\x22\x00\x00\x00' > hello.prg
cbmconvert -D4 d35.d64 hello.prg >/dev/null 2>&1 && prefix 0 d35.d64 | seed c64_disk_fuzzer d35.d64
python3 - "$out/c64_disk_fuzzer" <<'PY'
import pathlib, struct, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
head = bytearray(b"GCR-1541" + bytes([0, 84]) + struct.pack("<H", 7928) + bytes(84 * 8))
tracks = b""
for entry, fill in ((0, 0x52), (1, 0xFF), (34, 0x55), (83, 0xAA)):
    at = len(head) + len(tracks)
    struct.pack_into("<I", head, 12 + entry * 4, at)
    struct.pack_into("<I", head, 12 + 84 * 4 + entry * 4, 3)
    body = bytes([0xFF] * 5) + bytes([0x52, 0x54, 0xB5, 0x29, 0x4B]) + bytes([fill]) * 300
    tracks += struct.pack("<H", len(body)) + body
(folder / "tracks.g64").write_bytes(b"\x01" + bytes(head) + tracks)
(folder / "raw.nib").write_bytes(b"\x02" + b"MNIB-1541-RAW" + bytes([3, 0, 0]) + bytes(240) + bytes([0x55]) * 512)
PY

# --- FAT12 disk images from mtools for the tunnel's image drive: the first
# 12 bytes name the file to open.
printf 'hello from the disk\r\n' > hello.txt
head -c 5000 /dev/zero | tr '\0' 'b' > long.bin
for f in 360 720; do
  mformat -C -f $f -i fat$f.dsk :: && mcopy -i fat$f.dsk hello.txt long.bin ::
done
{ printf 'HELLO.TXT\0\0\0'; cat fat360.dsk; } | seed tunnel_disk_fuzzer hello360
{ printf 'LONG.BIN\0\0\0\0'; cat fat720.dsk; } | seed tunnel_disk_fuzzer long720
# The same images for the MSX disk manager: a 16-byte prefix (mode bits, then
# three sector addresses: number, side, track, density) before the image.
{ printf '\x01\x01\x00\x00\x01\x00\x05\x00\x01\x03\x01\x09\x00\x00\x27\x02'; cat fat360.dsk; } | seed disk_fuzzer fat360
{ printf '\x07\x02\x00\x01\x00\x01\x01\x00\x00\x4f\x00\xff\xff\x00\x00\x00'; cat fat720.dsk; } | seed disk_fuzzer fat720

# tapeconv's TZX of the TAP seed, for both machines.
tail -c +2 "$out/tape_fuzzer/plain.tap" > plain.tap
if tapeconv plain.tap tapeconv.tzx >/dev/null 2>&1; then
  prefix 0 tapeconv.tzx | seed tape_fuzzer tapeconv.tzx
  prefix 1 tapeconv.tzx | seed tape_fuzzer tapeconv_cpc.tzx
fi

# --- Cartridges: a mapper index, a patch text, CPU writes and reads, then
# the image (pages with their own byte, an "AB" header at 4000h).
python3 - "$out/rom_fuzzer" <<'PY'
import pathlib, struct, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
names = ["ROM", "RAM", "ASCII8", "ASCII8SRAM8", "ASCII16", "ASCII16SRAM2", "ASCII16SRAM8", "KONAMI", "KONAMI4",
         "GENERICKONAMI", "KONAMI5", "KONAMISCC", "KONAMISCC+", "FMPAC", "MSXDOS2", "GENERIC", "NORMAL", "BASIC",
         "ROMPLAIN", "SUPERLODERUNNER", "R-TYPE", "ROOKIEDRIVENX"]
def image(pages):
    b = bytearray()
    for p in range(pages):
        b += bytes([0x10 + p]) * 8192
    b[0:4] = b"AB" + struct.pack("<H", 0x4010)
    return bytes(b)
switches = [(0x5000, 1), (0x6000, 2), (0x7000, 3), (0x8000, 4), (0x9000, 5), (0xB000, 6), (0x77FF, 1), (0x0000, 2)]
ops = b"".join(struct.pack("<HB", a, v) for a, v in switches)
for i, name in enumerate(names):
    patch = b"#10,AA,BB" if i % 2 else b""
    (folder / name.lower().replace("+", "plus")).write_bytes(bytes([i, len(patch), len(switches)]) + patch + ops + image(8))
(folder / "tiny").write_bytes(bytes([0, 0, 1]) + struct.pack("<HB", 0x4000, 1) + b"AB")
(folder / "patch_past_end").write_bytes(bytes([2, 22, 0]) + b"#FFFFFFFFFFFF,01,02,03" + image(2))
PY

# --- Machine files: .z80 snapshots (version 1, plain and compressed), a C64
# CRT cartridge and C64 raw TAP tapes; the first byte picks the reader.
python3 - "$out/snapshot_fuzzer" <<'PY'
import pathlib, struct, sys
folder = pathlib.Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
header = bytearray(30)
header[0:2] = b"\x12\x34"
struct.pack_into("<HHHH", header, 2, 0x5678, 0x9ABC, 0x8000, 0xFF00)
header[12] = 0x20 | (2 << 1)
header[27:30] = b"\x01\x01\x01"
memory = bytearray((i * 7 >> 3) & 0xFF for i in range(0xC000))
memory[0x100:0x200] = b"\xAA" * 256
# Runs of five or more (two or more for EDh) become ED ED count byte. With
# shield_ed a lone EDh takes the next byte along unpacked, as version 1
# writers do; the later pages leave it out and so keep that odd pairing.
def pack(data, shield_ed=False):
    out, i = bytearray(), 0
    while i < len(data):
        b, run = data[i], 1
        while i + run < len(data) and data[i + run] == b and run < 255:
            run += 1
        if run >= 5 or (b == 0xED and run >= 2):
            out += bytes([0xED, 0xED, run, b]); i += run
        elif b == 0xED and shield_ed:
            out += data[i:i + 2]; i += 2
        else:
            out.append(b); i += 1
    return bytes(out)
packed = pack(memory, shield_ed=True) + b"\x00\xED\xED\x00"
(folder / "v1_packed.z80").write_bytes(bytes([0]) + header + packed)
plain = bytearray(header); plain[12] &= ~0x20
(folder / "v1_plain.z80").write_bytes(bytes([0]) + plain + memory)
# Versions 2 and 3: PC 0 in the first header, then the extra header and 16 KB
# pages (a length of FFFFh: stored; otherwise packed as above).
def later(extra_len, mode, pages, packed):
    head = bytearray(header); struct.pack_into("<H", head, 6, 0)
    extra = bytearray(extra_len)
    struct.pack_into("<HBBB", extra, 0, 0x8000, mode, 0x07 if mode >= 3 else 0, 0)
    extra[5] = 0x04; extra[6] = 0x0E
    body = b""
    for n in pages:
        page = bytes([(n * 31 + i) & 0xFF if i % 97 == 0 else n for i in range(16384)])
        data = pack(page) if packed else page
        body += struct.pack("<HB", len(data) if packed else 0xFFFF, n) + data
    return bytes([0]) + bytes(head) + struct.pack("<H", extra_len) + bytes(extra) + body
(folder / "v2_48.z80").write_bytes(later(23, 0, (4, 5, 8), True))
(folder / "v2_128.z80").write_bytes(later(23, 3, range(3, 11), True))
(folder / "v3_128.z80").write_bytes(later(54, 4, range(3, 11), True))
(folder / "v3_48.z80").write_bytes(later(55, 0, (4, 5, 8), False))
crt = bytearray(b"C64 CARTRIDGE   " + struct.pack(">IHHBB", 64, 0x0100, 0, 0, 1) + bytes(6) + b"FUZZ".ljust(32, b"\0"))
for bank in range(2):
    chip = bytes([0x40 + bank]) * 8192
    crt += b"CHIP" + struct.pack(">IHHHH", 16 + len(chip), 0, bank, 0x8000, len(chip)) + chip
(folder / "cart.crt").write_bytes(bytes([1]) + crt)
pulses = bytes([0x30, 0x42, 0x56] * 200) + b"\x00\x10\x27\x00" + bytes([0x2F] * 50)
for version in (0, 1):
    tap = b"C64-TAPE-RAW" + bytes([version, 0, 0, 0]) + struct.pack("<I", len(pulses)) + pulses
    (folder / f"v{version}.tap").write_bytes(bytes([2]) + tap)
PY

# --- XML documents as containers read them (python's ElementTree writes one).
mkdir -p "$out/xml_fuzzer"
cp "$top/tests/scripts/container/container_forms.files/level.xml" "$out/xml_fuzzer/level.xml"
printf '<root><a>1</a><b>two</b><c x="3" y="&amp;"/></root>' > "$out/xml_fuzzer/plain.xml"
printf '<r><l><i>1</i><i>2</i></l><t><![CDATA[a"b\\c]]></t><!-- note --></r>' > "$out/xml_fuzzer/cdata.xml"
python3 -c 'import xml.etree.ElementTree as E,sys; r=E.Element("g"); [E.SubElement(r,"e",n=str(i)).__setattr__("text","v%d"%i) for i in range(3)]; E.ElementTree(r).write(sys.argv[1], encoding="utf-8", xml_declaration=True)' "$out/xml_fuzzer/etree.xml"

echo "seeds written to $out:"
for d in "$out"/*/; do printf '  %-22s %s\n' "$(basename "$d")" "$(ls "$d" | wc -l)"; done
