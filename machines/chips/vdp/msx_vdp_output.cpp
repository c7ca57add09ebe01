// Where the finished frame goes: "bg_tex" with the whole frame and its
// borders, drawn into the machine's viewport, and the picture texture cut
// from it at the size of the active area.
#include <algorithm>

#include "foundation/core/log.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/chips/vdp/vdp_picture.h"
#include "machines/framework/zk_machine.h"
#include "render/render.h"

void MSX_VDP::CreateBackgroundTexture() {
  render_ = Render::Current();
  if (render_)
    bg_tex_ = render_->NewTexture(QEN_String("bg_tex"), 672, 480, 13, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  if (!bg_tex_) {
    Log("VDP Error - BG_TEX creation error!");
    return;
  }
  bg_tex_->flags |= TEXTURE_FLAG_LOCKSWITCH;
  bg_tex_->filter = gfx::kTexfPoint;
}

void MSX_VDP::ReleaseTextures() {
  // A renderer that has gone took its textures with it.
  if (!render_ || Render::Current() != render_) return;
  for (QEN_Texture** texture : {&bg_tex_, &picture_tex_, &sprite_view_, &pattern_view_}) {
    render_->ReleaseResource(*texture);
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
  Render* render = Render::Current();
  if (!render || !bg_tex_ || !machine_) return;
  const uint32_t w = GetWidth();
  const uint32_t box_width = w == 640 ? 336 : 272;
  const uint32_t box_height = (registers_[9] & 0x08) ? 480 : 240;
  const ZK_Viewport view = machine_->FitViewport(box_width, box_height, adjust_, align_);
  const float u = w == 640 ? 1.0f : (272.0f / 672.0f) * float(w) / 256.0f;
  render->DrawTex(bg_tex_, float(view.x), float(view.y), 0.0f, float(view.width), float(view.height), 0xFFFFFFFFu, 0.0f,
                  1.0f, 0.0f, 0.0f, u, float(box_height) / 480.0f, 0, 0.0f, 0.0f);
}

QEN_Texture* MSX_VDP::GetTexture(QEN_String* class_name) {
  Render* render = Render::Current();
  if (!render || !bg_tex_) return picture_tex_;
  const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
  if (!picture_tex_ || int32_t(picture_tex_->width) != w || int32_t(picture_tex_->height) != h) {
    if (picture_tex_) render->ReleaseResource(picture_tex_);
    picture_tex_ = render->NewTexture(QEN_String("vdp_tex"), w, h, 13, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
    if (!picture_tex_) return nullptr;
  }
  // Interlaced heights are taller than the 240 frame rows: start at the top.
  const int32_t y = std::max(0, (240 - h) / 2);
  render->CopyTextureRect(bg_tex_, 8, y, w, h, picture_tex_, 0, 0, w, h);
  return picture_tex_;
}
