// The ULA: construction, timing, the picture, the keyboard and the paging.
#include "machines/zx/zx_ula.h"

#include <cstring>

#include "foundation/core/log.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_cartridge.h"

namespace {

// The keys behind each engine key code: one or two (row, bit) cells.
struct ZXKeyCells {
  uint8_t code;
  int8_t row, bit;
  int8_t row2 = -1, bit2 = 0;
};

constexpr ZXKeyCells kZXKeys[] = {
    {2, 3, 0},  {3, 3, 1},         {4, 3, 2},         {5, 3, 3},         {6, 3, 4},         {7, 4, 4},  {8, 4, 3},
    {9, 4, 2},  {10, 4, 1},        {11, 4, 0},        {14, 0, 0, 4, 0},  {16, 2, 0},        {17, 2, 1}, {18, 2, 2},
    {19, 2, 3}, {20, 2, 4},        {21, 5, 4},        {22, 5, 3},        {23, 5, 2},        {24, 5, 1}, {25, 5, 0},
    {28, 6, 0}, {29, 7, 1},        {157, 7, 1},       {30, 1, 0},        {31, 1, 1},        {32, 1, 2}, {33, 1, 3},
    {34, 1, 4}, {35, 6, 4},        {36, 6, 3},        {37, 6, 2},        {38, 6, 1},        {42, 0, 0}, {54, 0, 0},
    {44, 0, 1}, {45, 0, 2},        {46, 0, 3},        {47, 0, 4},        {48, 7, 4},        {49, 7, 3}, {50, 7, 2},
    {57, 7, 0}, {200, 0, 0, 4, 3}, {203, 0, 0, 3, 4}, {205, 0, 0, 4, 2}, {208, 0, 0, 4, 4},
};

const ZXKeyCells* FindZXKey(int32_t code) {
  for (const ZXKeyCells& key : kZXKeys)
    if (key.code == code) return &key;
  return nullptr;
}

}  // namespace

uint32_t ZX_ULA::ExtensionColour(uint8_t v) {
  return 0xFF000000u | uint32_t(((v >> 2) & 7) << 5) << 16 | uint32_t(v & 0xE0) << 8 | uint32_t((v & 3) << 6);
}

const uint32_t ZX_ULA::kBaseColours[16] = {
    0xFF000000, 0xFF0000D7, 0xFFD70000, 0xFFD700D7, 0xFF00D700, 0xFF00D7D7, 0xFFD7D700, 0xFFD7D7D7,
    0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF00FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00, 0xFFFFFFFF,
};

ZX_ULA::ZX_ULA(ZX* machine)
    : ZX_VideoDevice_Interface(machine, "ULA"),
      zx_(machine),
      line_timer_(this, &ZX_ULA::OnLine),
      interrupt_end_timer_(this, &ZX_ULA::OnInterruptEnd) {
  irq_.Acquire(machine);
  border_color_ = kBaseColours[0];
  MachineScreen& screen = GetMachineScreen();
  screen_owner_ = screen.Current();
  if (screen_owner_)
    texture_ = screen.NewPicture("bg_tex", kFrameWidth, kFrameHeight, MachinePictureKind::kSingleLevelFrame);
  if (!texture_) Log("%s", "ULA Error - BG_TEX creation error!");
  frame_.Allocate(kFrameWidth, kFrameHeight);
  for (uint32_t i = 0; i < 16; ++i) device_colours_[i] = FramePixel(kBaseColours[i]);
  for (uint32_t i = 0; i < 64; ++i) {
    palette_[i] = ExtensionColour(uint8_t(i));
    palette_device_[i] = FramePixel(palette_[i]);
  }
}

ZX_ULA::~ZX_ULA() {
  frame_.Free();
  line_timer_.Unlink();
  interrupt_end_timer_.Unlink();
  // A screen that has gone took its pictures with it.
  if (texture_) GetMachineScreen().DeletePicture(texture_, screen_owner_);
  texture_ = nullptr;
  irq_.Release();
}

void ZX_ULA::SetModel(uint32_t line_ticks, bool paging_128k) {
  line_ticks_ = line_ticks;
  paging_128k_ = paging_128k ? 1 : 0;
}

void ZX_ULA::Reset() {
  ZK_CPU* cpu = machine_->GetCPU();
  machine_->SetTimer(&line_timer_, cpu->GetTime() + line_ticks_);
  std::memset(rows_, 0xFF, sizeof rows_);
  paging_allowed_ = 1;
  unhandled_ports_ = 0;
  WriteIO(0x7FFD, 0);
}

void ZX_ULA::SetBorder(uint8_t index) {
  border_index_ = index & 7;
  border_color_ = kBaseColours[border_index_];
}

// ---- Timing ----

void ZX_ULA::OnLine(void* owner, uint32_t due) {
  auto* ula = static_cast<ZX_ULA*>(owner);
  ZK_Machine* machine = ula->machine_;
  ZK_CPU* cpu = machine->GetCPU();
  // Each line is due one line length after the previous one was due, not
  // after the instruction that ran over it, so a frame is 313 lines whatever
  // the code; lines an idle step ran past are caught up at once.
  uint32_t next = due;
  do {
    ula->NextLine();
    next += ula->line_ticks_;
  } while (int32_t(next - cpu->GetTime()) <= 0);
  machine->SetTimer(&ula->line_timer_, next);
}

void ZX_ULA::NextLine() {
  ZK_Machine* machine = machine_;
  ZK_CPU* cpu = machine->GetCPU();
  const uint32_t n = line_;
  DrawLine(n);
  display_ = n >= 64 && n <= 256 ? 1 : 0;
  if (n == kLastLine) {
    line_ = 0;
    cpu->SetIRQ(irq_.GetBit());
    machine->SetTimer(&interrupt_end_timer_, cpu->GetTime() + 1);
    if (++flash_counter_ >= 16) {
      flash_counter_ = 0;
      flash_phase_ ^= 1;
    }
  } else {
    ++line_;
  }
}

void ZX_ULA::OnInterruptEnd(void* owner, uint32_t) {
  auto* ula = static_cast<ZX_ULA*>(owner);
  ula->machine_->GetCPU()->ClearIRQ(ula->irq_.GetBit());
}

// ---- Picture ----

void ZX_ULA::DrawLine(uint32_t n) {
  if (n < 16 || n >= 16 + kFrameHeight || !frame_.pixels) return;
  uint32_t* out = frame_.pixels + size_t(n - 16) * frame_.stride;
  const uint32_t border = device_colours_[border_index_];
  if (n < 64 || n > 255) {
    for (uint32_t x = 0; x < kFrameWidth; ++x) out[x] = border;
    return;
  }
  const uint32_t y = n - 64;
  const uint8_t* screen = zx_->GetRam() + screen_offset_;
  const uint8_t* pixels = screen + ((y & 0xC0) << 5) + ((y & 7) << 8) + ((y & 0x38) << 2);
  const uint8_t* attributes = screen + 0x1800 + (y >> 3) * 32;
  for (uint32_t x = 0; x < 48; ++x) out[x] = out[304 + x] = border;
  out += 48;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint8_t a = attributes[c];
    uint32_t ink, paper;
    if (palette_enabled_) {
      const uint32_t group = ((a >> 7) * 2u + ((a >> 6) & 1u)) * 16u;
      ink = palette_device_[group + (a & 7)];
      paper = palette_device_[group + 8 + ((a >> 3) & 7)];
    } else {
      uint32_t ink_index = (a & 7) | ((a >> 3) & 8);
      uint32_t paper_index = ((a >> 3) & 7) | ((a >> 3) & 8);
      if ((a & 0x80) && flash_phase_) std::swap(ink_index, paper_index);
      ink = device_colours_[ink_index];
      paper = device_colours_[paper_index];
    }
    const uint8_t bits = pixels[c];
    for (int b = 7; b >= 0; --b) *out++ = (bits >> b) & 1 ? ink : paper;
  }
}

void ZX_ULA::DrawFrame() {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current() || !texture_) return;
  frame_.CopyToTexture(texture_, 0, int32_t(kFrameHeight) - 1, 1, 0);
  const ZK_Viewport view = machine_->FitViewport(kFrameWidth, kFrameHeight, adjust_, align_);
  MachinePictureQuad quad;
  quad.x = float(view.x);
  quad.y = float(view.y);
  quad.width = float(view.width);
  quad.height = float(view.height);
  screen.DrawPicture(texture_, quad);
}

// ---- Keyboard ----

void ZX_ULA::PressKey(int32_t index) {
  const ZXKeyCells* key = FindZXKey(index + 2);
  if (!key) return;
  rows_[key->row] &= uint8_t(~(1u << key->bit));
  if (key->row2 >= 0) rows_[key->row2] &= uint8_t(~(1u << key->bit2));
}

void ZX_ULA::ReleaseKey(int32_t index) {
  const ZXKeyCells* key = FindZXKey(index + 2);
  if (!key) return;
  rows_[key->row] |= uint8_t(1u << key->bit);
  if (key->row2 >= 0) rows_[key->row2] |= uint8_t(1u << key->bit2);
}

// ---- Paging ----

void ZX_ULA::ApplyPaging() {
  ZX_CartridgeInterface* slot = zx_->GetCartridgeInterface();
  if (slot && slot->GetCartridge()) {
    slot->GetCartridge()->Reset();
  } else {
    uint8_t* rom = zx_->GetRom() + rom_select_ * ZX::kBankSize;
    zx_->MapReadBlock(0, rom);
    zx_->MapReadBlock(1, rom + ZX::kBlockSize);
    zx_->MapWriteBlock(0, nullptr);
    zx_->MapWriteBlock(1, nullptr);
  }
  uint8_t* bank = zx_->GetRam() + ram_bank_ * ZX::kBankSize;
  for (uint32_t i = 0; i < 2; ++i) {
    zx_->MapReadBlock(6 + i, bank + i * ZX::kBlockSize);
    zx_->MapWriteBlock(6 + i, bank + i * ZX::kBlockSize);
  }
}
