// The VIC-II's pixel pipeline: turns the chip's per-cycle state, handed over
// one cycle late, into eight ARGB pixels per cycle (graphics sequencer, border
// unit, sprite sequencer with priorities and collisions) in one of two
// 428 x 284 frame buffers, and widens each row with the side-border fill.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class C64_VIC;

// The chip's state that the pixels depend on, kept together so the hand-over
// copies it as one block.
struct C64_VICLatches {
  uint8_t x_expand = 0;
  uint8_t control1 = 0;
  uint8_t control2 = 0;
  uint8_t graphics = 0;
  uint8_t char_pointer = 0;
  uint8_t colour = 0;
  uint8_t main_border = 0;
  uint8_t vertical_border = 0;
};

// The latches and raster X of one cycle as the chip had them when it drew.
struct C64_VICCycleState : C64_VICLatches {
  uint16_t raster_x = 0;
};

// What the chip hands the pipeline at the end of its cycle's drawing.
struct C64_VICSnapshot : C64_VICCycleState {
  uint16_t sprite_x[8] = {};
};

class C64_VICPixelPipeline {
 public:
  friend class C64_VIC;

  static constexpr uint32_t kWidth = 428;
  static constexpr uint32_t kHeight = 284;
  static constexpr uint32_t kPriorityBorder = 16;
  static constexpr uint32_t kPriorityForeground = 48;
  static constexpr uint32_t kPriorityBackground = 80;
  static const uint32_t kPalette[16];

  explicit C64_VICPixelPipeline(C64_VIC* vic);
  C64_VICPixelPipeline(const C64_VICPixelPipeline&) = delete;
  C64_VICPixelPipeline& operator=(const C64_VICPixelPipeline&) = delete;

  // PAL (true) or NTSC: where a line starts and which columns the fill copies.
  void SetStandard(bool pal);
  void Clear();
  void Reset();
  void StartLine();
  void DrawCycle(uint32_t cycle);
  // Cycles from..to of the line at once, for cycles in which the sprite pass
  // has nothing to do; states[c] is the chip's state when it drew cycle c,
  // and the cycle before from is in states[from - 1].
  void DrawSpan(const C64_VICCycleState* states, uint32_t from, uint32_t to);
  // True when the sprite pass of a cycle drawn now would change nothing.
  bool SpritesIdle() const;
  void SpriteCycle();
  void EndLine(uint32_t line);
  void SwapBuffers();
  // The border and background colours handed over at the start of a line.
  void TakeColours(uint8_t border, const uint8_t background[4]);

  // The buffer being drawn into and the one finished at the last frame wrap.
  const MachineFrameBuffer& GetCurrent() const { return buffers_[current_]; }
  const MachineFrameBuffer& GetFinished() const { return buffers_[current_ ^ 1]; }
  uint32_t GetColour(uint32_t index) const { return palette_[index & 15]; }

  C64_VICSnapshot snapshot_;
  uint8_t load_enable_ = 0;
  uint8_t sprites_on_ = 0;

 private:
  void GraphicsPass(const C64_VICLatches& before, const C64_VICLatches& now, bool load_enable);
  void UpdateColours();
  void LoadGraphics(const C64_VICLatches& before);
  void ShiftOutByte();
  bool ModeHeld(const C64_VICLatches& now) const;
  static void PutBits(uint32_t* out, uint32_t byte, uint32_t zero, uint32_t one);
  void ShiftOut(uint32_t from, uint32_t to);
  void GraphicsPixel(const C64_VICLatches& before, uint32_t p, uint32_t xscroll, bool load_enable);
  void BorderPass(uint32_t cycle, bool was, bool now);
  void PrepareSprites();
  void SpritePass();
  void SpriteSteps();
  void SpritePixel(uint32_t n, uint32_t p, bool hold, bool reset, bool load);
  void PutSprite(uint32_t n, uint32_t p, uint32_t colour);

  C64_VIC* vic_;
  uint8_t border_colour_ = 0;
  uint8_t background_[4] = {};
  uint32_t palette_[16] = {};
  uint32_t clear_value_ = 0;
  MachineFrameBuffer buffers_[2];
  uint32_t current_ = 0;
  uint32_t* row_ = nullptr;
  int32_t x_ = 0;
  int32_t line_start_x_ = 16;
  uint32_t fill_left_ = 16;    // columns 0..fill_left_-1 copy column fill_left_
  uint32_t fill_right_ = 399;  // columns fill_right_+1..fill_end_-1 copy column fill_right_
  uint32_t fill_end_ = 405;
  // Pixels of this cycle: foreground graphics and border, one bit each; the
  // sprite pass turns them into priorities and occupancy when it draws.
  uint8_t foreground_ = 0;
  uint8_t border_ = 0;
  uint32_t priority_[8] = {};
  uint8_t occupancy_[8] = {};
  // Graphics shift state.
  uint8_t shift_ = 0;
  uint8_t char_pointer_ = 0;
  uint8_t colour_ = 0;
  uint8_t pair_ = 0;
  uint8_t pair_phase_ = 0;
  uint8_t mode_ = 0;
  bool pairs_ = false;
  uint32_t colours_[4] = {};
  // Sprite sequencer.
  int32_t counter_[8] = {};
  uint8_t pixel_[8] = {};
  uint8_t mc_phase_[8] = {};
  uint8_t x_phase_[8] = {};
  uint8_t previous_display_ = 0;
  uint8_t current_display_ = 0;
  uint32_t sprite_colour_[8] = {};
  uint32_t multicolour_[2] = {};
};
