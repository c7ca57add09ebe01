// Where the finished frame goes: "bg_tex" with the whole frame and its
// borders, drawn into the machine's viewport, and the picture texture cut
// from it at the size of the active area.
#include <algorithm>

#include "foundation/core/log.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/chips/vdp/vdp_picture.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_machine.h"

void MSX_VDP::CreateBackgroundTexture() {
  MachineScreen& screen = GetMachineScreen();
  screen_owner_ = screen.Current();
  if (screen_owner_) bg_tex_ = screen.NewPicture("bg_tex", 672, 480, MachinePictureKind::kFrame);
  if (!bg_tex_) Log("VDP Error - BG_TEX creation error!");
}

void MSX_VDP::ReleaseTextures() {
  // A screen that has gone took its pictures with it.
  MachineScreen& screen = GetMachineScreen();
  if (!screen_owner_ || screen.Current() != screen_owner_) return;
  for (QEN_Texture** texture : {&bg_tex_, &picture_tex_, &sprite_view_, &pattern_view_}) {
    screen.DeletePicture(*texture, screen_owner_);
    *texture = nullptr;
  }
}

const MachineFrameBuffer* MSX_VDP::GetFrameBuffer() const { return picture_ ? &picture_->Frame() : nullptr; }

void MSX_VDP::CopyPicture() {
  if (!visible_ || !bg_tex_ || !picture_) return;
  const MachineFrameBuffer& frame = picture_->Frame();
  if ((registers_[9] & 0x08) && vram_.GetSize() >= 0x20000) {
    // Interlaced fields alternate between the texture's rows: all of them.
    const int32_t first = (registers_[9] & 0x04) && !(status_[2] & 0x02) ? 1 : 0;
    frame.CopyToTexture(bg_tex_, first, 479, 2, 0);
    picture_->ForgetCopies();
  } else {
    picture_->CopyChangedRows(bg_tex_, int32_t(kRenderedLines));
  }
}

void MSX_VDP::DrawFrame() {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current() || !bg_tex_ || !machine_) return;
  const uint32_t w = GetWidth();
  const uint32_t box_width = w == 640 ? 336 : 272;
  const uint32_t box_height = (registers_[9] & 0x08) ? 480 : 240;
  const ZK_Viewport view = machine_->FitViewport(box_width, box_height, adjust_, align_);
  const float u = w == 640 ? 1.0f : (272.0f / 672.0f) * float(w) / 256.0f;
  MachinePictureQuad quad;
  quad.x = float(view.x);
  quad.y = float(view.y);
  quad.width = float(view.width);
  quad.height = float(view.height);
  quad.du = u;
  quad.dv = float(box_height) / 480.0f;
  screen.DrawPicture(bg_tex_, quad);
}

QEN_Texture* MSX_VDP::GetTexture(QEN_String* class_name) {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current() || !bg_tex_) return picture_tex_;
  const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
  if (!picture_tex_ || int32_t(screen.PictureWidth(picture_tex_)) != w ||
      int32_t(screen.PictureHeight(picture_tex_)) != h) {
    if (picture_tex_) screen.DeletePicture(picture_tex_, screen.Current());
    picture_tex_ = screen.NewPicture("vdp_tex", uint32_t(w), uint32_t(h), MachinePictureKind::kCut);
    if (!picture_tex_) return nullptr;
  }
  // Interlaced heights are taller than the 240 frame rows: start at the top.
  const int32_t y = std::max(0, (240 - h) / 2);
  screen.CopyRect(bg_tex_, 8, y, w, h, picture_tex_);
  return picture_tex_;
}
