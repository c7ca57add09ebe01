// The MSX video chip: the TMS99x8 family, the V9938, the V9958 and the
// engine's own 256-colour type in one class. It owns the VRAM, the control
// and status registers and the raster timers, raises the frame and line
// interrupts and brings the picture up to the beam lazily, whenever a port
// access or a timer could change what is still to be drawn.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_timer.h"

class MSX_VDP;
class QEN_Texture;
class VdpCommandEngine;
class VdpPicture;

class MSX_VideoDevice_Interface : public ZK_VideoDevice_Interface {
 public:
  using ZK_VideoDevice_Interface::ZK_VideoDevice_Interface;
};

// What Sync drives: blocks of one frame row (row 0 = the first rendered
// line). from -1 starts the row with its left border; to = the last block
// index finishes it with the right border.
class VdpLineRenderer {
 public:
  virtual ~VdpLineRenderer() = default;
  virtual void RenderBlocks(MSX_VDP& vdp, int32_t row, int32_t from, int32_t to) = 0;
};

enum MSX_VdpEvent : int32_t {
  ZK_EVENT_VDP_CHANGE_RESOLUTION = 0,
  ZK_EVENT_VDP_CHANGE_BACK_COLOR = 2,
};

class MSX_VDP : public MSX_VideoDevice_Interface {
 public:
  enum ChipType : int32_t { kTMS9929A = 0, kTMS99x8A = 1, kVDP9938 = 2, kVDP9958 = 3, kVDP9978 = 4 };
  static constexpr int32_t kLineTicks = 1368;
  static constexpr uint32_t kRenderedLines = 240;

  explicit MSX_VDP(ZK_Machine* machine);
  ~MSX_VDP() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void DrawFrame() override;
  QEN_Texture* GetTexture(QEN_String* class_name) override;
  uint32_t GetWidth() override;
  uint32_t GetHeight() override;

  // Type and size: InitChip takes 16 KB banks, SetChip kilobytes (0: the
  // type's default).
  void InitChip(int32_t type, int32_t banks16k);
  void SetChip(int32_t type, int32_t vram_kb);
  void SetVramSize(int32_t banks16k);

  void Sync(uint32_t time);
  void WriteReg(uint8_t reg, uint8_t value);
  void WriteData(uint8_t value);
  uint8_t ReadData();
  void WriteControl(uint8_t value);
  uint8_t ReadStatus();
  void WriteIndirect(uint8_t value);
  void WritePalette(uint8_t value);
  int32_t DecodeMode() const;
  void ApplyMode(uint32_t time);
  void StartFrame(uint32_t time);
  void SetPaletteRGB(uint32_t index, uint8_t r, uint8_t g, uint8_t b);
  void UpdateBackdrop();
  void SetBackColour(uint32_t argb);
  // The frame-start copy of the finished frame into "bg_tex".
  void CopyPicture();

  // --- What scripts reach through the machine's actions; none of these
  // advances time.
  void SetPixel(uint32_t x, uint32_t y, uint32_t colour);
  uint32_t GetPixel(uint32_t x, uint32_t y);
  uint8_t VPeek(uint32_t address);
  void VPoke(uint32_t address, uint8_t value);
  void SetRegister(uint8_t n, uint8_t value);
  // The 80-byte register file: R#0-R#63, then S#0-S#15.
  uint8_t ReadRegisterFile(uint32_t n) const;
  uint8_t ReadStatusRegister(uint8_t n);
  void SetScreenMode(uint32_t preset);
  void SetPaletteFromScript(uint32_t index, uint32_t rgb);
  uint32_t GetPaletteEntry(uint32_t index) const;
  void UpdateScreen(uint32_t page);
  QEN_Texture* GetSpritePatternTexture();
  QEN_Texture* GetPatternTexture();
  uint32_t GetNameTable() const;
  uint32_t GetPatternTable() const;
  uint32_t GetColourTable() const;
  uint32_t GetSpriteAttributeTable() const;
  uint32_t GetSpritePatternTable() const;
  void SetPages(int32_t first, int32_t second) { pages_[0] = first, pages_[1] = second; }
  int32_t GetPage(int32_t n) const { return pages_[n & 1]; }
  int32_t GetHorizontalAdjust() const { return horizontal_adjust_; }
  int32_t GetVerticalAdjust() const { return vertical_adjust_; }
  QEN_Texture* GetBackgroundTexture() const { return bg_tex_; }
  const MachineFrameBuffer* GetFrameBuffer() const;
  VdpPicture* GetPicture() const { return picture_.get(); }

  // Null: nothing is drawn. Not owned.
  void SetRenderer(VdpLineRenderer* renderer) { renderer_ = renderer; }

  // --- State for the picture, the command engine, scripts and tests
  // One buffer for the chip's life: scripts may hold its handle.
  Buffer& GetVram() { return vram_; }
  uint8_t* GetVramData() const { return vram_.GetData(); }
  uint32_t GetVramSize() const { return vram_.GetSize(); }
  uint8_t GetRegister(uint32_t n) const { return registers_[n & 63]; }
  uint8_t GetStatusRegister(uint32_t n) const { return status_[n & 15]; }
  uint16_t GetAddress() const { return address_; }
  int32_t GetChipType() const { return chip_type_; }
  int32_t GetModeIndex() const { return mode_index_; }
  uint32_t GetFrameStart() const { return frame_start_; }
  int32_t GetLinesPerFrame() const { return lines_per_frame_; }
  int32_t GetFirstDisplayLine() const { return first_display_line_; }
  int32_t GetLeftBorder() const { return left_border_; }
  int32_t GetDisplayWidth() const { return display_width_; }
  uint32_t GetLineIrqTime() const { return line_irq_time_; }
  uint32_t GetFrameIrqBit() const { return frame_irq_.GetBit(); }
  uint32_t GetLineIrqBit() const { return line_irq_.GetBit(); }
  bool IsVramAccessEnabled() const { return vram_access_ != 0; }
  VdpCommandEngine* GetCommandEngine() const { return engine_.get(); }
  // The palette as device colours; entry 0 is the effective colour of code 0.
  uint32_t GetPaletteColour(uint32_t index) const { return palette_[index & 255]; }
  int32_t GetBankCount() const { return bank_count_; }

  int32_t chip_type_copy_ = 0;

 private:
  friend class VdpPicture;

  enum TimerIndex { kFrame, kDisplayStart, kRetraceClear, kModeChange, kLineIrq, kVerticalIrq, kDisplayEnd, kTimers };

  void ResetState();
  void CreateBackgroundTexture();
  void ReleaseTextures();
  void AccessTiming(uint16_t port);
  uint32_t Now() const;
  uint32_t VramIndex();
  void AdvanceAddress();
  void RecomputeTables();
  void SetEngineTimingClass(int32_t display);
  void CheckResolution();
  void RenderRow(int32_t line, int32_t from, int32_t to);
  void Schedule(TimerIndex index, uint32_t due);
  void ScheduleDisplay();
  void ScheduleLineIrq();
  void ScheduleVblank();
  void ScheduleModeChange();
  void StepBlink();
  void LoadDefaultPalette();
  void SetIrq(const ZK_IrqSource& source, bool on);
  template <int Index>
  static void OnTimer(void* owner, uint32_t due);
  void FireTimer(int32_t index, uint32_t due);

  VdpLineRenderer* renderer_ = nullptr;
  std::unique_ptr<VdpPicture> picture_;
  const void* screen_owner_ = nullptr;  // the screen that made the pictures
  QEN_Texture* bg_tex_ = nullptr;
  QEN_Texture* picture_tex_ = nullptr;
  QEN_Texture* sprite_view_ = nullptr;
  QEN_Texture* pattern_view_ = nullptr;
  int32_t pages_[2] = {};
  Buffer vram_;
  std::unique_ptr<VdpCommandEngine> engine_;
  int32_t palette_entries_ = 16;
  bool events_enabled_ = false;
  uint32_t last_back_colour_ = 0;
  int32_t last_width_ = 0, last_height_ = 0;
  uint32_t last_access_time_ = 0;
  int32_t chip_type_ = kTMS9929A;
  uint8_t index_mask_ = 7;
  const uint8_t* write_masks_ = nullptr;
  uint8_t pal_mask_ = 0xFF, forced_pal_ = 0;
  int32_t sprite_pattern_base_ = 0, sprite_attribute_base_ = 0, colour_base_ = 0, name_base_ = 0, pattern_base_ = 0;
  uint8_t text_colour_ = 15, backdrop_colour_ = 4, blink_text_colour_ = 0, blink_back_colour_ = 0;
  int32_t blink_phase_ = 0, blink_counter_ = 0;
  int32_t display_area_ = 0;
  int32_t bank_count_ = 4, expansion_present_ = 0, only_16k_ = 0, vram_access_ = 1, table_mask_ = 0xFFFF;
  int32_t last_block_ = -1, first_display_line_ = 0, lines_per_frame_ = 262, first_rendered_line_ = 0;
  int32_t left_border_ = 0, display_width_ = 0, block_count_ = 32, last_block_index_ = 33, render_line_ = 0;
  ZK_IrqSource frame_irq_, line_irq_;
  int32_t display_enabled_ = 0, vertical_adjust_ = 0, horizontal_adjust_ = 0, text_shift_ = 0;
  int32_t last_r23_line_ = -1;
  int32_t mode_index_ = 1;
  uint8_t registers_[64] = {};
  uint8_t status_[16] = {};
  int32_t palette_phase_ = 0, control_phase_ = 0;
  uint8_t read_ahead_ = 0, latched_ = 0;
  uint16_t address_ = 0;
  uint32_t frame_start_ = 0;
  ZK_Timer timers_[kTimers];
  uint32_t line_irq_time_ = 0;
  uint32_t colour0_ = 0;
  uint32_t palette_[256] = {};
  uint32_t read_base_offset_ = 0;
  int32_t address_mask_ = 0x3FFF;
  int32_t bank_offsets_[2] = {};
  int32_t address_masks_[4] = {};
  int32_t last_vram_address_ = 0;
};
