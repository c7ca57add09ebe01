// The renderer's frame: colour tables, the raster catch-up, borders, the
// picture window, and the copy of each finished frame into "bg_tex" and on
// screen.
#include "machines/chips/v9990/v9990_renderer.h"

#include <algorithm>

#include "events/event_manager.h"
#include "foundation/core/log.h"
#include "machines/chips/v9990/msx_v9990.h"
#include "machines/chips/v9990/v9990_command_engine.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_machine.h"

namespace {

constexpr uint8_t kRedGreenLevels[8] = {0, 4, 9, 13, 18, 22, 27, 31};
constexpr uint8_t kBlueLevels[4] = {0, 11, 21, 31};
// A line is drawn once the raster is 400 half ticks into it.
constexpr uint32_t kLineDrawLead = MSX_V9990::kLineHalfTicks - 400;

void FireEvent(ZK_Machine* machine, int32_t event, const QEN_String& arguments) {
  if (EventManager* events = machine ? machine->GetEvents() : nullptr) events->Fire(event, arguments, false, 1);
}

}  // namespace

V9990Renderer::V9990Renderer(MSX_V9990& device) : device_(device) {
  colour_table_.resize(32768);
  for (uint32_t g = 0; g < 32; ++g)
    for (uint32_t r = 0; r < 32; ++r)
      for (uint32_t b = 0; b < 32; ++b)
        colour_table_[(g << 10) | (r << 5) | b] =
            FramePixel(0xFF000000u | ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31));
  for (uint32_t i = 0; i < 256; ++i)
    direct_colours_[i] = Colour(kRedGreenLevels[(i >> 2) & 7], kRedGreenLevels[i >> 5], kBlueLevels[i & 3]);
  for (uint32_t i = 0; i < 64; ++i) {
    const uint8_t* rgb = device_.GetPaletteRam() + i * 4;
    palette_colours_[i] = Colour(rgb[0] & 0x1Fu, rgb[1] & 0x1Fu, rgb[2] & 0x1Fu);
  }
  backdrop_ = device_.border_color_ = FramePixel(0);
  line_.resize(2304 + 64);
  layer_a_.resize(line_.size());
  layer_b_.resize(line_.size());
  sprites_behind_.resize(line_.size());
  sprites_front_.resize(line_.size());
  MachineScreen& screen = GetMachineScreen();
  screen_owner_ = screen.Current();
  if (screen_owner_) bg_tex_ = screen.NewPicture("bg_tex", kFrameWidth, kFrameHeight, MachinePictureKind::kFrame);
  if (!frame_.Allocate(kFrameWidth, kFrameHeight)) Log("V9990 Error - frame buffer allocation error!");
}

V9990Renderer::~V9990Renderer() {
  // A screen that has gone took its pictures with it.
  if (bg_tex_) GetMachineScreen().DeletePicture(bg_tex_, screen_owner_);
}

int32_t V9990Renderer::HalfTicksPerPixel(int32_t mode) {
  static constexpr int32_t kRatios[10] = {8, 4, 12, 8, 6, 4, 3, 1, 1, 2};
  return mode >= 0 && mode < 10 ? kRatios[mode] : 1;
}

void V9990Renderer::Reset() {
  last_width_ = last_height_ = -1;
  display_active_ = device_.InActiveDisplay() && device_.IsDisplayEnabled();
  display_mode_ = device_.GetDisplayMode();
  colour_mode_ = device_.GetColourMode();
  for (uint32_t i = 0; i < 64; ++i) {
    const uint8_t* rgb = device_.GetPaletteRam() + i * 4;
    palette_colours_[i] = Colour(rgb[0] & 0x1Fu, rgb[1] & 0x1Fu, rgb[2] & 0x1Fu);
  }
}

void V9990Renderer::StartFrame() {
  // An interlaced picture that shows one field draws only that field's frames.
  if (!device_.IsInterlace() || !device_.IsEvenOdd() || !(device_.GetRegister(7) & 0x04)) drawing_ = true;
  if (!drawing_) return;
  drawn_line_ = 0;
  scroll_origin_[0] = scroll_origin_[1] = device_.GetVerticalDisplayStart();
  display_mode_ = device_.GetDisplayMode();
  const MSX_V9990::Timing& h = device_.Horizontal();
  const MSX_V9990::Timing& v = device_.Vertical();
  window_left_ = (h.display - kWindowHalfTicks) / 2 + h.border_before + h.sync;
  window_top_ = (v.display - kWindowLines) / 2 + v.border_before + v.sync;
}

void V9990Renderer::EndFrame(uint32_t time) {
  if (!drawing_) return;
  Sync(time);
  if (device_.visible_) CopyPicture();
}

void V9990Renderer::Sync(uint32_t time) {
  device_.Engine().CatchUp(time);
  if (!drawing_) return;
  const uint32_t t = device_.HalfTicksIntoFrame(time);
  const int32_t total = device_.Vertical().total;
  const int32_t target = int32_t(std::min<uint32_t>((t + kLineDrawLead) / MSX_V9990::kLineHalfTicks, uint32_t(total)));
  for (; drawn_line_ < target; ++drawn_line_) DrawLine(drawn_line_);
}

void V9990Renderer::SetDisplayActive(uint32_t time, bool active) {
  Sync(time);
  display_active_ = active;
}

void V9990Renderer::SetDisplayMode(uint32_t time, int32_t mode) {
  if (mode == display_mode_) return;
  Log("V9990_SET_DISPLAY_MODE = %d", int(mode));
  const int32_t width = int32_t(device_.GetWidth()), height = int32_t(device_.GetHeight());
  if (width != last_width_ || height != last_height_) {
    last_width_ = width;
    last_height_ = height;
    QEN_String arguments;
    arguments.Format("@I%d|@I%d", int(width), int(height));
    FireEvent(device_.GetMachine(), ZK_EVENT_VDP_CHANGE_RESOLUTION, arguments);
  }
  Sync(time);
  display_mode_ = mode;
}

void V9990Renderer::SetColourMode(int32_t mode) {
  Sync(device_.Now());
  Log("V9990_COLORMODE = %d", int(mode));
  if (mode <= 9) colour_mode_ = mode;
}

void V9990Renderer::SetPaletteEntry(uint32_t index, uint8_t r, uint8_t g, uint8_t b) {
  Sync(device_.Now());
  palette_colours_[index & 63] = Colour(r & 0x1Fu, g & 0x1Fu, b & 0x1Fu);
}

void V9990Renderer::UpdateBackdrop() {
  const uint32_t colour = palette_colours_[device_.GetRegister(15) & 63];
  if (colour != backdrop_) {
    backdrop_ = colour;
    device_.border_color_ = colour;
    QEN_String arguments;
    arguments.Format("@I%u", unsigned(colour));
    FireEvent(device_.GetMachine(), ZK_EVENT_VDP_CHANGE_BACK_COLOR, arguments);
  }
  Sync(device_.Now());
}

void V9990Renderer::SetScrollOrigin(int32_t layer) {
  if (!display_active_) return;
  Sync(device_.Now());
  scroll_origin_[layer & 1] = drawn_line_;
}

uint32_t V9990Renderer::BorderColour() const {
  const int32_t mode = display_mode_;
  if (mode == 2 || mode == 4 || mode == 6) return FramePixel(0xFF000000u);
  return palette_colours_[device_.GetRegister(15) & 63];
}

void V9990Renderer::DrawLine(int32_t line) {
  const int32_t row = line - window_top_;
  if (row < 0 || row >= kWindowLines || !frame_.pixels) return;
  const int32_t ratio = HalfTicksPerPixel(display_mode_);
  const int32_t window_pixels = ratio == 1 ? 1 : kWindowHalfTicks / ratio;
  uint32_t* out = frame_.pixels + size_t(row) * frame_.stride;
  const uint32_t border = BorderColour();
  if (!display_active_) {
    std::fill(out, out + window_pixels, border);
    return;
  }
  const int32_t start = (device_.GetHorizontalDisplayStart() - window_left_) / ratio;
  const int32_t count = std::min<int32_t>(device_.Horizontal().display / ratio, int32_t(line_.size()));
  switch (display_mode_) {
    case 0: DrawP1(line, line_.data(), count); break;
    case 1: DrawP2(line, line_.data(), count); break;
    default: DrawBitmap(line, line_.data(), count); break;
  }
  // Border, the display area clipped to the window, border.
  const int32_t from = std::clamp(start, 0, window_pixels), to = std::clamp(start + count, 0, window_pixels);
  std::fill(out, out + from, border);
  if (to > from) std::copy(line_.data() + (from - start), line_.data() + (to - start), out + from);
  std::fill(out + std::max(from, to), out + window_pixels, border);
}

// ---- Output ----

void V9990Renderer::CopyPicture() {
  if (!bg_tex_) return;
  const int32_t colour_mode = device_.GetColourMode();
  const uint32_t k = colour_mode == 0 || colour_mode == 6 ? 1 : colour_mode == 5 ? 2 : 0;
  const int32_t height = int32_t(MSX_V9990::ModeHeight(device_.GetDisplayMode()));
  if (device_.IsInterlace()) {
    const int32_t first = device_.IsEvenOdd() ? 1 : 0;
    frame_.CopyToTexture(bg_tex_, first, 2 * height - 1, 2, 32 * k, 16);
  } else {
    frame_.CopyToTexture(bg_tex_, 0, height - 1, 1, 32 * k, 16);
  }
}

void V9990Renderer::DrawFrame() {
  MachineScreen& screen = GetMachineScreen();
  ZK_Machine* machine = device_.GetMachine();
  if (!screen.Current() || !bg_tex_ || !machine) return;
  const uint32_t box_width = device_.GetWidth(), box_height = device_.GetHeight();
  const ZK_Viewport view = machine->FitViewport(box_width, box_height, device_.adjust_, device_.align_);
  const float tw = float(screen.PictureWidth(bg_tex_)), th = float(screen.PictureHeight(bg_tex_));
  float w = float(view.width), h = float(view.height), u = 31.0f / tw, du = float(box_width) / tw;
  float dv = float(box_height) / th;
  if (box_width == 256) {
    du = 256.0f / tw;
  } else if (box_width == 512) {
    const int32_t mode = device_.GetDisplayMode();
    const bool tall = mode == 0 || mode == 1 || mode == 3 || mode == 5 || mode == 6 || mode == 9;
    const uint32_t d = tall ? (device_.IsInterlace() ? 25 : 44) : 0;
    w = float(view.width + view.width * 84 / 1280);
    h = float(view.height + view.height * d / 480);
    u = 0.0f;
    du = 544.0f / tw;
    dv = float(box_height + 16) / th;
  } else {
    w = float(view.width + view.width * 8 / 1280);
  }
  MachinePictureQuad quad;
  quad.x = float(view.x);
  quad.y = float(view.y);
  quad.width = w;
  quad.height = h;
  quad.u = u;
  quad.du = du;
  quad.dv = dv;
  screen.DrawPicture(bg_tex_, quad);
}
