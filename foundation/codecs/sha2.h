// SHA-224, SHA-256, SHA-384 and SHA-512 (FIPS 180-2): Init / Update / Final on
// a context, or the one-shot form. Digests are big-endian state words.
#pragma once
#include <cstddef>
#include <cstdint>

struct Sha256Context {  // also SHA-224
  uint64_t totalLength;  // bytes of the full blocks already compressed
  uint32_t waiting;      // bytes held in block
  uint8_t block[2 * 64];
  uint32_t state[8];
};

struct Sha512Context {  // also SHA-384
  uint64_t totalLength;
  uint32_t waiting;
  uint8_t block[2 * 128];
  uint64_t state[8];
};

void Sha224Init(Sha256Context* context);
void Sha224Update(Sha256Context* context, const void* bytes, size_t length);
void Sha224Final(Sha256Context* context, uint8_t digest[28]);
void Sha224(const void* bytes, size_t length, uint8_t digest[28]);

void Sha256Init(Sha256Context* context);
void Sha256Update(Sha256Context* context, const void* bytes, size_t length);
void Sha256Final(Sha256Context* context, uint8_t digest[32]);
void Sha256(const void* bytes, size_t length, uint8_t digest[32]);

void Sha384Init(Sha512Context* context);
void Sha384Update(Sha512Context* context, const void* bytes, size_t length);
void Sha384Final(Sha512Context* context, uint8_t digest[48]);
void Sha384(const void* bytes, size_t length, uint8_t digest[48]);

void Sha512Init(Sha512Context* context);
void Sha512Update(Sha512Context* context, const void* bytes, size_t length);
void Sha512Final(Sha512Context* context, uint8_t digest[64]);
void Sha512(const void* bytes, size_t length, uint8_t digest[64]);

// Compress blockCount whole blocks (64 or 128 bytes each) into the state.
void Sha256Transform(Sha256Context* context, const uint8_t* blocks, size_t blockCount);
void Sha512Transform(Sha512Context* context, const uint8_t* blocks, size_t blockCount);
