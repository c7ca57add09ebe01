// SHA-1 as FIPS 180-2 defines it, HMAC after RFC 2104.
#include "foundation/codecs/sha1.h"

#include <cstdio>
#include <cstring>

namespace {

const uint32_t kSha1Initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

uint32_t LoadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

void StoreBigEndian64(uint8_t* p, uint64_t value) {
  StoreBigEndian32(p, static_cast<uint32_t>(value >> 32));
  StoreBigEndian32(p + 4, static_cast<uint32_t>(value));
}

void Sha1Compress(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++) w[t] = LoadBigEndian32(block + 4 * t);
  for (int t = 16; t < 80; t++) w[t] = RotateLeft32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; t++) {
    uint32_t temp = RotateLeft32(a, 5) + Sha1RoundFunction(t, b, c, d) + e + w[t] + Sha1RoundConstant(t);
    e = d;
    d = c;
    c = RotateLeft32(b, 30);
    b = a;
    a = temp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void StateToBytes(const uint32_t state[5], uint8_t digest[20]) {
  for (int i = 0; i < 5; i++) StoreBigEndian32(digest + 4 * i, state[i]);
}

}  // namespace

uint32_t Sha1RoundFunction(int round, uint32_t b, uint32_t c, uint32_t d) {
  if (round < 20) return (b & c) | (~b & d);
  if (round < 40) return b ^ c ^ d;
  if (round < 60) return (b & c) | (b & d) | (c & d);
  return b ^ c ^ d;
}

uint32_t Sha1RoundConstant(int round) {
  static const uint32_t kConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  return kConstants[(round / 20) & 3];
}

uint32_t RotateRight32(uint32_t value, int bits) {
  bits &= 31;
  return bits ? (value >> bits) | (value << (32 - bits)) : value;
}

uint32_t RotateLeft32(uint32_t value, int bits) {
  bits &= 31;
  return bits ? (value << bits) | (value >> (32 - bits)) : value;
}

void Copy64Bytes(void* destination, const void* source) { std::memcpy(destination, source, 64); }

SHA1::SHA1() {
  std::memcpy(state_, kSha1Initial, sizeof(state_));
  std::memset(block_, 0, sizeof(block_));
  hex_[0] = 0;
}

void SHA1::Transform(const uint8_t block[64]) {
  uint8_t copy[64];  // the caller's block may be our own buffer being refilled
  Copy64Bytes(copy, block);
  Sha1Compress(state_, copy);
}

void SHA1::Update(const void* bytes, size_t length) {
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  size_t index = static_cast<size_t>((bitCount_ / 8) % 64);
  bitCount_ += static_cast<uint64_t>(length) * 8;
  if (index + length < 64) {
    if (length) std::memcpy(block_ + index, input, length);
    return;
  }
  size_t first = 64 - index;
  std::memcpy(block_ + index, input, first);
  Transform(block_);
  size_t done = first;
  for (; done + 64 <= length; done += 64) Transform(input + done);
  if (length > done) std::memcpy(block_, input + done, length - done);
}

void SHA1::Final() {
  uint8_t count[8];
  StoreBigEndian64(count, bitCount_);
  static const uint8_t kMark = 0x80, kZero = 0;
  Update(&kMark, 1);
  while ((bitCount_ / 8) % 64 != 56) Update(&kZero, 1);
  Update(count, 8);
}

void SHA1::DigestBytes(uint8_t digest[20]) const { StateToBytes(state_, digest); }

const char* SHA1::GetHex() {
  if (hex_[0]) return hex_;
  Final();
  uint8_t digest[20];
  DigestBytes(digest);
  for (int i = 0; i < 20; i++) std::snprintf(hex_ + 2 * i, 3, "%02x", digest[i]);
  return hex_;
}

void Sha1Buffer(uint8_t* buffer, size_t length, uint8_t digest[20]) {
  size_t blocks = (length + 9 + 63) / 64;
  size_t padded = blocks * 64;
  std::memset(buffer + length, 0, padded - length);
  buffer[length] = 0x80;
  StoreBigEndian64(buffer + padded - 8, static_cast<uint64_t>(length) * 8);
  uint32_t state[5];
  std::memcpy(state, kSha1Initial, sizeof(state));
  for (size_t i = 0; i < blocks; i++) Sha1Compress(state, buffer + 64 * i);
  StateToBytes(state, digest);
}

// Both passes run incrementally, so the message needs no work area and has no
// size limit.
void HmacSha1(const void* key, int keyLength, const void* message, size_t messageLength,
              uint8_t digest[20]) {
  uint8_t keyBlock[64] = {};
  if (keyLength > 64) {
    SHA1 keyHash;
    keyHash.Update(key, static_cast<size_t>(keyLength));
    keyHash.Final();
    keyHash.DigestBytes(keyBlock);
  } else if (keyLength > 0) {
    std::memcpy(keyBlock, key, static_cast<size_t>(keyLength));
  }

  uint8_t pad[64];
  for (int i = 0; i < 64; i++) pad[i] = keyBlock[i] ^ 0x36;
  SHA1 inner;
  inner.Update(pad, 64);
  inner.Update(message, messageLength);
  inner.Final();
  uint8_t innerDigest[20];
  inner.DigestBytes(innerDigest);

  for (int i = 0; i < 64; i++) pad[i] = keyBlock[i] ^ 0x5c;
  SHA1 outer;
  outer.Update(pad, 64);
  outer.Update(innerDigest, 20);
  outer.Final();
  outer.DigestBytes(digest);
}
