// Pletter, the LZ77 format of small 8-bit machines: flag bits in flag bytes
// inside the stream, interleaved gamma lengths, and long offsets in one of six
// widths chosen per stream (the "mode"). The packer writes an optimal parse.
#pragma once
#include <cstdint>

// Packs length bytes into output. Returns the packed size; 0 for an empty
// input (nothing is written); -1 when outputSize is too small or memory is
// short. Twice the input's length always suffices from 6 bytes up.
int PletterPack(const void* input, uint32_t length, void* output, uint32_t outputSize);

// Unpacks a stream up to its end code. Returns the unpacked length; 0 for an
// empty input, a damaged stream (a copy from before the output's start, input
// that runs out before the end code) or output that would exceed outputSize.
uint32_t PletterUnpack(const void* input, uint32_t inputSize, void* output, uint32_t outputSize);
