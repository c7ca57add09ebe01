// SHA-1 for the HTTP client and the hashing natives: an incremental object that
// keeps its digest as lower-case hex text, a one-shot form over a caller's
// padded buffer, and HMAC-SHA1.
#pragma once
#include <cstddef>
#include <cstdint>

class SHA1 {
 public:
  SHA1();
  ~SHA1() = default;

  // Any length; the bit count is kept in 64 bits.
  void Update(const void* bytes, size_t length);
  // The first call pads and finishes the digest; later calls return the same
  // text and ignore bytes added since.
  const char* GetHex();

  void Final();
  void Transform(const uint8_t block[64]);

 private:
  friend void HmacSha1(const void* key, int keyLength, const void* message, size_t messageLength,
                       uint8_t digest[20]);
  void DigestBytes(uint8_t digest[20]) const;

  uint32_t state_[5];
  uint64_t bitCount_ = 0;
  uint8_t block_[64];
  char hex_[41];  // empty until GetHex has run
};

// One-shot SHA-1 that pads in place: the buffer must hold
// ((length + 9 + 63) / 64) * 64 bytes.
void Sha1Buffer(uint8_t* buffer, size_t length, uint8_t digest[20]);

// HMAC-SHA1 (RFC 2104). The message may have any length. A key length of 0 or
// less means an empty key.
void HmacSha1(const void* key, int keyLength, const void* message, size_t messageLength,
              uint8_t digest[20]);

uint32_t Sha1RoundFunction(int round, uint32_t b, uint32_t c, uint32_t d);
uint32_t Sha1RoundConstant(int round);
uint32_t RotateRight32(uint32_t value, int bits);
uint32_t RotateLeft32(uint32_t value, int bits);
void Copy64Bytes(void* destination, const void* source);
