#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/codecs/sha1.h"
#include "foundation/codecs/sha2.h"
#include "tests/support/test_support.h"

namespace {

const char kTwoBlock448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const char kTwoBlock896[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
    "mnopqrstnopqrstu";

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(two, sizeof(two), "%02x", bytes[i]);
    text += two;
  }
  return text;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

std::string Sha1Hex(const void* bytes, size_t n) {
  SHA1 sha;
  sha.Update(bytes, n);
  return sha.GetHex();
}

// One-shot SHA-1 of a copy, since Sha1Buffer pads in place.
std::string Sha1BufferHex(const void* bytes, size_t n) {
  std::vector<uint8_t> work((n + 9 + 63) / 64 * 64);
  if (n) std::memcpy(work.data(), bytes, n);
  uint8_t digest[20];
  Sha1Buffer(work.data(), n, digest);
  return Hex(digest, 20);
}

std::string HmacHex(const std::string& key, const std::string& message) {
  uint8_t digest[20];
  HmacSha1(key.data(), static_cast<int>(key.size()), message.data(), message.size(), digest);
  return Hex(digest, 20);
}

// Digest of every SHA-2 member, fed in chunks of the given size (0 = one call).
struct Sha2Digests {
  std::string sha224, sha256, sha384, sha512;
};

Sha2Digests Sha2Chunked(const std::vector<uint8_t>& data, size_t chunk) {
  Sha256Context c224, c256;
  Sha512Context c384, c512;
  Sha224Init(&c224);
  Sha256Init(&c256);
  Sha384Init(&c384);
  Sha512Init(&c512);
  size_t step = chunk ? chunk : (data.empty() ? 1 : data.size());
  for (size_t at = 0; at < data.size(); at += step) {
    size_t n = std::min(step, data.size() - at);
    Sha224Update(&c224, data.data() + at, n);
    Sha256Update(&c256, data.data() + at, n);
    Sha384Update(&c384, data.data() + at, n);
    Sha512Update(&c512, data.data() + at, n);
  }
  uint8_t d224[28], d256[32], d384[48], d512[64];
  Sha224Final(&c224, d224);
  Sha256Final(&c256, d256);
  Sha384Final(&c384, d384);
  Sha512Final(&c512, d512);
  return {Hex(d224, 28), Hex(d256, 32), Hex(d384, 48), Hex(d512, 64)};
}

// The first field of a coreutils checksum line for the given file.
std::string ToolDigest(const kt::TempDir& dir, const char* tool, const std::string& file) {
  std::string out = dir.File(std::string(tool) + ".out");
  EXPECT_EQ(kt::RunCommand(std::string(tool) + " '" + file + "' > '" + out + "'"), 0);
  std::string line = kt::ReadFileText(out);
  return line.substr(0, line.find(' '));
}

}  // namespace

TEST(Sha1, StandardExamplesAsLowerCaseHex) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {kTwoBlock448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha1Hex(c.message.data(), c.message.size()), c.digest) << c.message.size();
    EXPECT_EQ(Sha1BufferHex(c.message.data(), c.message.size()), c.digest) << c.message.size();
  }
}

TEST(Sha1, SplitUpdatesAndFrozenDigest) {
  SHA1 pieces;
  pieces.Update("a", 1);
  pieces.Update("b", 1);
  pieces.Update("c", 1);
  std::string first = pieces.GetHex();
  EXPECT_EQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");
  pieces.Update("more bytes", 10);
  EXPECT_EQ(std::string(pieces.GetHex()), first);

  // Chunk sizes that straddle the 64-byte block in every way.
  std::vector<uint8_t> data = RandomBytes(5000, 7);
  std::string whole = Sha1Hex(data.data(), data.size());
  for (size_t chunk : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 1000u}) {
    SHA1 sha;
    for (size_t at = 0; at < data.size(); at += chunk) sha.Update(data.data() + at, std::min(chunk, data.size() - at));
    EXPECT_EQ(std::string(sha.GetHex()), whole) << chunk;
  }
}

TEST(Sha2, StandardExamples) {
  auto bytes = [](const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); };
  Sha2Digests abc = Sha2Chunked(bytes("abc"), 0);
  EXPECT_EQ(abc.sha224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
  EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(abc.sha384,
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(abc.sha512,
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce80e2a9ac94fa54ca49f");
  Sha2Digests m448 = Sha2Chunked(bytes(kTwoBlock448), 0);
  EXPECT_EQ(m448.sha224, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525");
  EXPECT_EQ(m448.sha256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  Sha2Digests m896 = Sha2Chunked(bytes(kTwoBlock896), 0);
  EXPECT_EQ(m896.sha384,
            "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039");
  EXPECT_EQ(m896.sha512,
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
            "c7d329eeb6dd26545e96e55b874be909");

  // The one-shot forms agree with Init/Update/Final.
  uint8_t d224[28], d256[32], d384[48], d512[64];
  Sha224("abc", 3, d224);
  Sha256("abc", 3, d256);
  Sha384("abc", 3, d384);
  Sha512("abc", 3, d512);
  EXPECT_EQ(Hex(d224, 28), abc.sha224);
  EXPECT_EQ(Hex(d256, 32), abc.sha256);
  EXPECT_EQ(Hex(d384, 48), abc.sha384);
  EXPECT_EQ(Hex(d512, 64), abc.sha512);
}

// Every padding boundary of both block sizes, checked against coreutils on a
// file written here.
TEST(Sha, MatchesCoreutilsAcrossPaddingBoundaries) {
  kt::TempDir dir;
  std::string file = dir.File("data.bin");
  const size_t sizes[] = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 1000, 300001};
  for (size_t size : sizes) {
    std::vector<uint8_t> data = RandomBytes(size, static_cast<uint32_t>(size) + 1);
    kt::WriteFileText(file, std::string(data.begin(), data.end()));
    std::string sha1 = ToolDigest(dir, "sha1sum", file);
    EXPECT_EQ(Sha1Hex(data.data(), data.size()), sha1) << size;
    EXPECT_EQ(Sha1BufferHex(data.data(), data.size()), sha1) << size;
    std::string sha224 = ToolDigest(dir, "sha224sum", file);
    std::string sha256 = ToolDigest(dir, "sha256sum", file);
    std::string sha384 = ToolDigest(dir, "sha384sum", file);
    std::string sha512 = ToolDigest(dir, "sha512sum", file);
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{63}, size_t{129}}) {
      if (chunk == 1 && size > 2000) continue;
      Sha2Digests d = Sha2Chunked(data, chunk);
      EXPECT_EQ(d.sha224, sha224) << size << " chunk " << chunk;
      EXPECT_EQ(d.sha256, sha256) << size << " chunk " << chunk;
      EXPECT_EQ(d.sha384, sha384) << size << " chunk " << chunk;
      EXPECT_EQ(d.sha512, sha512) << size << " chunk " << chunk;
    }
  }
}

TEST(HmacSha1, Rfc2202Cases) {
  struct Case {
    std::string key, message;
    const char* digest;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
                   "\x17\x18\x19"),
       std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) EXPECT_EQ(HmacHex(c.key, c.message), c.digest) << c.message;

  // The long key is hashed from a copy: the caller's bytes stay as they were.
  std::string key(80, '\xaa');
  HmacHex(key, "x");
  EXPECT_EQ(key, std::string(80, '\xaa'));
}

// Keys at the block boundary, an empty key and messages far beyond one work
// area, checked against Python's hmac module (one run for every pair).
TEST(HmacSha1, MatchesPythonForBoundaryKeysAndLongMessages) {
  kt::TempDir dir;
  const size_t keySizes[] = {0, 63, 64, 65};
  const size_t messageSizes[] = {0, 4151, 4152, 100000};
  std::vector<std::string> keys, messages;
  for (size_t i = 0; i < 4; i++) {
    std::vector<uint8_t> key = RandomBytes(keySizes[i], 100 + static_cast<uint32_t>(i));
    std::vector<uint8_t> message = RandomBytes(messageSizes[i], 200 + static_cast<uint32_t>(i));
    keys.emplace_back(key.begin(), key.end());
    messages.emplace_back(message.begin(), message.end());
    kt::WriteFileText(dir.File("key" + std::to_string(i)), keys.back());
    kt::WriteFileText(dir.File("message" + std::to_string(i)), messages.back());
  }
  std::string script =
      "import hmac,hashlib,sys; d=sys.argv[1]; r=lambda n: open(d+'/'+n,'rb').read(); "
      "[print(hmac.new(r('key%d'%k),r('message%d'%m),hashlib.sha1).hexdigest()) for k in range(4) for m in range(4)]";
  ASSERT_EQ(kt::RunCommand("python3 -c \"" + script + "\" '" + dir.path() + "' > '" + dir.File("out") + "'"), 0);
  std::string expected = kt::ReadFileText(dir.File("out"));
  ASSERT_EQ(expected.size(), 16u * 41);
  for (size_t k = 0; k < 4; k++)
    for (size_t m = 0; m < 4; m++)
      EXPECT_EQ(HmacHex(keys[k], messages[m]), expected.substr((k * 4 + m) * 41, 40)) << keySizes[k] << "/" << messageSizes[m];

  // A negative key length counts as an empty key.
  uint8_t digest[20];
  HmacSha1("ignored", -5, "abc", 3, digest);
  EXPECT_EQ(Hex(digest, 20), HmacHex("", "abc"));
}
