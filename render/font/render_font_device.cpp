// Device fonts: the platform's text drawer (FreeType over a face found by
// name) behind a QEN_RenderFont, filed as "Font" in RENDERFONT.
#include <memory>

#include "platform/gfx/font.h"
#include "render/render.h"

namespace {

class DeviceFontDrawer : public RenderFontDrawer {
 public:
  explicit DeviceFontDrawer(std::unique_ptr<gfx::Font> font) : font_(std::move(font)) {}
  int DrawText(const void* text, int length, bool wide, gfx::Rect* rect, uint32_t format, uint32_t argb) override {
    if (!text || !rect) return 0;
    return wide ? font_->DrawTextW(static_cast<const uint16_t*>(text), length, rect, format, argb)
                : font_->DrawTextA(static_cast<const char*>(text), length, rect, format, argb);
  }
  bool OnLostDevice() override {
    font_->OnLostDevice();
    return true;
  }
  bool OnResetDevice() override {
    font_->OnResetDevice();
    return true;
  }

 private:
  std::unique_ptr<gfx::Font> font_;
};

}  // namespace

QEN_RenderFont* Render::Platform_NewRenderFont(int fontHeight, int fontWidth, int weight, int mipLevels, bool italic,
                                               int charset, int outputPrecision, int quality, int pitchAndFamily,
                                               const char* face) {
  if (!platform_.device) return nullptr;
  std::unique_ptr<gfx::Font> font = gfx::Font::Create(*platform_.device, fontHeight, fontWidth, weight, mipLevels,
                                                      italic, charset, outputPrecision, quality, pitchAndFamily,
                                                      face ? face : "");
  if (!font) return nullptr;
  auto* made = new QEN_RenderFont();
  made->ownedDrawer = std::make_unique<DeviceFontDrawer>(std::move(font));
  made->drawer = made->ownedDrawer.get();
  return made;
}

QEN_RenderFont* Render::NewRenderFont(int fontHeight, int fontWidth, int weight, int mipLevels, bool italic,
                                      int charset, int outputPrecision, int quality, int pitchAndFamily,
                                      const char* face) {
  QEN_RenderFont* font = Platform_NewRenderFont(fontHeight, fontWidth, weight, mipLevels, italic, charset,
                                                outputPrecision, quality, pitchAndFamily, face);
  if (font) RegisterResource("Font", font, RENDER_RESOURCE_RENDERFONT);
  return font;
}
