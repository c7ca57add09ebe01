// ".cbb", the engine's own byte compression: LZ77 over a 2048-byte window with
// one offset byte, Elias-gamma lengths and flag bits gathered in flag bytes
// inside the stream. A packed block starts with the magic and the unpacked
// length (both 32-bit little-endian).
#pragma once
#include <cstdint>

constexpr uint32_t kCbbMagic = 0xFF00FF00;
constexpr uint32_t kCbbHeaderSize = 8;

// Unpacks a block into output. With checkHeader the block starts with the
// magic and the unpacked length; without it, with the length alone. Returns
// the unpacked length, or 0 when the magic is wrong, the length exceeds
// outputSize (nothing is written then) or the stream is damaged (a copy from
// before the output's start, a copy past the length, input that runs out).
uint32_t CbbDepack(void* output, uint32_t outputSize, const void* input, uint32_t inputSize,
                   bool checkHeader);

// Packs length bytes into output as a headed block. Returns the packed size
// (everything the unpacker reads; the closing token after it is written too),
// or -1 for an empty input or when the block of outputSize bytes is too small.
int CbbPackBuffer(const void* input, uint32_t length, void* output, uint32_t outputSize);

// Packs a disk file in place: the block goes to path + ".cbb", which then
// replaces the source. Returns the packed file's size (12 for an empty file),
// or -1 when the source cannot be read or the packed file cannot be written;
// the source is then left as it was.
int CbbPackFile(const char* path);
