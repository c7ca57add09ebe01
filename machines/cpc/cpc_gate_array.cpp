// The gate array: ports, pens, ROM banking, interrupts, the frame clock and the picture.
#include "machines/cpc/cpc_gate_array.h"

#include <cstring>

#include "foundation/core/log.h"
#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_cpu.h"
#include "machines/cpc/cpc_crt.h"
#include "machines/cpc/cpc_i8255.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_cpu.h"

namespace {

// The pens of the pixels of one screen byte in each mode, left to right.
struct CPCPenTables {
  uint8_t pens[4][256][8] = {};
  CPCPenTables() {
    for (uint32_t v = 0; v < 256; ++v) {
      auto b = [v](int n) { return uint8_t((v >> n) & 1); };
      pens[0][v][0] = uint8_t(b(1) * 8 + b(5) * 4 + b(3) * 2 + b(7));
      pens[0][v][1] = uint8_t(b(0) * 8 + b(4) * 4 + b(2) * 2 + b(6));
      for (int p = 0; p < 4; ++p) pens[1][v][p] = uint8_t(b(3 - p) * 2 + b(7 - p));
      for (int p = 0; p < 8; ++p) pens[2][v][p] = b(7 - p);
      pens[3][v][0] = uint8_t(b(3) * 2 + b(7));
      pens[3][v][1] = uint8_t(b(2) * 2 + b(6));
    }
  }
};

const CPCPenTables& PenTables() {
  static const CPCPenTables tables;
  return tables;
}

constexpr uint32_t kPixelsPerByte[4] = {2, 4, 8, 2};
constexpr uint32_t kBytesPerLine = 80;

}  // namespace

const uint32_t CPC_GateArray::kHardwareColours[32] = {
    0xFF808080, 0xFF808080, 0xFF00FF80, 0xFFFFFF80, 0xFF000080, 0xFFFF0080, 0xFF008080, 0xFFFF8080,
    0xFFFF0080, 0xFFFFFF80, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFF8000, 0xFFFF80FF,
    0xFF000080, 0xFF00FF80, 0xFF00FF00, 0xFF00FFFF, 0xFF000000, 0xFF0000FF, 0xFF008000, 0xFF0080FF,
    0xFF800080, 0xFF80FF80, 0xFF80FF00, 0xFF80FFFF, 0xFF800000, 0xFF8000FF, 0xFF808000, 0xFF8080FF,
};

CPC_GateArray::CPC_GateArray(CPC* machine)
    : CPC_VideoDevice_Interface(machine, "GateArray"), cpc_(machine), timer_(this, &CPC_GateArray::OnTimer) {
  irq_.Acquire(machine);
  MachineScreen& screen = GetMachineScreen();
  screen_owner_ = screen.Current();
  if (screen_owner_)
    texture_ = screen.NewPicture("bg_tex", kFrameWidth, kFrameHeight, MachinePictureKind::kSingleLevelFrame);
  if (!texture_) Log("%s", "GateArray Error - BG_TEX creation error!");
  frame_.Allocate(kFrameWidth, kFrameHeight);
  for (uint32_t pen = 0; pen < 17; ++pen) {
    pen_colours_[pen] = 20;
    pen_device_[pen] = FramePixel(kHardwareColours[20]);
  }
  border_color_ = pen_device_[kBorderPen];
}

CPC_GateArray::~CPC_GateArray() {
  frame_.Free();
  timer_.Unlink();
  // A screen that has gone took its pictures with it.
  if (texture_) GetMachineScreen().DeletePicture(texture_, screen_owner_);
  texture_ = nullptr;
  irq_.Release();
}

void CPC_GateArray::Reset() {
  ZK_CPU* cpu = machine_->GetCPU();
  machine_->SetTimer(&timer_, cpu->GetTime() + 1);
  line_counter_ = vsync_delay_ = 0;
  selected_pen_ = last_colour_ = 0;
  for (uint32_t pen = 0; pen < 17; ++pen) {
    pen_colours_[pen] = 20;
    pen_device_[pen] = FramePixel(kHardwareColours[20]);
  }
  byte_colours_mode_ = -1;
  mode_ = 0;
  pending_mode_ = 0;
  unknown_ports_ = 0;
  cpu->ClearIRQ(irq_.GetBit());
  last_run_time_ = cpu->GetTime();
  border_color_ = pen_device_[kBorderPen];
  WriteIO(0x7F00, 0x80);
}

// ---- Ports ----

bool CPC_GateArray::ShouldLogPort() {
  ++unknown_ports_;
  if (unknown_ports_ <= kPortLinesInFull) return true;
  if ((unknown_ports_ - kPortLinesInFull) % kPortLineInterval == 0) {
    Log("GateArray - %llu unknown port accesses since reset, one line per %llu", (unsigned long long)unknown_ports_,
        (unsigned long long)kPortLineInterval);
  }
  return false;
}

void CPC_GateArray::WriteIO(uint16_t port, uint8_t value) {
  switch (port >> 8) {
    case 0x7F: WriteFunction(value); break;
    case 0xBC:
    case 0xBD: cpc_->GetCRTC()->WriteIO(port, value); break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7: cpc_->GetPPI()->WriteIO(port, value); break;
    case 0xDF:
    case 0xEF:
    case 0xF8: break;
    default:
      if (ShouldLogPort()) Log("ERROR UNKNOWN IOWRITE(%x)=%x", unsigned(port), unsigned(value));
      break;
  }
}

uint8_t CPC_GateArray::ReadIO(uint16_t port) {
  switch (port >> 8) {
    case 0xBE:
    case 0xBF: return cpc_->GetCRTC()->ReadIO(port);
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7: return cpc_->GetPPI()->ReadIO(port);
    default:
      if (ShouldLogPort()) Log("ERROR UNKNOWN IOREAD(%x)", unsigned(port));
      return 0xFF;
  }
}

void CPC_GateArray::WriteFunction(uint8_t value) {
  switch (value >> 6) {
    case 0: selected_pen_ = (value & 0x10) ? uint8_t(kBorderPen) : uint8_t(value & 15); break;
    case 1:
      last_colour_ = value & 31;
      pen_colours_[selected_pen_] = last_colour_;
      pen_device_[selected_pen_] = FramePixel(kHardwareColours[last_colour_]);
      if (selected_pen_ < kBorderPen) byte_colours_mode_ = -1;
      if (selected_pen_ == kBorderPen) border_color_ = pen_device_[kBorderPen];
      break;
    case 2:
      if (value & 0x10) {
        machine_->GetCPU()->ClearIRQ(irq_.GetBit());
        line_counter_ = 0;
      }
      MapRoms(value);
      pending_mode_ = uint8_t((value & 3) + 1);
      break;
    default: break;
  }
}

void CPC_GateArray::MapRoms(uint8_t value) {
  rom_config_ = value & 0x0C;
  uint8_t* ram = cpc_->GetRam();
  if (!ram) return;
  for (uint32_t half = 0; half < 2; ++half) {
    cpc_->MapReadBlock(half, (value & 0x04) ? ram + half * CPC::kBlockSize : cpc_->GetOsRomBlock(half));
    cpc_->MapReadBlock(6 + half, (value & 0x08) ? ram + 0xC000 + half * CPC::kBlockSize : cpc_->GetBasicRomBlock(half));
  }
}

// ---- Timing and interrupts ----

void CPC_GateArray::OnTimer(void* owner, uint32_t) { static_cast<CPC_GateArray*>(owner)->Update(); }

void CPC_GateArray::Update() {
  ZK_CPU* cpu = machine_->GetCPU();
  const uint32_t now = cpu->GetTime();
  // The CRTC runs at 1 MHz. The ticks short of a whole clock stay for the
  // next run: the last run time moves by whole clocks only.
  const uint32_t n = (now - last_run_time_) / kTicksPerClock;
  last_run_time_ += n * kTicksPerClock;
  cpc_->GetCRTC()->Run(n);
  machine_->SetTimer(&timer_, cpu->GetTime() + 1);
  frame_clock_ += n;
  if (frame_clock_ >= kFrameClocks) {
    frame_clock_ -= kFrameClocks;
    cpc_->GetCPCCPU()->StopAtFrameEnd();
  }
}

void CPC_GateArray::OnHsyncEnd() {
  ++line_counter_;
  if (vsync_delay_ == 0) {
    if (line_counter_ == kLinesPerInterrupt) {
      line_counter_ = 0;
      machine_->GetCPU()->SetIRQ(irq_.GetBit());
    }
  } else if (--vsync_delay_ == 0) {
    if (line_counter_ > 31) machine_->GetCPU()->SetIRQ(irq_.GetBit());
    line_counter_ = 0;
  }
  if (pending_mode_) {
    mode_ = uint8_t(pending_mode_ - 1);
    pending_mode_ = 0;
  }
}

void CPC_GateArray::AcknowledgeInterrupt() {
  machine_->GetCPU()->ClearIRQ(irq_.GetBit());
  line_counter_ &= ~32u;
}

// ---- Picture ----

void CPC_GateArray::RenderLine(uint32_t line) {
  if (line >= kFrameHeight || !frame_.pixels) return;
  uint32_t* out = frame_.pixels + size_t(line) * frame_.stride;
  const uint32_t border = border_color_;
  const uint8_t* ram = cpc_->GetRam();
  const CPC_CRT* crtc = cpc_->GetCRTC();
  if (!crtc->IsDisplayLine() || !ram) {
    for (uint32_t x = 0; x < kFrameWidth; ++x) out[x] = border;
    return;
  }
  const uint32_t mode = mode_ & 3;
  if (byte_colours_mode_ != int32_t(mode)) BuildByteColours(mode);
  // The row holds 40 characters' width of picture and a border each side; a
  // screen of other R1 widths or HSYNC positions is placed in it by the
  // CRTC's timing and cut at its edges.
  const uint32_t pixels = kPixelsPerByte[mode];
  const int32_t char_pixels = int32_t(2 * pixels);
  const int32_t width = int32_t(2 * kBorderPixels + kBytesPerLine * pixels);
  for (int32_t x = 0; x < width; ++x) out[x] = border;
  const uint16_t row = crtc->GetRowAddress();
  const uint32_t raster = crtc->GetRa() & 7u;
  const int32_t shift = crtc->GetPictureShift();
  const uint32_t columns = crtc->GetRegister(1);
  for (uint32_t k = 0; k < columns; ++k) {
    const int32_t x = int32_t(kBorderPixels) + (int32_t(k) + shift) * char_pixels;
    if (x < 0 || x + char_pixels > width) continue;
    // Character address MA: its 16 KB bank, its raster line's 2 KB block, two bytes a character.
    const uint32_t ma = (row + k) & 0x3FFFu;
    const uint32_t address = ((ma & 0x3000u) << 2) | (raster << 11) | ((ma & 0x3FFu) << 1);
    for (uint32_t b = 0; b < 2; ++b)
      std::memcpy(out + x + int32_t(b * pixels), byte_colours_[ram[address + b]], pixels * sizeof(uint32_t));
  }
}

void CPC_GateArray::BuildByteColours(uint32_t mode) {
  const auto& pens = PenTables().pens[mode];
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t k = 0; k < kPixelsPerByte[mode]; ++k) byte_colours_[v][k] = pen_device_[pens[v][k]];
  byte_colours_mode_ = int32_t(mode);
}

void CPC_GateArray::DrawFrame() {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current() || !texture_) return;
  frame_.CopyToTexture(texture_, 0, int32_t(kFrameHeight) - 1, 1, 0);
  const uint32_t width = PictureWidth(mode_) + 2 * kBorderPixels;
  const ZK_Viewport view = machine_->FitViewport(width, kFrameHeight, adjust_, align_);
  MachinePictureQuad quad;
  quad.x = float(view.x);
  quad.y = float(view.y);
  quad.width = float(view.width);
  quad.height = float(view.height);
  quad.du = float(width) / float(kFrameWidth);
  screen.DrawPicture(texture_, quad);
}
