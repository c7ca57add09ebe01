// The C64's 6569/6567 VIC-II, one CPU cycle per Step: the cycle table of
// sprite pointer and data fetches, refresh, character and graphics fetches,
// the raster counters and interrupts, BA/RDY for bad lines and sprite DMA, the
// border flip-flops, and the hand-over to the pixel pipeline.
#pragma once
#include <cstdint>

#include "machines/c64/c64_vic2_pipeline.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_timer.h"

class C64;
class Mos6510Core;
class QEN_Texture;

class C64_VideoDevice_Interface : public ZK_VideoDevice_Interface {
 public:
  using ZK_VideoDevice_Interface::ZK_VideoDevice_Interface;
};

class C64_VIC : public C64_VideoDevice_Interface {
 public:
  static constexpr uint32_t kPalCycles = 63;
  static constexpr uint32_t kPalLines = 312;
  static constexpr uint32_t kNtscCycles = 65;
  static constexpr uint32_t kNtscLines = 263;

  explicit C64_VIC(C64* machine);
  ~C64_VIC() override;

  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override;
  void Reset() override;
  void DrawFrame() override;
  QEN_Texture* GetTexture(QEN_String*) override { return nullptr; }
  uint32_t GetWidth() override { return 0; }
  uint32_t GetHeight() override { return 0; }

  // One CPU cycle, after the CPU's.
  void Step();
  // 1 = PAL, anything else NTSC; the pipeline's line layout follows.
  void SetStandard(uint32_t standard);

  uint32_t GetStandard() const { return standard_; }
  uint32_t GetFrameCounter() const { return frame_counter_; }
  uint32_t GetLine() const { return line_; }
  uint32_t GetCycle() const { return cycle_; }
  uint32_t GetRaster() const { return raster_; }
  uint8_t GetLastFetched() const { return last_fetched_; }
  void SetLastFetched(uint8_t value) { last_fetched_ = value; }
  uint32_t GetBankBase() const { return bank_base_; }
  void SetBankBase(uint32_t base) { bank_base_ = base & 0xC000; }
  bool IsBadLine() const { return bad_line_ != 0; }
  bool IsDisplayState() const { return display_state_ != 0; }
  bool IsMainBorder() const { return shown_.main_border != 0; }
  bool IsVerticalBorder() const { return shown_.vertical_border != 0; }
  uint32_t GetVC() const { return vc_; }
  uint32_t GetVCBase() const { return vcbase_; }
  uint32_t GetRC() const { return rc_; }
  uint8_t GetDmaMask() const { return dma_; }
  uint8_t GetDisplayMask() const { return display_; }
  uint8_t GetMCBase(uint32_t n) const { return mcbase_[n & 7]; }
  uint8_t GetCharLine(uint32_t i) const { return char_line_[i & 0x3F]; }
  uint8_t GetColourLine(uint32_t i) const { return colour_line_[i & 0x3F]; }
  uint16_t GetBAMask() const { return ba_mask_; }
  uint32_t GetIrqBit() const { return irq_.GetBit(); }
  QEN_Texture* GetBgTexture() const { return texture_; }
  // The pipeline with every cycle the chip has run drawn.
  C64_VICPixelPipeline& GetPipeline() {
    DrawPending();
    return pipeline_;
  }
  // Off: every cycle is drawn as it runs, never as part of a span. The
  // picture is the same either way.
  void SetSpanDrawing(bool on) {
    DrawPending();
    span_drawing_ = on;
  }

 private:
  friend class C64_VICPixelPipeline;

  // One cycle's sprite work and BA as the table gives them.
  struct CycleRow {
    int8_t pack;
    int8_t p_access;
    int8_t s1;
    int8_t s23;
    uint8_t ba_kind;  // kBa* below
    uint8_t ba_set;
  };
  enum : uint8_t { kBaNone = 0, kBaSprites = 1, kBaBadLine = 2, kBaReleased = 3 };
  static const CycleRow kPalTable[kPalCycles + 1];
  static const CycleRow kNtscTable[kNtscCycles + 1];

  uint8_t Fetch(uint32_t address) {
    const uint32_t bus = bank_base_ + (address & 0x3FFF);
    last_fetched_ = (bus & 0x7000) == 0x1000 ? rom_[0xC000 + (address & 0x3FFF)] : ram_[bus];
    return last_fetched_;
  }
  void MiddleStep(uint32_t cycle);
  void LineStart();
  void LineEnd();
  void BorderCompares();
  void FindBorderEdge();
  void SetBA(uint16_t mask);
  void SpriteWork(const CycleRow& row);
  void SpriteAccess(uint32_t n, uint32_t byte);
  void RefreshAccess();
  void CAccess();
  void GAccess();
  void McBaseUpdate();
  void SpriteDmaCheck();
  void SpriteDisplayAndRC();
  void HandOver(uint32_t cycle);
  void DrawOrDefer(uint32_t cycle);
  void DrawPending() {
    if (pending_from_) DrawPendingSpan();
  }
  void DrawPendingSpan();
  void RecomputeBadLine();
  void RasterInterrupt();
  void RaiseFlag(uint8_t bit);
  void UpdateIrqLine();
  uint32_t Compare() const { return uint32_t(shown_.control1 & 0x80) << 1 | regs_[18]; }

  C64* c64_;
  Mos6510Core* core_;
  const uint8_t* ram_ = nullptr;
  const uint8_t* rom_ = nullptr;
  ZK_IrqSource irq_;
  QEN_Texture* texture_ = nullptr;
  const void* screen_owner_ = nullptr;  // the screen that made texture_
  C64_VICPixelPipeline pipeline_;

  uint32_t standard_ = 1;
  const CycleRow* table_ = kPalTable;
  uint32_t cycles_per_line_ = kPalCycles;
  uint32_t lines_ = kPalLines;
  uint32_t raster_reset_line_ = 0;
  uint32_t last_drawn_ = 283;
  uint32_t line_ = 0;
  uint32_t cycle_ = 1;
  uint32_t frame_counter_ = 0;
  uint32_t raster_ = 312;
  uint16_t raster_x_ = 0;
  uint8_t regs_[64] = {};
  uint16_t sprite_x_[8] = {};
  uint8_t sprite_x_changed_ = 1;  // the snapshot copies the positions only after a write
  // X expansion, both control registers, the graphics fetch, the borders.
  C64_VICLatches shown_;
  uint8_t border_index_ = 0;
  uint8_t background_[4] = {};
  uint8_t sprite_mc_[2] = {};
  uint8_t sprite_colour_[8] = {};
  uint8_t irq_flags_ = 0;
  uint8_t irq_enable_ = 0;
  uint8_t top_matched_ = 0;
  uint8_t border_edge_ = 0;
  uint8_t bottom_matched_ = 0;
  uint16_t vc_ = 0;
  uint16_t vcbase_ = 0;
  uint8_t rc_ = 0;
  uint8_t vmli_ = 0;
  uint8_t display_state_ = 0;
  uint8_t bad_line_ = 0;
  uint8_t den_latch_ = 0;
  uint8_t line_drawn_ = 0;
  uint32_t bank_base_ = 0;
  uint8_t refresh_ = 0;
  uint8_t last_fetched_ = 0;
  // VMLI is six bits wide: the lines have room for all of its values.
  uint8_t char_line_[64] = {};
  uint8_t colour_line_[64] = {};
  uint16_t sprite_address_[8] = {};
  uint8_t mc_[8] = {};
  uint8_t mcbase_[8] = {};
  uint8_t sprite_data_[8][3] = {};
  uint32_t sprite_shift_[8] = {};
  uint8_t dma_ = 0;
  uint8_t display_ = 0;
  uint8_t y_expand_ff_ = 0;
  uint8_t crunch_ = 0;
  uint8_t first_byte_ = 0;
  uint8_t second_byte_ = 0;
  uint16_t ba_mask_ = 0;
  uint64_t ba_low_time_ = 0;
  uint8_t raster_match_ = 0;
  // The state each cycle of the line drew with, and the cycles not drawn
  // yet (none while pending_from_ is 0).
  C64_VICCycleState states_[kNtscCycles + 1] = {};
  uint8_t pending_from_ = 0;
  uint8_t pending_to_ = 0;
  uint8_t span_drawing_ = 1;
};

inline bool C64_VICPixelPipeline::SpritesIdle() const {
  // With no sprite in either mask the pass would change nothing; with only
  // the byte masks set it runs to pick up the chip's display mask.
  return !(previous_display_ | current_display_) && (!(vic_->first_byte_ | vic_->second_byte_) || !vic_->display_);
}
