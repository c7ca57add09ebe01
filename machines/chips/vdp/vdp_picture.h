// The picture side of the MSX video chip: one line renderer per screen mode
// drawing blocks of a frame row into the chip's frame buffer as the beam
// advances, the sprite evaluation that prepares the next line, and the fixed
// colour tables. Every piece of per-line state lives here, one set per chip,
// so two machines never draw into each other's rows.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/chips/vdp/msx_vdp.h"

class QEN_Texture;

class VdpPicture final : public VdpLineRenderer {
 public:
  static constexpr uint32_t kFrameWidth = 672, kFrameHeight = 313;

  explicit VdpPicture(MSX_VDP& vdp);
  void RenderBlocks(MSX_VDP& vdp, int32_t row, int32_t from, int32_t to) override;

  // After a mode change: the renderer and its sprite mode.
  void SelectMode();
  // Both shown lines become the no-sprites line.
  void ClearSprites();
  void BuildColourTables();

  // The frame with the line being drawn brought up to date.
  MachineFrameBuffer& Frame() {
    Flush();
    return frame_;
  }
  // The rows changed since the last call go to the texture (every row after
  // a change of texture or of width; the texture keeps the others).
  void CopyChangedRows(QEN_Texture* texture, int32_t rows);
  // The texture was written some other way: the next copy takes every row.
  void ForgetCopies() { copied_to_ = nullptr; }
  // The frame was written some other way: every line is drawn again.
  void ForgetLines();
  uint32_t G7Colour(uint8_t byte) const { return g7_[byte]; }
  uint32_t G7SpriteColour(uint32_t code) const { return g7_sprite_[code & 15]; }
  uint32_t YjkColour(uint32_t y, uint32_t j, uint32_t k) const {
    return yjk_[((y & 31) << 12) | ((j & 63) << 6) | (k & 63)];
  }
  // Test hooks: off draws every line even where its row already holds it;
  // the count of lines left as they were.
  void SetLineReuse(bool on) {
    reuse_ = on;
    ForgetLines();
  }
  uint64_t ReusedLines() const { return reused_lines_; }

 private:
  enum class Kind : uint8_t {
    kBlank,
    kText1,
    kTextG2,
    kTextMulti,
    kText2,
    kColourText,
    kG1,
    kG2,
    kMulti,
    kG4,
    kG5,
    kG6,
    kG7,
    kMode9,
    kYjk,
    kYjkYae,
  };

  void BeginLine(int32_t line);
  void DrawBlock(int32_t block, bool shown);
  void EndLine();
  // A whole bitmap line whose inputs match those its row was last drawn
  // from is not drawn again: the row already holds it.
  size_t LineInputs(uint8_t* out, size_t* sprites_at) const;
  bool ReuseLine();
  bool RedrawSprites(const uint8_t* before, size_t before_size, size_t sprites_at);
  void RememberLine();
  uint32_t BorderColour(int32_t x) const;
  void FillBorder(int32_t n);

  // Output: x may start left of the row or run past it; both ends are clipped.
  uint32_t* Out(int32_t n) { return x_ >= 0 && x_ + n <= int32_t(frame_.stride) ? row_ + x_ : scratch_; }
  void Commit(int32_t n);
  // The drawn part of the line buffer goes to its frame row when it differs.
  void Flush();

  // The VRAM may be resized between two calls: never keep its pointer.
  uint8_t Read(uint32_t address) const {
    return vdp_.vram_.GetData()[vdp_.read_base_offset_ + (address & uint32_t(vdp_.address_mask_))];
  }

  void BeginText();
  void TextBlock(int32_t block);
  void BeginPattern();
  uint8_t FetchCharacter(int32_t column);
  void PatternBlock(int32_t block);
  void PatternSpan(int32_t block, int32_t last);
  void MultiBlock(int32_t block);
  void BeginBitmap();
  void LocateBitmap();
  uint8_t LineByte(uint32_t j) const;
  void BitmapBlock(int32_t block);
  void G4Span(int32_t block, int32_t last);
  void BitmapSpan(int32_t block, int32_t last);
  void RefreshPixelTables();
  void MergeSprites(uint32_t* out, int32_t first_pixel, int32_t count);

  uint8_t* StartSpriteLine(int32_t parity, int32_t lo, int32_t hi);
  void EvaluateSprites1(int32_t line);
  void EvaluateSprites2(int32_t line);
  void MarkCollision(int32_t line, int32_t* leftmost);

  MSX_VDP& vdp_;
  MachineFrameBuffer frame_;
  Kind kind_ = Kind::kText1;
  int32_t sprite_mode_ = 0;

  // The line being drawn.
  bool skip_ = true;
  int32_t line_ = 0, y_ = 0;
  uint32_t* row_ = nullptr;
  int32_t x_ = 0;
  int32_t block_width_ = 8, blocks_ = 32, text_scroll_ = 0;
  const uint8_t* sprites_ = nullptr;
  uint32_t scratch_[32] = {};
  // A line is drawn into line_buffer_ and reaches its frame row
  // (target_row_, while pending_) only where it changed, so unchanged rows
  // cost neither stores to the frame nor a copy to the texture.
  uint32_t line_buffer_[2 * kFrameWidth] = {};
  bool pending_ = false;
  int32_t target_row_ = 0, drawn_ = 0;
  uint8_t changed_[kFrameHeight] = {};
  QEN_Texture* copied_to_ = nullptr;
  // Per row: the size of the inputs it was last drawn from (0: unknown,
  // draw it) and those inputs, one fixed-size slot a row.
  static constexpr size_t kInputsSize = 1280;
  bool reuse_ = true, whole_ = false;
  size_t inputs_size_ = 0;
  uint8_t inputs_[kInputsSize] = {};
  std::vector<uint16_t> remembered_size_;
  std::vector<uint8_t> remembered_;
  uint64_t reused_lines_ = 0;
  const uint32_t* copied_from_ = nullptr;
  uint32_t copied_width_ = 0;
  // Text and pattern modes.
  uint32_t name_row_ = 0;
  int32_t column_ = 0, column_mask_ = 31, pixel_ = 0, cached_column_ = -1;
  uint8_t pattern_ = 0, colour_ = 0;
  bool blink_ = false;
  // Bitmap modes: the line's start address, the ring of bytes it scrolls in.
  uint32_t line_address_ = 0, bank1_ = 0, ring_mask_ = 127;
  int32_t position_ = 0, start_r23_ = 0, start_name_ = 0;
  bool planar_ = false;

  // Sprites: the no-sprites line, two line buffers and the collision map.
  uint8_t no_sprites_[672] = {};
  uint8_t sprite_lines_[2][384] = {};
  uint8_t collision_[384] = {};
  // Where sprites were last put on each line buffer and on the collision map.
  int16_t written_[2][2] = {}, collided_[2] = {};
  const uint8_t* shown_[2] = {no_sprites_, no_sprites_};
  uint8_t cc_previous_ = 0xF0, cc_current_ = 0xF0;

  // The pixels of every byte for the palette they were made from: G4's and
  // G6's two, G5's four.
  uint64_t pairs_[256] = {};
  uint32_t quads_[256][4] = {};
  uint32_t pairs_palette_[16] = {};
  uint32_t g7_[256] = {};
  uint32_t g7_sprite_[16] = {};
  std::vector<uint32_t> yjk_;
};
