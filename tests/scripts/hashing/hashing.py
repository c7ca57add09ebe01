#!/usr/bin/env python3
"""Writes hashing.pi and hashing.out: CRC-32, SHA-1 and HMAC-SHA1 of texts and
buffers (values from python3's zlib, hashlib and hmac), incremental SHA-1 in
pieces, and what values without bytes and dead handles give."""
import hashlib
import hmac
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402

FOX = "The quick brown fox jumps over the lazy dog"
# Texts the script builds itself: long ones cross the 64-byte blocks and the
# 4,160-byte mark.
LONG = {"long5000": "0123456789" * 500, "long4161": "x" * 4161, "long64": "k" * 64, "long65": "k" * 65,
        "long100k": "abcdefghijklmnopqrstuvwxyz" * 4000}
TEXTS = ["", "a", "abc", "123456789", FOX, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"]
BUFFERS = ["", "00", "00ff10", "616263", "deadbeef00000001"]
HMACS = [("key", FOX), ("", ""), ("Jefe", "what do ya want for nothing?"), ("k", "")]


def q(text):
    return '"%s"' % text


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def crc(data):
    return str(zlib.crc32(data))


def rows():
    out = []
    for t in TEXTS:
        b = t.encode("latin-1")
        out.append(row_raw("CRC32 of %r" % t, "Crypto_CRC32(%s)" % q(t), crc(b)))
        out.append(row_raw("SHA1 of %r" % t, "Crypto_SHA1(%s)" % q(t), sha1(b)))
    for name, t in LONG.items():
        b = t.encode("latin-1")
        out.append(row_raw("CRC32 of %s" % name, "Crypto_CRC32(%s)" % name, crc(b)))
        out.append(row_raw("SHA1 of %s" % name, "Crypto_SHA1(%s)" % name, sha1(b)))
        out.append(row_raw("HMAC of %s" % name, "Crypto_HMAC_SHA1(\"secret\", %s)" % name,
                           hmac.new(b"secret", b, hashlib.sha1).hexdigest()))
        out.append(row_raw("HMAC with key %s" % name, "Crypto_HMAC_SHA1(%s, \"msg\")" % name,
                           hmac.new(b, b"msg", hashlib.sha1).hexdigest()))
    for h in BUFFERS:
        b = bytes.fromhex(h)
        out.append(row_raw("CRC32 of buffer %s" % h, "Crypto_CRC32(FromHex(%s))" % q(h), crc(b)))
        out.append(row_raw("SHA1 of buffer %s" % h, "Crypto_SHA1(FromHex(%s))" % q(h), sha1(b)))
    for key, msg in HMACS:
        out.append(row_raw("HMAC %r %r" % (key, msg), "Crypto_HMAC_SHA1(%s, %s)" % (q(key), q(msg)),
                           hmac.new(key.encode(), msg.encode(), hashlib.sha1).hexdigest()))
    # HMAC results whose digest has bytes below 0x10 keep two digits each.
    for i in range(40):
        d = hmac.new(b"pad", ("m%d" % i).encode(), hashlib.sha1).digest()
        if any(x < 0x10 for x in d):
            out.append(row_raw("HMAC m%d length" % i, "strlen(Crypto_HMAC_SHA1(\"pad\", \"m%d\"))" % i, "40"))
            out.append(row_raw("HMAC m%d" % i, "Crypto_HMAC_SHA1(\"pad\", \"m%d\")" % i, d.hex()))
            break
    # Values without bytes: numbers and lists are not texts here.
    out.append(row_raw("CRC32 of the number 5", "Crypto_CRC32(5)", "0"))
    out.append(row_raw("SHA1 of the number 5", "Crypto_SHA1(5)", ""))
    out.append(row_raw("SHA1 of a list", "Crypto_SHA1([1, 2])", ""))
    # Incremental: pieces, counts, finalised digests that stay.
    out.append(row_raw("pieces a + bc", "PiecesABC()", sha1(b"abc")))
    out.append(row_raw("Get after another update", "GetTwice()", sha1(b"abc") + " " + sha1(b"abc")))
    out.append(row_raw("count 2 of bcdef, count 0, count -1", "Counts()", sha1(b"abc" + b"xyz")))
    out.append(row_raw("count above the length", "CountAbove()", sha1(b"abc")))
    out.append(row_raw("pieces of long5000", "PiecesLong()", sha1(LONG["long5000"].encode())))
    out.append(row_raw("buffer and number pieces", "PiecesBuffer()", sha1(bytes.fromhex("00ff10") + b"z")))
    out.append(row_raw("nothing added", "Nothing()", sha1(b"")))
    out.append(row_raw("handle is not null", "Crypto_SHA1_New() != 0", "true"))
    out.append(row_raw("deleted, null and foreign handles", "DeadHandles()", "[\"\", \"\", \"\"]"))
    return out


PRELUDE = "\n".join(['%s = "";' % n for n in LONG] + [
    "for (i = 0; i < 500; i++) long5000 += \"0123456789\";",
    "for (i = 0; i < 4161; i++) long4161 += \"x\";",
    "for (i = 0; i < 64; i++) long64 += \"k\";",
    "long65 = long64 + \"k\";",
    "for (i = 0; i < 4000; i++) long100k += \"abcdefghijklmnopqrstuvwxyz\";",
])

EXTRA = """  function FromHex(text) {
    b = Buffer_New();
    Buffer_FromHEXString(b, text);
    return b;
  }
  function PiecesABC() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Update(h, "a"); Crypto_SHA1_Update(h, "bc");
    s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function GetTwice() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Update(h, "abc"); s = Crypto_SHA1_Get(h);
    Crypto_SHA1_Update(h, "more"); s = s + " " + Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function Counts() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Update(h, "a"); Crypto_SHA1_Update(h, "bcdef", 2);
    Crypto_SHA1_Update(h, "ignored", 0); Crypto_SHA1_Update(h, "xyz", -1);
    s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function CountAbove() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Update(h, "abc", 1000);
    s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function PiecesLong() {
    h = Crypto_SHA1_New();
    for (i = 0; i < 500; i++) Crypto_SHA1_Update(h, "0123456789");
    s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function PiecesBuffer() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Update(h, FromHex("00ff10")); Crypto_SHA1_Update(h, 12345);
    Crypto_SHA1_Update(h, "z"); s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function Nothing() {
    h = Crypto_SHA1_New(); s = Crypto_SHA1_Get(h); Crypto_SHA1_Delete(h); return s;
  }
  function DeadHandles() {
    h = Crypto_SHA1_New(); Crypto_SHA1_Delete(h); Crypto_SHA1_Update(h, "a"); Crypto_SHA1_Delete(h);
    Crypto_SHA1_Delete(0); Crypto_SHA1_Update(0, "a");
    b = Buffer_New(4);
    return [Crypto_SHA1_Get(h), Crypto_SHA1_Get(0), Crypto_SHA1_Get(b)];
  }""".splitlines()

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "hashing", """
The hashing natives: CRC-32, SHA-1 and HMAC-SHA1 of texts (also longer than
4,160 bytes and keys longer than a block) and of buffers with zero bytes,
incremental SHA-1 in pieces and with counts, a digest that stays after a later
update, values without bytes and dead or foreign handles.""", rows(), extra_lines=EXTRA, prelude=PRELUDE)
