// Machine pictures as textures of the current renderer.
#include "api/machines/machine_screen_binding.h"

#include "render/render.h"
#include "render/render_resources.h"
#include "render/texture/qen_texture.h"

namespace {

QEN_Texture* NewArgbTexture(Render* render, const char* name, uint32_t width, uint32_t height) {
  return render->NewTexture(QEN_String(name), int(width), int(height), 13, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr,
                            0);
}

}  // namespace

const void* RenderMachineScreen::Current() { return Render::Current(); }

bool RenderMachineScreen::GetArea(float* width, float* height) {
  Render* render = Render::Current();
  if (!render) return false;
  *width = float(render->Screen().virtualWidth);
  *height = float(render->Screen().virtualHeight);
  return true;
}

QEN_Texture* RenderMachineScreen::NewPicture(const char* name, uint32_t width, uint32_t height,
                                             MachinePictureKind kind) {
  Render* render = Render::Current();
  if (!render) return nullptr;
  QEN_Texture* texture = nullptr;
  switch (kind) {
    case MachinePictureKind::kFrame:
      texture = NewArgbTexture(render, name, width, height);
      if (texture) {
        texture->flags |= TEXTURE_FLAG_LOCKSWITCH;
        // Machine pixels stay sharp when scaled.
        texture->filter = gfx::kTexfPoint;
      }
      break;
    case MachinePictureKind::kSingleLevelFrame:
      render->Options().texAddressU = render->Options().texAddressV = 3;
      render->Options().texFilter = gfx::kTexfPoint;
      texture = render->NewTexture(QEN_String(name), int(width), int(height), 1, 0, nullptr, 0, 0, 0, nullptr, 0);
      if (texture) texture->flags |= TEXTURE_FLAG_LOCKSWITCH;
      break;
    case MachinePictureKind::kView:
      texture = NewArgbTexture(render, name, width, height);
      if (texture) texture->flags |= TEXTURE_FLAG_LOCKSWITCH;
      break;
    case MachinePictureKind::kCut: texture = NewArgbTexture(render, name, width, height); break;
  }
  return texture;
}

void RenderMachineScreen::DeletePicture(QEN_Texture* picture, const void* owner) {
  Render* render = Render::Current();
  if (picture && render && render == owner) render->ReleaseResource(picture);
}

uint32_t RenderMachineScreen::PictureWidth(const QEN_Texture* picture) { return picture ? picture->width : 0; }

uint32_t RenderMachineScreen::PictureHeight(const QEN_Texture* picture) { return picture ? picture->height : 0; }

bool RenderMachineScreen::BeginRows(QEN_Texture* picture) {
  if (picture->Lock(TEXTURE_LOCK_WRITE)) return true;
  picture->Unlock();
  return false;
}

void RenderMachineScreen::WriteRow(QEN_Texture* picture, int32_t row, const uint32_t* pixels, uint32_t count) {
  picture->WriteRow32(0, row, pixels, int(count));
}

void RenderMachineScreen::EndRows(QEN_Texture* picture) { picture->Unlock(); }

void RenderMachineScreen::RemakeLevels(QEN_Texture* picture) {
  if (Render* render = Render::Current()) render->GenerateMipmaps(picture);
}

void RenderMachineScreen::CopyRect(QEN_Texture* source, int32_t x, int32_t y, int32_t w, int32_t h,
                                   QEN_Texture* target) {
  if (Render* render = Render::Current()) render->CopyTextureRect(source, x, y, w, h, target, 0, 0, w, h);
}

void RenderMachineScreen::DrawPicture(QEN_Texture* picture, const MachinePictureQuad& quad) {
  if (Render* render = Render::Current())
    render->Draw().Tex(picture, quad.x, quad.y, 0.0f, quad.width, quad.height, 0xFFFFFFFFu, 0.0f, 1.0f, quad.u, quad.v,
                       quad.du, quad.dv, 0, 0.0f, 0.0f);
}

void RenderMachineScreen::DrawBox(float width, float height, uint32_t colour) {
  if (Render* render = Render::Current()) render->Draw().Box(0.0f, 0.0f, width, height, colour, 0.0f, 1.0f, 0);
}

ScopedRenderMachineScreen::ScopedRenderMachineScreen() : previous_(&GetMachineScreen()) { SetMachineScreen(&screen_); }

ScopedRenderMachineScreen::~ScopedRenderMachineScreen() {
  if (&GetMachineScreen() == &screen_) SetMachineScreen(previous_);
}
