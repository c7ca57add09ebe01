// The SHA-2 family after FIPS 180-2. SHA-224 and SHA-384 are SHA-256 and
// SHA-512 with other initial values and a shorter digest.
#include "foundation/codecs/sha2.h"

#include <cstring>

#include "foundation/codecs/sha1.h"

namespace {

const uint32_t kSha224Initial[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                    0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
const uint64_t kSha384Initial[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                    0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                    0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
const uint64_t kSha512Initial[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                    0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                    0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

uint64_t RotateRight64(uint64_t value, int bits) { return (value >> bits) | (value << (64 - bits)); }

uint32_t Load32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t Load64(const uint8_t* p) { return (uint64_t{Load32(p)} << 32) | Load32(p + 4); }

void Store32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void Store64(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

void Compress256(uint32_t state[8], const uint8_t* block) {
  uint32_t w[64];
  for (int t = 0; t < 16; t++) w[t] = Load32(block + 4 * t);
  for (int t = 16; t < 64; t++) {
    uint32_t s0 = RotateRight32(w[t - 15], 7) ^ RotateRight32(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = RotateRight32(w[t - 2], 17) ^ RotateRight32(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t v[8];
  std::memcpy(v, state, sizeof(v));
  for (int t = 0; t < 64; t++) {
    uint32_t e = v[4], a = v[0];
    uint32_t sum1 = RotateRight32(e, 6) ^ RotateRight32(e, 11) ^ RotateRight32(e, 25);
    uint32_t choice = (e & v[5]) ^ (~e & v[6]);
    uint32_t t1 = v[7] + sum1 + choice + kSha256K[t] + w[t];
    uint32_t sum0 = RotateRight32(a, 2) ^ RotateRight32(a, 13) ^ RotateRight32(a, 22);
    uint32_t majority = (a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]);
    uint32_t t2 = sum0 + majority;
    std::memmove(v + 1, v, 7 * sizeof(uint32_t));
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (int i = 0; i < 8; i++) state[i] += v[i];
}

void Compress512(uint64_t state[8], const uint8_t* block) {
  uint64_t w[80];
  for (int t = 0; t < 16; t++) w[t] = Load64(block + 8 * t);
  for (int t = 16; t < 80; t++) {
    uint64_t s0 = RotateRight64(w[t - 15], 1) ^ RotateRight64(w[t - 15], 8) ^ (w[t - 15] >> 7);
    uint64_t s1 = RotateRight64(w[t - 2], 19) ^ RotateRight64(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint64_t v[8];
  std::memcpy(v, state, sizeof(v));
  for (int t = 0; t < 80; t++) {
    uint64_t e = v[4], a = v[0];
    uint64_t sum1 = RotateRight64(e, 14) ^ RotateRight64(e, 18) ^ RotateRight64(e, 41);
    uint64_t choice = (e & v[5]) ^ (~e & v[6]);
    uint64_t t1 = v[7] + sum1 + choice + kSha512K[t] + w[t];
    uint64_t sum0 = RotateRight64(a, 28) ^ RotateRight64(a, 34) ^ RotateRight64(a, 39);
    uint64_t majority = (a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]);
    uint64_t t2 = sum0 + majority;
    std::memmove(v + 1, v, 7 * sizeof(uint64_t));
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (int i = 0; i < 8; i++) state[i] += v[i];
}

// Shared block handling of both families; Context is one of the two context
// types, Transform its compression.
template <size_t BlockSize, typename Context, typename TransformFn>
void UpdateBlocks(Context* context, const void* bytes, size_t length, TransformFn transform) {
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  size_t room = BlockSize - context->waiting;
  size_t take = length < room ? length : room;
  if (take) std::memcpy(context->block + context->waiting, input, take);
  if (context->waiting + length < BlockSize) {
    context->waiting += static_cast<uint32_t>(length);
    return;
  }
  transform(context, context->block, 1);
  size_t rest = length - take;
  size_t whole = rest / BlockSize;
  transform(context, input + take, whole);
  size_t left = rest % BlockSize;
  if (left) std::memcpy(context->block, input + take + whole * BlockSize, left);
  context->waiting = static_cast<uint32_t>(left);
  context->totalLength += (whole + 1) * BlockSize;
}

// Padding: 0x80, zeros, then the bit length big-endian in the last lengthBytes
// bytes; two blocks when the waiting bytes leave no room for the mark and length.
template <size_t BlockSize, size_t LengthBytes, typename Context, typename TransformFn>
void PadAndFinish(Context* context, TransformFn transform) {
  size_t blocks = context->waiting > BlockSize - LengthBytes - 1 ? 2 : 1;
  size_t padded = blocks * BlockSize;
  uint64_t bits = (context->totalLength + context->waiting) * 8;
  std::memset(context->block + context->waiting, 0, padded - context->waiting);
  context->block[context->waiting] = 0x80;
  Store64(context->block + padded - 8, bits);  // higher length bytes stay 0
  transform(context, context->block, blocks);
}

void Init256(Sha256Context* context, const uint32_t initial[8]) {
  context->totalLength = 0;
  context->waiting = 0;
  std::memcpy(context->state, initial, sizeof(context->state));
}

void Init512(Sha512Context* context, const uint64_t initial[8]) {
  context->totalLength = 0;
  context->waiting = 0;
  std::memcpy(context->state, initial, sizeof(context->state));
}

void Final256(Sha256Context* context, uint8_t* digest, int words) {
  PadAndFinish<64, 8>(context, Sha256Transform);
  for (int i = 0; i < words; i++) Store32(digest + 4 * i, context->state[i]);
}

void Final512(Sha512Context* context, uint8_t* digest, int words) {
  PadAndFinish<128, 16>(context, Sha512Transform);
  for (int i = 0; i < words; i++) Store64(digest + 8 * i, context->state[i]);
}

}  // namespace

void Sha256Transform(Sha256Context* context, const uint8_t* blocks, size_t blockCount) {
  for (size_t i = 0; i < blockCount; i++) Compress256(context->state, blocks + 64 * i);
}

void Sha512Transform(Sha512Context* context, const uint8_t* blocks, size_t blockCount) {
  for (size_t i = 0; i < blockCount; i++) Compress512(context->state, blocks + 128 * i);
}

void Sha224Init(Sha256Context* context) { Init256(context, kSha224Initial); }
void Sha224Update(Sha256Context* context, const void* bytes, size_t length) {
  UpdateBlocks<64>(context, bytes, length, Sha256Transform);
}
void Sha224Final(Sha256Context* context, uint8_t digest[28]) { Final256(context, digest, 7); }
void Sha224(const void* bytes, size_t length, uint8_t digest[28]) {
  Sha256Context context;
  Sha224Init(&context);
  Sha224Update(&context, bytes, length);
  Sha224Final(&context, digest);
}

void Sha256Init(Sha256Context* context) { Init256(context, kSha256Initial); }
void Sha256Update(Sha256Context* context, const void* bytes, size_t length) {
  UpdateBlocks<64>(context, bytes, length, Sha256Transform);
}
void Sha256Final(Sha256Context* context, uint8_t digest[32]) { Final256(context, digest, 8); }
void Sha256(const void* bytes, size_t length, uint8_t digest[32]) {
  Sha256Context context;
  Sha256Init(&context);
  Sha256Update(&context, bytes, length);
  Sha256Final(&context, digest);
}

void Sha384Init(Sha512Context* context) { Init512(context, kSha384Initial); }
void Sha384Update(Sha512Context* context, const void* bytes, size_t length) {
  UpdateBlocks<128>(context, bytes, length, Sha512Transform);
}
void Sha384Final(Sha512Context* context, uint8_t digest[48]) { Final512(context, digest, 6); }
void Sha384(const void* bytes, size_t length, uint8_t digest[48]) {
  Sha512Context context;
  Sha384Init(&context);
  Sha384Update(&context, bytes, length);
  Sha384Final(&context, digest);
}

void Sha512Init(Sha512Context* context) { Init512(context, kSha512Initial); }
void Sha512Update(Sha512Context* context, const void* bytes, size_t length) {
  UpdateBlocks<128>(context, bytes, length, Sha512Transform);
}
void Sha512Final(Sha512Context* context, uint8_t digest[64]) { Final512(context, digest, 8); }
void Sha512(const void* bytes, size_t length, uint8_t digest[64]) {
  Sha512Context context;
  Sha512Init(&context);
  Sha512Update(&context, bytes, length);
  Sha512Final(&context, digest);
}
