// The VIC-II pixel pipeline: graphics, border and sprite passes, eight
// pixels a cycle, and the two frame buffers they go to.
#include "machines/c64/c64_vic2_pipeline.h"

#include <array>
#include <cstring>

#include "machines/c64/c64_vic2.h"
#include "machines/framework/machine_screen.h"

const uint32_t C64_VICPixelPipeline::kPalette[16] = {
    0xFF101010, 0xFFFFFFFF, 0xFFE04040, 0xFF60FFFF, 0xFFE060E0, 0xFF40E040, 0xFF4040E0, 0xFFFFFF40,
    0xFFE0A040, 0xFF9C7448, 0xFFFFA0A0, 0xFF545454, 0xFF888888, 0xFFA0FFA0, 0xFFA0A0FF, 0xFFC0C0C0,
};

namespace {

// Sprite steps' hold, reset and load by pixel, as which byte masks count.
enum : uint8_t { kFirstByte = 1, kSecondByte = 2 };
struct SpriteStepRule {
  uint8_t hold, reset, load;
};
constexpr SpriteStepRule kSpriteRules[8] = {
    {kSecondByte, 0, 0},
    {kSecondByte, 0, 0},
    {kSecondByte, kSecondByte, 0},
    {kFirstByte | kSecondByte, 0, 0},
    {kFirstByte | kSecondByte, 0, kSecondByte},
    {kFirstByte | kSecondByte, 0, 0},
    {kFirstByte | kSecondByte, 0, 0},
    {kFirstByte, 0, 0},
};

}  // namespace

C64_VICPixelPipeline::C64_VICPixelPipeline(C64_VIC* vic) : vic_(vic) {
  for (MachineFrameBuffer& buffer : buffers_) buffer.Allocate(kWidth, kHeight);
  row_ = buffers_[0].pixels;
  for (uint32_t i = 0; i < 16; ++i) palette_[i] = FramePixel(kPalette[i]);
  clear_value_ = FramePixel(0);
  for (uint32_t& p : priority_) p = 0x7F;
}

void C64_VICPixelPipeline::SetStandard(bool pal) {
  line_start_x_ = pal ? 16 : 23;
  fill_left_ = pal ? 16 : 23;
  fill_right_ = pal ? 399 : 406;
  fill_end_ = pal ? 405 : kWidth;
}

void C64_VICPixelPipeline::Clear() {
  for (MachineFrameBuffer& buffer : buffers_) {
    if (!buffer.pixels) continue;
    for (uint32_t y = 0; y < buffer.height; ++y) {
      uint32_t* row = buffer.pixels + size_t(y) * buffer.stride;
      for (uint32_t x = 0; x < buffer.stride; ++x) row[x] = clear_value_;
    }
  }
}

void C64_VICPixelPipeline::Reset() {
  snapshot_ = C64_VICSnapshot{};
  border_colour_ = 0;
  std::memset(background_, 0, sizeof background_);
  std::memset(sprite_colour_, 0, sizeof sprite_colour_);
  multicolour_[0] = multicolour_[1] = 0;
  previous_display_ = current_display_ = 0;
  sprites_on_ = 0;
  shift_ = char_pointer_ = colour_ = pair_ = pair_phase_ = mode_ = load_enable_ = 0;
  UpdateColours();
  for (uint32_t n = 0; n < 8; ++n) {
    counter_[n] = -1;
    pixel_[n] = mc_phase_[n] = x_phase_[n] = 0;
  }
}

void C64_VICPixelPipeline::StartLine() {
  x_ = line_start_x_;
  for (uint32_t n = 0; n < 8; ++n) {
    counter_[n] = -1;
    pixel_[n] = 0;
  }
}

void C64_VICPixelPipeline::EndLine(uint32_t line) {
  if (row_) {
    const uint32_t left = row_[fill_left_], right = row_[fill_right_];
    for (uint32_t x = 0; x < fill_left_; ++x) row_[x] = left;
    for (uint32_t x = fill_right_ + 1; x < fill_end_; ++x) row_[x] = right;
  }
  const uint32_t row = line - 16;
  const MachineFrameBuffer& buffer = buffers_[current_];
  if (row < kHeight && buffer.pixels) row_ = buffer.pixels + size_t(row) * buffer.stride;
}

void C64_VICPixelPipeline::TakeColours(uint8_t border, const uint8_t background[4]) {
  border_colour_ = border;
  std::memcpy(background_, background, sizeof background_);
  UpdateColours();
}

void C64_VICPixelPipeline::SwapBuffers() {
  current_ ^= 1;
  row_ = buffers_[current_].pixels;
}

// Inline, so the common cycle without sprites costs a test, not a call.
inline __attribute__((always_inline)) void C64_VICPixelPipeline::SpritePass() {
  if (!SpritesIdle()) SpriteSteps();
}

void C64_VICPixelPipeline::SpriteCycle() { SpritePass(); }

// ---- Graphics ----

// The colours a bit (0, 1) or a pair (0-3) stands for in the current mode,
// worked out again only when the mode, the colours or the loaded byte change.
void C64_VICPixelPipeline::UpdateColours() {
  const bool multicolour_text = (mode_ & 0x30) == 0x10 && (colour_ & 0x08);
  pairs_ = multicolour_text || (mode_ & 0x30) == 0x30;
  uint32_t index[4] = {0, 0, 0, 0};  // the invalid modes draw palette colour 0
  switch (mode_) {
    case 0x00:
      index[0] = background_[0];
      index[1] = colour_;
      break;
    case 0x10:
      index[0] = background_[0];
      index[1] = multicolour_text ? background_[1] : colour_;
      index[2] = background_[2];
      index[3] = colour_ & 7u;
      break;
    case 0x20:
      index[0] = char_pointer_ & 0x0Fu;
      index[1] = char_pointer_ >> 4;
      break;
    case 0x30:
      index[0] = background_[0];
      index[1] = char_pointer_ >> 4;
      index[2] = char_pointer_ & 0x0Fu;
      index[3] = colour_;
      break;
    case 0x40:
      index[0] = background_[char_pointer_ >> 6];
      index[1] = colour_;
      break;
    default: break;
  }
  for (uint32_t i = 0; i < 4; ++i) colours_[i] = palette_[index[i] & 15];
}

inline void C64_VICPixelPipeline::LoadGraphics(const C64_VICLatches& before) {
  shift_ = before.graphics;
  char_pointer_ = before.char_pointer;
  colour_ = before.colour;
  pair_phase_ = 1;
  // Standard text, the common case, needs only the new foreground colour.
  if (mode_ == 0)
    colours_[1] = palette_[colour_ & 15];
  else
    UpdateColours();
}

// All eight pixels of a byte in a two-colour mode: the foreground bits are
// the byte's bits in pixel order, which is the byte reversed.
inline void C64_VICPixelPipeline::ShiftOutByte() {
  static constexpr auto kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t i = 0; i < 8; ++i) table[b] |= uint8_t((b >> i & 1) << (7 - i));
    return table;
  }();
  uint32_t* out = row_ + x_;
  const uint32_t shift = shift_, background = colours_[0], foreground = colours_[1];
#pragma GCC unroll 8
  for (uint32_t p = 0; p < 8; ++p) out[p] = (shift & (0x80u >> p)) ? foreground : background;
  foreground_ = uint8_t(foreground_ | kReversed[shift]);
  shift_ = 0;
}

// Pixels from..to-1 out of the shift byte, the mode and colours held.
inline void C64_VICPixelPipeline::ShiftOut(uint32_t from, uint32_t to) {
  if (from == 0 && to == 8 && !pairs_) {
    ShiftOutByte();
    return;
  }
  // Locals, so the loop keeps its state in registers between pixel stores.
  uint32_t* out = row_ + x_;
  uint32_t shift = shift_, foreground = foreground_;
  if (!pairs_) {
    for (uint32_t p = from; p < to; ++p) {
      const uint32_t bit = (shift >> 7) & 1;
      out[p] = colours_[bit];
      foreground |= bit << p;
      shift <<= 1;
    }
    pair_phase_ ^= (to - from) & 1;
  } else {
    uint32_t pair = pair_, phase = pair_phase_;
    for (uint32_t p = from; p < to; ++p) {
      // A pair is taken on its first pixel and held for the second.
      if (phase) pair = (shift >> 6) & 3;
      out[p] = colours_[pair];
      foreground |= (pair >> 1) << p;
      shift <<= 1;
      phase ^= 1;
    }
    pair_ = uint8_t(pair);
    pair_phase_ = uint8_t(phase);
  }
  shift_ = uint8_t(shift);
  foreground_ = uint8_t(foreground);
}

inline void C64_VICPixelPipeline::GraphicsPixel(const C64_VICLatches& before, uint32_t p, uint32_t xscroll,
                                                bool load_enable) {
  if (p == xscroll && load_enable) LoadGraphics(before);
  ShiftOut(p, p + 1);
}

// Inline: the cycle and the span drawing call it once a cycle. before is
// the chip's state handed over a cycle late, now its state as it draws.
inline __attribute__((always_inline)) void C64_VICPixelPipeline::GraphicsPass(const C64_VICLatches& before,
                                                                             const C64_VICLatches& now,
                                                                             bool load_enable) {
  foreground_ = 0;
  if (!row_) return;
  if (before.vertical_border) {
    const uint32_t colour = palette_[vic_->background_[0]];
    uint32_t* out = row_ + x_;
#pragma GCC unroll 8
    for (uint32_t p = 0; p < 8; ++p) out[p] = colour;
    return;
  }
  const uint32_t xscroll = before.control2 & 7u;
  uint32_t backgrounds, current;
  std::memcpy(&backgrounds, background_, 4);
  std::memcpy(&current, vic_->background_, 4);
  // MCM and newly set ECM/BMM bits count from pixel 4, cleared ones from pixel 6.
  const uint8_t control1 = now.control1;
  const uint8_t mode4 = uint8_t((mode_ & 0x60) | (now.control2 & 0x10) | (control1 & 0x60));
  const uint8_t mode6 = uint8_t(mode4 & ~(~control1 & 0x60));
  if (backgrounds == current && mode4 == mode_ && mode6 == mode_) {
    // Nothing changes inside the cycle but the load. A whole byte from one
    // load, the common case, shifts out with constant bounds.
    const uint32_t load = load_enable ? xscroll : 8;
    if (load == 0) {
      LoadGraphics(before);
      ShiftOut(0, 8);
    } else if (load == 8) {
      ShiftOut(0, 8);
    } else {
      ShiftOut(0, load);
      LoadGraphics(before);
      ShiftOut(load, 8);
    }
    return;
  }
  GraphicsPixel(before, 0, xscroll, load_enable);
  if (backgrounds != current) {
    std::memcpy(background_, vic_->background_, 4);
    UpdateColours();
  }
  GraphicsPixel(before, 1, xscroll, load_enable);
  GraphicsPixel(before, 2, xscroll, load_enable);
  GraphicsPixel(before, 3, xscroll, load_enable);
  if (mode4 != mode_) {
    mode_ = mode4;
    UpdateColours();
  }
  GraphicsPixel(before, 4, xscroll, load_enable);
  GraphicsPixel(before, 5, xscroll, load_enable);
  if (mode6 != mode_) {
    mode_ = mode6;
    UpdateColours();
  }
  GraphicsPixel(before, 6, xscroll, load_enable);
  GraphicsPixel(before, 7, xscroll, load_enable);
}

// ---- Border ----

inline __attribute__((always_inline)) void C64_VICPixelPipeline::BorderPass(uint32_t cycle, bool was, bool now) {
  border_ = 0;
  if (!row_) return;
  uint32_t* out = row_ + x_;
  if (!was) {
    if (cycle == 56 && now) {
      out[7] = palette_[border_colour_];
      border_ = 0x80;
    }
    return;
  }
  out[0] = palette_[border_colour_];
  border_colour_ = vic_->border_index_;
  const uint32_t colour = palette_[border_colour_];
  // Cycle 18 leaves the last pixel to a display that opens there.
  const bool whole = !(cycle == 18 && !now);
#pragma GCC unroll 6
  for (uint32_t p = 1; p < 7; ++p) out[p] = colour;
  if (whole) out[7] = colour;
  border_ = whole ? 0xFF : 0x7F;
}

void C64_VICPixelPipeline::DrawCycle(uint32_t cycle) {
  const C64_VICLatches& now = vic_->shown_;
  GraphicsPass(snapshot_, now, load_enable_);
  BorderPass(cycle, snapshot_.main_border, now.main_border);
  SpritePass();
  x_ += 8;
}

// The graphics pass would change neither the mode nor the colours inside the
// cycle: the mode byte already has the controls' bits and the backgrounds in
// use are the chip's.
inline bool C64_VICPixelPipeline::ModeHeld(const C64_VICLatches& now) const {
  uint32_t backgrounds, current;
  std::memcpy(&backgrounds, background_, 4);
  std::memcpy(&current, vic_->background_, 4);
  const uint8_t mode = uint8_t((now.control2 & 0x10) | (now.control1 & 0x60));
  return backgrounds == current && mode == mode_;
}

// A byte's eight pixels in two colours: each bit as an all-ones or all-zero
// word selects between them, so the eight stores need no branch.
inline void C64_VICPixelPipeline::PutBits(uint32_t* out, uint32_t byte, uint32_t zero, uint32_t one) {
  static constexpr auto kMasks = [] {
    std::array<std::array<uint32_t, 8>, 256> table{};
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t p = 0; p < 8; ++p) table[b][p] = (b >> (7 - p) & 1) ? 0xFFFFFFFFu : 0u;
    return table;
  }();
  const uint32_t* mask = kMasks[byte].data();
  const uint32_t difference = zero ^ one;
  for (uint32_t p = 0; p < 8; ++p) out[p] = zero ^ (difference & mask[p]);
}

// The same passes as DrawCycle without the sprites. The colours, the
// backgrounds and the border index the passes read from the chip stay as they
// are through the span: a write to them draws the span first, so the controls
// of all the span's states but the one before it are the same. The cycles most
// lines are made of take shorter ways with the same result: whole border
// cycles, and runs of whole bytes loaded at pixel 0 in a held mode.
void C64_VICPixelPipeline::DrawSpan(const C64_VICCycleState* states, uint32_t from, uint32_t to) {
  const C64_VIC& vic = *vic_;
  uint32_t cycle = from;
  while (cycle <= to) {
    const C64_VICCycleState &before = states[cycle - 1], &now = states[cycle];
    const bool load_enable = cycle - 18u <= 57u - 18u;
    if (!row_) {
      ++cycle;
      x_ += 8;
      continue;
    }
    uint32_t* out = row_ + x_;
    if (before.main_border && (cycle != 18 || now.main_border)) {
      // The border covers all eight pixels. Under the vertical border the
      // graphics pass keeps no state; elsewhere, with nothing to load and
      // nothing left to shift out in a held mode, it only takes pair 0.
      const bool graphics_idle = before.vertical_border || (!load_enable && shift_ == 0 && ModeHeld(now));
      if (graphics_idle) {
        if (!before.vertical_border && pairs_) pair_ = 0;
        out[0] = palette_[border_colour_];
        border_colour_ = vic.border_index_;
        const uint32_t colour = palette_[border_colour_];
#pragma GCC unroll 7
        for (uint32_t p = 1; p < 8; ++p) out[p] = colour;
        // The vertical border's following cycles are all one colour.
        uint32_t drawn = 1;
        if (before.vertical_border) {
          for (; cycle + drawn <= to; ++drawn) {
            const uint32_t next = cycle + drawn;
            if (!(states[next - 1].main_border && states[next - 1].vertical_border) ||
                (next == 18 && !states[next].main_border))
              break;
            uint32_t* more = out + drawn * 8;
#pragma GCC unroll 8
            for (uint32_t p = 0; p < 8; ++p) more[p] = colour;
          }
        }
        cycle += drawn;
        x_ += int32_t(drawn * 8);
        continue;
      }
    } else if (!before.main_border && !before.vertical_border && load_enable && (before.control2 & 7u) == 0 &&
               !(cycle == 56 && now.main_border) && ModeHeld(now)) {
      // Whole bytes up to the right border. Cycle 56 may paint its last pixel
      // with the border: it goes the long way.
      uint32_t last = to < 57 ? to : 57;
      if (last >= 56 && states[56].main_border) last = 55;
      const C64_VICCycleState* state = &before;
      const C64_VICCycleState* end = states + last;
      if (mode_ == 0) {
        const uint32_t zero = colours_[0];
        do {
          PutBits(out, state->graphics, zero, palette_[state->colour & 15u]);
          out += 8;
        } while (++state < end && !(state->main_border | state->vertical_border) && !(state->control2 & 7u));
        LoadGraphics(state[-1]);
      } else {
        do {
          LoadGraphics(*state);
          if (!pairs_) {
            PutBits(out, shift_, colours_[0], colours_[1]);
          } else {
            // Pairs taken at pixels 0, 2, 4 and 6; the last one is held.
            for (uint32_t k = 0; k < 4; ++k) out[2 * k] = out[2 * k + 1] = colours_[shift_ >> (6 - 2 * k) & 3];
            pair_ = uint8_t(shift_ & 3);
          }
          out += 8;
        } while (++state < end && !(state->main_border | state->vertical_border) && !(state->control2 & 7u));
      }
      shift_ = 0;
      const uint32_t drawn = uint32_t(state - &before);
      cycle += drawn;
      x_ += int32_t(drawn * 8);
      continue;
    }
    GraphicsPass(before, now, load_enable);
    BorderPass(cycle, before.main_border, now.main_border);
    ++cycle;
    x_ += 8;
  }
  static_cast<C64_VICCycleState&>(snapshot_) = states[to < 60 ? to : 60];
}

// ---- Sprites ----

void C64_VICPixelPipeline::PutSprite(uint32_t n, uint32_t p, uint32_t colour) {
  C64_VIC& vic = *vic_;
  const uint8_t bit = uint8_t(1u << n);
  const uint8_t others = occupancy_[p] & 0x7F;
  if (others) {
    vic.regs_[30] |= uint8_t(bit | others);
    vic.RaiseFlag(0x04);
  }
  if (occupancy_[p] & 0x80) {
    vic.regs_[31] |= bit;
    vic.RaiseFlag(0x02);
  }
  const uint32_t value = (vic.regs_[27] & bit) ? 0x40 + n : 0x20 + n;
  if (value <= priority_[p] && !others) {
    row_[uint32_t(x_) + p] = colour;
    priority_[p] = value;
  }
  if (n < 7) occupancy_[p] |= bit;
}

void C64_VICPixelPipeline::SpritePixel(uint32_t n, uint32_t p, bool hold, bool reset, bool load) {
  C64_VIC& vic = *vic_;
  if (load) {
    const uint8_t* data = vic.sprite_data_[n];
    vic.sprite_shift_[n] = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
  }
  if (reset) {
    counter_[n] = -1;
    pixel_[n] = 0;
  }
  const uint8_t bit = uint8_t(1u << n);
  const bool multicolour = (vic.regs_[28] & bit) != 0;
  if (!hold) {
    if (uint32_t(snapshot_.raster_x + p) == snapshot_.sprite_x[n] && counter_[n] == -1) {
      counter_[n] = 26;
      mc_phase_[n] = x_phase_[n] = 1;
    }
    if (counter_[n] > 0) {
      uint32_t& shift = vic.sprite_shift_[n];
      if (!multicolour)
        pixel_[n] = uint8_t(shift >> 23);
      else if (mc_phase_[n])
        pixel_[n] = uint8_t(shift >> 22);
      if (snapshot_.x_expand & bit) x_phase_[n] ^= 1;
      if (x_phase_[n]) {
        shift = (shift << 1) & 0xFFFFFF;
        mc_phase_[n] ^= 1;
        --counter_[n];
      }
    }
  }
  if (!sprites_on_ || !row_) return;
  if (multicolour) {
    switch (pixel_[n] & 3) {
      case 1: PutSprite(n, p, multicolour_[0]); break;
      case 2: PutSprite(n, p, sprite_colour_[n]); break;
      case 3: PutSprite(n, p, multicolour_[1]); break;
      default: break;
    }
  } else if (pixel_[n] & 1) {
    PutSprite(n, p, sprite_colour_[n]);
  }
}

// The pass's view of the cycle: colours as the chip has them now, and
// priorities and occupancy of the pixels the other passes drew.
void C64_VICPixelPipeline::PrepareSprites() {
  const C64_VIC& vic = *vic_;
  for (uint32_t n = 0; n < 8; ++n) sprite_colour_[n] = palette_[vic.sprite_colour_[n]];
  multicolour_[0] = palette_[vic.sprite_mc_[0]];
  multicolour_[1] = palette_[vic.sprite_mc_[1]];
  if (!sprites_on_) return;
  for (uint32_t p = 0; p < 8; ++p) {
    const uint32_t bit = 1u << p;
    const bool border = border_ & bit, foreground = foreground_ & bit;
    priority_[p] = border ? kPriorityBorder : foreground ? kPriorityForeground : kPriorityBackground;
    occupancy_[p] = !border && foreground ? 0x80 : 0;
  }
}

void C64_VICPixelPipeline::SpriteSteps() {
  C64_VIC& vic = *vic_;
  bool prepared = false;
  for (uint32_t half = 0; half < 2; ++half) {
    if (half == 1) {
      previous_display_ = current_display_;
      current_display_ = vic.display_;
    }
    const uint8_t first = vic.first_byte_, second = vic.second_byte_;
    for (uint32_t sprites = previous_display_; sprites; sprites &= sprites - 1) {
      const uint32_t n = uint32_t(__builtin_ctz(sprites));
      const uint8_t bit = uint8_t(1u << n);
      const uint8_t in = uint8_t(((first & bit) ? kFirstByte : 0) | ((second & bit) ? kSecondByte : 0));
      // A sprite that is neither fetched, nor shown, nor due to start in
      // these four pixels has nothing to do.
      if (!in && !pixel_[n] &&
          (counter_[n] == 0 ||
           (counter_[n] == -1 && uint32_t(snapshot_.sprite_x[n] - snapshot_.raster_x - half * 4) >= 4)))
        continue;
      if (!prepared) {
        PrepareSprites();
        prepared = true;
      }
      for (uint32_t p = half * 4; p < half * 4 + 4; ++p) {
        const SpriteStepRule& rule = kSpriteRules[p];
        SpritePixel(n, p, (rule.hold & in) != 0, (rule.reset & in) != 0, (rule.load & in) != 0);
      }
    }
  }
}
