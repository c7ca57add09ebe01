// Block-compressed texture formats (DXT1 to DXT5): 4 x 4 texel blocks of 8 or
// 16 bytes. Decoding gives exact 8-bit channels, so a sampled texel, a read
// back and a test's own arithmetic agree to the bit. The encoder exists for the
// mip chain filtered from level 0; it is simple and deterministic, not tuned.
//
// DXT2 and DXT4 decode like DXT3 and DXT5: their colour is premultiplied by
// alpha in the file and the sampler returns it as stored, as the platform's
// samplers do. DXT2 to DXT5 always use the four-colour block; only DXT1 has
// the three-colour block with a transparent black entry.
#pragma once
#include <cstdint>

namespace gfx {

bool IsBlockFormat(uint32_t format);
// Bytes of one 4 x 4 block: 8 for DXT1, 16 for the others, 0 for other formats.
uint32_t BlockBytes(uint32_t format);
// Blocks along a side of the given texel count (a partial block counts whole).
inline uint32_t BlocksAlong(uint32_t side) { return (side + 3) / 4; }

// One texel (x, y from 0 to 3) of a block as an ARGB word.
uint32_t DecodeBlockTexel(uint32_t format, const uint8_t* block, uint32_t x, uint32_t y);
// The 16 texels of a block, row by row, as ARGB words.
void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t argb[16]);
// Packs 16 ARGB texels (row by row) into one block of the format.
void EncodeBlock(uint32_t format, const uint32_t argb[16], uint8_t* block);

}  // namespace gfx
