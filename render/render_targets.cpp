// Render targets made over textures and the redirection of all drawing to a
// target and back: the viewport, scissor, 2-D placement and scale, the
// back-buffer size seen by 2-D drawing, the bound targets and the camera are
// saved in one slot (redirections do not nest).
#include <algorithm>

#include "foundation/core/log.h"
#include "render/render.h"

namespace {

bool IsDepthFormat(uint32_t format) { return format >= 70 && format <= 83 && format != 81; }

}  // namespace

QEN_RenderTarget* Render::NewColorTarget(const char* name, int w, int h, uint32_t kindAndOptions) {
  QEN_Texture* texture =
      NewTexture(QEN_String(name ? name : ""), w, h, kindAndOptions, 0, nullptr, 0, 0, 0, nullptr, 0);
  if (!texture) {
    Log("NewColorTarget texture creation error!");
    return nullptr;
  }
  QEN_RenderTarget* target = NewRenderTargetFromTextured(texture);
  if (!target) {
    // Unbinding alone would leave a render-target texture alive: release it.
    texture->flags &= ~TEXTURE_FLAG_RENDERTARGET;
    UnbindAndRelease(texture);
    return nullptr;
  }
  return target;
}

// Colour targets take the formats their texture was made with (the float
// formats of the 3-D scene's targets among them); depth targets any depth format.
QEN_RenderTarget* Render::NewRenderTargetFromTextured(QEN_Texture* texture) {
  if (!texture) return nullptr;
  const uint32_t format = texture->format;
  const bool depth = format == device_.depthStencilFormat || IsDepthFormat(format);
  const bool color = !depth && (format == device_.textureARGBFormat || format == device_.textureRGBFormat ||
                                (texture->flags & TEXTURE_FLAG_RENDERTARGET) != 0);
  if (!depth && !color) return nullptr;
  auto* target = new QEN_RenderTarget();
  target->owner = this;
  target->width = texture->width;
  target->height = texture->height;
  target->kind = depth ? 1 : (texture->flags & TEXTURE_FLAG_TARGET_EXTRA) ? 2 : 0;
  target->texture = texture;
  target->surface = texture->device ? texture->device->Level(0) : nullptr;
  if (!target->surface) {
    Log("Error NewRenderTargetFromTextured failed!");
    target->texture = nullptr;  // the caller still owns the texture
    delete target;
    return nullptr;
  }
  QEN_String name = texture->name + "_sfc";
  RegisterResource(name.CStr(), target, RENDER_RESOURCE_RENDERTARGET);
  texture->renderTarget = target;
  return target;
}

bool Render::SetColorAndDepthTarget(int index, QEN_RenderTarget* color, QEN_RenderTarget* depth) {
  if (index < 0 || index >= 16) return false;
  if (colorTargets_[index] != color) {
    colorTargets_[index] = color;
    if (!Platform_SetColorTarget(index, color)) return true;
  }
  if (depthTargets_[index] != depth) {
    depthTargets_[index] = depth;
    if (!Platform_SetDepthTarget(depth)) return false;
  }
  return true;
}

bool Render::ReapplyTargets() {
  gfx::Device* d = platform_.device;
  if (!d) return false;
  savedColorTarget_ = savedDepthTarget_ = nullptr;
  gfx::Viewport vp;
  vp.x = vp.y = 0;
  vp.width = static_cast<uint32_t>(screen_.width);
  vp.height = static_cast<uint32_t>(screen_.height);
  d->SetViewport(vp);
  d->SetRenderTarget(0, platform_.backBuffer.get());
  d->SetDepthStencilSurface(platform_.depthStencil.get());
  d->SetRenderTarget(0, colorTargets_[0] ? colorTargets_[0]->surface.get() : platform_.backBuffer.get());
  return d->SetDepthStencilSurface(depthTargets_[0] ? depthTargets_[0]->surface.get()
                                                     : platform_.depthStencil.get()) == gfx::Result::Ok;
}

bool Render::SetTarget(QEN_RenderTarget* color, QEN_RenderTarget* depth) {
  dirty2D_ = true;
  secondCamera_ = context_.camera;
  savedColorTarget_ = colorTargets_[0];
  savedDepthTarget_ = depthTargets_[0];
  if (!color) {
    if (colorTargets_[0]) {
      colorTargets_[0] = nullptr;
      if (!Platform_SetColorTarget(0, nullptr)) return true;
    }
    if (depthTargets_[0] != depth) {
      depthTargets_[0] = depth;
      return Platform_SetDepthTarget(depth);
    }
    return true;
  }

  SavedRedirection& s = savedRedirection_;
  std::copy(std::begin(viewport_), std::end(viewport_), s.viewport);
  std::copy(std::begin(scissor_), std::end(scissor_), s.scissor);
  s.screenScaleX = screen_.screenScaleX;
  s.screenScaleY = screen_.screenScaleY;
  s.offset2DX = screen_.offset2DX;
  s.offset2DY = screen_.offset2DY;
  s.width = screen_.width;
  s.height = screen_.height;
  s.offsetHalfX = screen_.offsetHalfX;
  s.offsetHalfY = screen_.offsetHalfY;

  screen_.offset2DX = screen_.offset2DY = 0;
  screen_.offsetHalfX = screen_.offsetHalfY = -0.5f;
  screen_.width = static_cast<int>(color->width);
  screen_.height = static_cast<int>(color->height);
  // A texture made larger than asked (power-of-two sizes) scales 2-D drawing to fit.
  const QEN_Texture* t = color->texture;
  screen_.screenScaleX = t && t->askedWidth > 0
                             ? static_cast<float>(t->width) / static_cast<float>(static_cast<uint32_t>(t->askedWidth))
                             : 1.0f;
  screen_.screenScaleY = t && t->askedHeight > 0
                             ? static_cast<float>(t->height) / static_cast<float>(static_cast<uint32_t>(t->askedHeight))
                             : 1.0f;
  screen_.scale2DX = screen_.userScaleX * screen_.screenScaleX;
  screen_.scale2DY = screen_.userScaleY * screen_.screenScaleY;

  bool answer = true;
  bool colorFailed = false;
  if (colorTargets_[0] != color) {
    colorTargets_[0] = color;
    colorFailed = !Platform_SetColorTarget(0, color);
  }
  if (!colorFailed && depthTargets_[0] != depth) {
    depthTargets_[0] = depth;
    answer = Platform_SetDepthTarget(depth);
  }
  SetDeviceViewport(0, 0, screen_.width, screen_.height);
  SetScissor(0, 0, screen_.width, screen_.height);
  return answer;
}

void Render::RestoreTarget() {
  context_.camera = secondCamera_;
  // The scene's camera has no update step here yet: its matrices are kept as they are.
  colorTargets_[0] = savedColorTarget_;
  depthTargets_[0] = savedDepthTarget_;
  const SavedRedirection& s = savedRedirection_;
  screen_.width = s.width;
  screen_.height = s.height;
  // The device takes a viewport only inside the bound target, so the targets
  // go back first; their answers are not used.
  Platform_SetColorTarget(0, colorTargets_[0]);
  Platform_SetDepthTarget(depthTargets_[0]);
  SetDeviceViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  SetScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
  screen_.screenScaleX = s.screenScaleX;
  screen_.screenScaleY = s.screenScaleY;
  screen_.scale2DX = screen_.userScaleX * screen_.screenScaleX;
  screen_.scale2DY = screen_.userScaleY * screen_.screenScaleY;
  screen_.offset2DX = s.offset2DX;
  screen_.offset2DY = s.offset2DY;
  screen_.offsetHalfX = s.offsetHalfX;
  screen_.offsetHalfY = s.offsetHalfY;
  savedColorTarget_ = savedDepthTarget_ = nullptr;
  dirty2D_ = true;
}
