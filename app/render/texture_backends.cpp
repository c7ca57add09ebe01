// The texture, render-target and font back ends: loads under the game's
// texture lock, raw pixel buffers in the TF_* layouts (several of them the
// screens of emulated home computers) turned into textures, and fonts shared
// as clones of an already loaded font.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "app/objects/game_objects.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "render/texture/virtual_texture.h"
#include "script/runtime/script_host.h"

namespace {

// Bytes of the palettes in front of the pixels.
constexpr uint32_t kPalette16Bytes = 16 * 4, kPalette256Bytes = 256 * 4, kPalette65536Bytes = 65536 * 4;
// The TF_SC2 dump: two table addresses, sixteen colours, then video memory.
constexpr uint32_t kSc2PaletteOffset = 6, kSc2VramOffset = 70;
constexpr uint32_t kZxBitmapBytes = 6144, kZxScreenBytes = 6144 + 768;

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// A 6-bit two's-complement value.
int32_t Signed6(int32_t v) { return v >= 32 ? v - 64 : v; }

// The bytes a buffer of this layout needs; 0 for the file images, whose
// readers check their own lengths.
uint64_t NeededBytes(int32_t format, uint64_t w, uint64_t h) {
  switch (format) {
    case TF_BGRA_8888:
    case TF_ARGB_8888:
    case TF_RGBA_8888: return w * h * 4;
    case TF_BGRA_4444:
    case TF_ARGB_4444:
    case TF_RGBA_4444: return w * h * 2;
    case TF_PAL_44: return kPalette16Bytes + (w * h + 1) / 2;
    case TF_GRB_332: return w * h;
    case TF_PAL_8: return kPalette256Bytes + w * h;
    case TF_PAL_16: return kPalette65536Bytes + w * h * 2;
    case TF_YJK: return (w * h + 3) / 4 * 4;
    case TF_YJE: return kPalette16Bytes + (w * h + 3) / 4 * 4;
    case TF_ZX_SCR: return kZxScreenBytes;
    case TF_SC2: return kSc2VramOffset;
    default: return 0;
  }
}

uint32_t KindOfFormat(int32_t format) {
  switch (format) {
    case TF_SC2:
    case TF_PAL_44:
    case TF_GRB_332:
    case TF_YJK:
    case TF_YJE:
    case TF_ZX_SCR: return 2;
    default: return 1;
  }
}

// One YJK group of four bytes into four colours; with a palette, a byte with
// bit 3 set takes palette[byte >> 4] instead.
void DecodeYjk(const uint8_t* b, const uint8_t* palette, uint32_t out[4]) {
  const int32_t k = Signed6((b[1] & 7) * 8 + (b[0] & 7));
  const int32_t j = Signed6((b[3] & 7) * 8 + (b[2] & 7));
  for (int i = 0; i < 4; ++i) {
    if (palette && (b[i] & 8))
      out[i] = ReadLe32(palette + (b[i] >> 4) * 4);
    else
      out[i] = YjkToArgb(b[i] >> 3, j, k);
  }
}

using ImageReader = bool (*)(TextureIOImage*, File*);

bool ReadJpgFirst(TextureIOImage* image, File* file) { return TextureIO::LoadJPG(image, file, 0); }
bool ReadJpgSecond(TextureIOImage* image, File* file) { return TextureIO::LoadJPG(image, file, 1); }

ImageReader ReaderOf(int32_t format) {
  switch (format) {
    case TF_JPG: return ReadJpgFirst;
    case TF_JPG_DHT: return ReadJpgSecond;
    case TF_PNG: return TextureIO::LoadPNG;
    case TF_TGA: return TextureIO::LoadTGA;
    case TF_PCX: return TextureIO::LoadPCX;
    case TF_BMP: return TextureIO::LoadBMP;
    case TF_GIF: return TextureIO::LoadGIF;
    case TF_MKI: return TextureIO::LoadMKI;
    case TF_MAG: return TextureIO::LoadMAG;
    default: return nullptr;
  }
}

// Decodes a file image held in memory into a new texture; the width and
// height, where not 0, stand in for the renderer's size limits meanwhile.
QEN_Texture* TextureFromImageBytes(Render* r, const QEN_String& name, ImageReader reader, const Buffer* buffer,
                                   int32_t width, int32_t height) {
  File* file = FileSystemOpenMemory(buffer->GetData(), buffer->GetSize());
  if (!file) return nullptr;
  TextureIOImage image;
  image.pitch = 0;
  TextureIO::ClearImage(&image);
  QEN_Texture* texture = nullptr;
  if (reader(&image, file)) {
    const int max_w = r->Options().maxTextureWidth, max_h = r->Options().maxTextureHeight;
    if (width) r->Options().maxTextureWidth = width;
    if (height) r->Options().maxTextureHeight = height;
    texture = r->NewTextureFromImage(name, &image, 0);
    if (texture) r->GenerateMipmaps(texture);
    r->Options().maxTextureWidth = max_w;
    r->Options().maxTextureHeight = max_h;
  }
  TextureIO::FreeImage(&image);
  FileSystemClose(file);
  return texture;
}

// Writes colours through the texture's lock; nothing when the lock fails.
class PixelWriter {
 public:
  explicit PixelWriter(QEN_Texture* t) : t_(t), ok_(t->Lock(TEXTURE_LOCK_WRITE) != nullptr) {}
  ~PixelWriter() { t_->Unlock(); }
  bool ok() const { return ok_; }
  void Set(int x, int y, uint32_t argb) { t_->SetPixel(x, y, argb); }
  // Eight pixels, the byte's most significant bit first.
  void Bits(int x, int y, uint8_t pattern, uint32_t set, uint32_t clear) {
    t_->DrawBitRow(x, y, pattern, 8, set, clear);
  }

 private:
  QEN_Texture* t_;
  bool ok_;
};

void WriteSc2(QEN_Texture* t, const uint8_t* data, int w, int h) {
  const uint32_t pattern_address = ReadLe16(data), colour_address = ReadLe16(data + 2);
  const uint8_t* palette = data + kSc2PaletteOffset;
  const uint8_t* vram = data + kSc2VramOffset;
  PixelWriter out(t);
  if (!out.ok()) return;
  uint8_t counter = 0;
  for (int r = 0; r < h / 8; ++r) {
    const uint32_t bank = static_cast<uint32_t>(r / 8) * 2048;
    for (int c = 0; c < w / 8; ++c, ++counter) {
      for (int l = 0; l < 8; ++l) {
        const uint32_t offset = bank + counter * 8u + static_cast<uint32_t>(l);
        const uint8_t pattern = vram[pattern_address + offset];
        const uint8_t colour = vram[colour_address + offset];
        out.Bits(c * 8, r * 8 + l, pattern, ReadLe32(palette + (colour >> 4) * 4),
                 ReadLe32(palette + (colour & 15) * 4));
      }
    }
  }
}

void WriteZxScreen(QEN_Texture* t, const uint8_t* data) {
  static const uint32_t kColours[16] = {0xFF000000, 0xFF0000D7, 0xFFD70000, 0xFFD700D7, 0xFF00D700, 0xFF00D7D7,
                                        0xFFD7D700, 0xFFD7D7D7, 0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF00FF,
                                        0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00, 0xFFFFFFFF};
  PixelWriter out(t);
  if (!out.ok()) return;
  for (uint32_t y = 0; y < 192; ++y) {
    for (uint32_t c = 0; c < 32; ++c) {
      const uint8_t bits = data[((y & 0xC0) * 32) + ((y & 7) * 256) + ((y & 0x38) * 4) + c];
      const uint8_t attribute = data[kZxBitmapBytes + (y / 8) * 32 + c];
      const uint32_t bright = (attribute & 0x40) ? 8 : 0;
      const uint32_t ink = Render::ToDeviceColor(kColours[(attribute & 7) + bright]);
      const uint32_t paper = Render::ToDeviceColor(kColours[((attribute >> 3) & 7) + bright]);
      out.Bits(static_cast<int>(c * 8), static_cast<int>(y), bits, ink, paper);
    }
  }
}

void WritePalettised(QEN_Texture* t, int32_t format, const uint8_t* data, int w, int h) {
  PixelWriter out(t);
  if (!out.ok()) return;
  const auto n = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
  switch (format) {
    case TF_PAL_44:
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = data[kPalette16Bytes + i / 2];
        const uint32_t index = (i & 1) ? (b & 15) : (b >> 4);
        out.Set(static_cast<int>(i % w), static_cast<int>(i / w), ReadLe32(data + index * 4));
      }
      break;
    case TF_GRB_332:
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        const uint32_t red = ((b >> 2) & 7u) << 5, green = ((b >> 5) & 7u) << 5, blue = (b & 3u) << 6;
        out.Set(static_cast<int>(i % w), static_cast<int>(i / w), 0xFF000000u | red << 16 | green << 8 | blue);
      }
      break;
    case TF_PAL_8:
      for (uint32_t i = 0; i < n; ++i)
        out.Set(static_cast<int>(i % w), static_cast<int>(i / w), ReadLe32(data + data[kPalette256Bytes + i] * 4u));
      break;
    case TF_PAL_16: {
      std::vector<uint8_t> table(data, data + kPalette65536Bytes);
      for (uint32_t i = 0; i < n; ++i) {
        const uint16_t index = ReadLe16(data + kPalette65536Bytes + i * 2);
        out.Set(static_cast<int>(i % w), static_cast<int>(i / w), ReadLe32(table.data() + index * 4u));
      }
      break;
    }
    case TF_YJK:
    case TF_YJE: {
      const uint8_t* palette = format == TF_YJE ? data : nullptr;
      const uint8_t* pixels = format == TF_YJE ? data + kPalette16Bytes : data;
      for (uint32_t i = 0; i < n; i += 4) {
        uint32_t colours[4];
        DecodeYjk(pixels + i, palette, colours);
        for (uint32_t p = 0; p < 4 && i + p < n; ++p)
          out.Set(static_cast<int>((i + p) % w), static_cast<int>((i + p) / w), colours[p]);
      }
      break;
    }
    default: break;
  }
}

// The 32- and 16-bit layouts become R, G, B, A bytes and are uploaded whole.
void UploadDirect(Render* r, QEN_Texture* t, int32_t format, const uint8_t* data, int w, int h) {
  const auto n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint8_t> rgba(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* o = rgba.data() + i * 4;
    if (format == TF_RGBA_8888 || format == TF_BGRA_8888 || format == TF_ARGB_8888) {
      const uint8_t* b = data + i * 4;
      const uint8_t order[3][4] = {{2, 1, 0, 3}, {1, 2, 3, 0}, {0, 1, 2, 3}};
      const uint8_t* pick = order[format == TF_BGRA_8888 ? 0 : format == TF_ARGB_8888 ? 1 : 2];
      for (int k = 0; k < 4; ++k) o[k] = b[pick[k]];
    } else {
      const uint16_t v = ReadLe16(data + i * 2);
      const uint8_t nibble[4] = {static_cast<uint8_t>(v & 15), static_cast<uint8_t>((v >> 4) & 15),
                                 static_cast<uint8_t>((v >> 8) & 15), static_cast<uint8_t>(v >> 12)};
      // Output R, G, B, A as nibble numbers N0..N3.
      const uint8_t order[3][4] = {{1, 2, 3, 0}, {2, 1, 0, 3}, {3, 2, 1, 0}};
      const uint8_t* pick = order[format - TF_BGRA_4444];
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>(nibble[pick[k]] * 16);
    }
  }
  r->BlitImageToTexture(rgba.data(), static_cast<uint32_t>(w) * 4, 0, 0, static_cast<uint32_t>(w),
                        static_cast<uint32_t>(h), 32, nullptr, t, 0, 0, t->width, t->height);
}

}  // namespace

uint32_t YjkToArgb(int32_t y, int32_t j, int32_t k) {
  const int32_t red = Clamp255((y + j) * 255 / 31);
  const int32_t green = Clamp255((y + k) * 255 / 31);
  const int32_t blue = Clamp255(((5 * y - 2 * j - k) / 4) * 255 / 31);
  return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

// ---------------------------------------------------------------------------
// Textures and targets

QEN_Texture* GameObjects::LoadTexture(const QEN_String& name, int32_t flags, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  if (!r) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(texture_lock_);
  QEN_String folder = r->GetTexturePath();
  QEN_String file = name;
  GetFolderName(folder, file);
  QEN_Texture* texture = r->LoadTexture(file, 0, flags != 0, &folder);
  if (texture) Trace(context, QEN_String("Texture::") + name, texture);
  return texture;
}

void GameObjects::TraceTexture(QEN_Texture* texture, QEN_ScriptContext* context) {
  if (texture) Trace(context, QEN_String("Texture::") + texture->name, texture);
}

void GameObjects::ReleaseRenderObject(QEN_RenderObject* object) {
  if (!object) return;
  Untrace(object);
  if (Render* r = RenderOf()) r->ReleaseResource(object);
  if (links_.render_object_released) links_.render_object_released(object);
}

QEN_Texture* GameObjects::NewTexture(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  if (!r) return nullptr;
  const bool lock = r->Options().textureLock;
  r->Options().textureLock = true;
  QEN_Texture* texture = r->NewTexture(QEN_String(), width, height, kind, 0, nullptr, 0, 0, 0, nullptr, 0);
  r->Options().textureLock = lock;
  if (texture) Trace(context, QEN_String("Texture::New"), texture);
  return texture;
}

void GameObjects::DeleteTexture(QEN_Texture* texture) {
  if (!texture) return;
  if (Render* r = RenderOf()) r->ReleaseResource(texture);
  Untrace(texture);
}

QEN_RenderTarget* GameObjects::NewColorTarget(int32_t width, int32_t height, uint32_t kind,
                                              QEN_ScriptContext* context) {
  Render* r = RenderOf();
  QEN_RenderTarget* target = r ? r->NewColorTarget("", width, height, kind) : nullptr;
  if (target) Trace(context, QEN_String("RenderTarget::Color"), target);
  return target;
}

QEN_RenderTarget* GameObjects::NewDepthTarget(int32_t width, int32_t height, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  QEN_RenderTarget* target = r ? r->NewDepthTarget("", width, height) : nullptr;
  if (target) Trace(context, QEN_String("RenderTarget::Depth"), target);
  return target;
}

void GameObjects::DeleteTarget(QEN_RenderTarget* target) {
  if (!target) return;
  Untrace(target);
  if (Render* r = RenderOf()) r->ReleaseResource(target);
}

QEN_Texture* GameObjects::CreateTextureFromBuffer(QEN_Texture* texture, const QEN_String& name, int32_t width,
                                                  int32_t height, int32_t format, const Buffer* buffer) {
  Render* r = RenderOf();
  if (!r || !buffer || format < 0 || format > TF_MAG) return nullptr;
  const uint8_t* data = buffer->GetData();
  const uint32_t size = buffer->GetSize();
  if (ImageReader reader = ReaderOf(format)) {
    if (!data || !size) return nullptr;
    return TextureFromImageBytes(r, name, reader, buffer, width, height);
  }
  if (width <= 0 || height <= 0) return nullptr;
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  // A buffer shorter than its layout would be read past its end.
  if (!data || size < NeededBytes(format, w, h)) return nullptr;
  if (format == TF_SC2) {
    // Both tables, read at the furthest character and line, must lie inside
    // the video-memory image.
    const uint64_t rows = h / 8, columns = w / 8;
    if (rows && columns) {
      const uint64_t last = ((rows - 1) / 8) * 2048 + std::min<uint64_t>(rows * columns - 1, 255) * 8 + 7;
      const uint64_t vram = size - kSc2VramOffset;
      if (ReadLe16(data) + last >= vram || ReadLe16(data + 2) + last >= vram) return nullptr;
    }
  }
  if (!texture) {
    texture = r->NewTexture(name, width, height, KindOfFormat(format), 0, nullptr, 0, 0, 0, nullptr, 0);
    if (!texture) return nullptr;
  }
  switch (format) {
    case TF_BGRA_8888:
    case TF_ARGB_8888:
    case TF_RGBA_8888:
    case TF_BGRA_4444:
    case TF_ARGB_4444:
    case TF_RGBA_4444: UploadDirect(r, texture, format, data, width, height); break;
    case TF_ZX_SCR: WriteZxScreen(texture, data); break;
    default:
      // The screen layouts fill the texture exactly or not at all.
      if (texture->width != w || texture->height != h) break;
      if (format == TF_SC2)
        WriteSc2(texture, data, width, height);
      else
        WritePalettised(texture, format, data, width, height);
      break;
  }
  return texture;
}

// ---------------------------------------------------------------------------
// Fonts

// Only glyph fonts share: a device font draws through its own device object.
bool GameObjects::FontUsable(const QEN_Font* font) const {
  return font->baseFont ? font->baseFont->HasGlyphTables() : font->HasGlyphTables();
}

QEN_Font* GameObjects::LoadFont(const QEN_String& name, float size, float second_size, int32_t flags,
                                QEN_ScriptContext* context) {
  Render* r = RenderOf();
  if (!r) return nullptr;
  const auto w = static_cast<int32_t>(size), h = static_cast<int32_t>(second_size);
  if (!(flags & FONT_NOCACHE)) {
    for (uint32_t i = 0; i < fonts_.GetCount(); ++i) {
      auto* found = static_cast<QEN_Font*>(fonts_.Get(static_cast<int32_t>(i)));
      if (!FontUsable(found) || found->name.CompareNoCase(name) != 0) continue;
      if (w != 0 && static_cast<int32_t>(found->loadWidth) != w) continue;
      if (static_cast<int32_t>(found->loadHeight) != h || found->loadFlags != flags) continue;
      auto* clone = new (std::nothrow) QEN_Font(r);
      if (!clone) return nullptr;
      clone->name = name;
      clone->InitClone(found, static_cast<float>(w), static_cast<float>(h));
      clone->refCount = 1;
      HandleRegister(clone, QEN_Font::kTypeMask);
      fonts_.Push(clone);
      Trace(context, QEN_String("Font::") + name, clone);
      return clone;
    }
  }
  auto* font = new (std::nothrow) QEN_Font(r);
  if (!font) return nullptr;
  QEN_String folder = links_.font_folder ? links_.font_folder() : QEN_String();
  QEN_String file = name;
  GetFolderName(folder, file);
  font->Load(folder, file, static_cast<float>(w), static_cast<float>(h), flags);
  font->refCount = 1;
  HandleRegister(font, QEN_Font::kTypeMask);
  fonts_.Push(font);
  font->name = name;
  Trace(context, QEN_String("Font::") + name, font);
  return font;
}

QEN_Font* GameObjects::CloneFont(QEN_Font* font, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  if (!r || !font || !FontUsable(font)) {
    ReportScriptError(context, "Font to clone is not compatible");
    return nullptr;
  }
  auto* clone = new (std::nothrow) QEN_Font(r);
  if (!clone) return nullptr;
  clone->name = font->name;
  clone->InitClone(font, font->width, font->height);
  clone->refCount = 1;
  HandleRegister(clone, QEN_Font::kTypeMask);
  fonts_.Push(clone);
  Trace(context, QEN_String("Font::") + clone->name, clone);
  return clone;
}

void GameObjects::DestroyFont(QEN_Font* font) {
  fonts_.Remove(font);
  Untrace(font);
  HandleUnregister(HandleOf(font));
  delete font;
}

bool GameObjects::ReleaseFont(QEN_Font* font) {
  if (!font || fonts_.IndexOf(font) < 0) return false;
  --font->refCount;
  Untrace(font);
  if (font->refCount > 0) return true;
  QEN_Font* source = font->baseFont;
  DestroyFont(font);  // a clone's unload drops its source's count
  if (source && source->refCount <= 0 && fonts_.IndexOf(source) >= 0) DestroyFont(source);
  return true;
}

void GameObjects::PrintText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t colour,
                            uint32_t flags) {
  if (font) font->Print(x, y, text, colour, flags);
}

QEN_Font* GameObjects::NewFont(const QEN_String& name, float w, float h, int32_t flags) {
  return LoadFont(name, w, h, flags, nullptr);
}

void GameObjects::DeleteFont(QEN_Font* font) { ReleaseFont(font); }

float GameObjects::FrameTime() { return links_.frame_time ? links_.frame_time() : 0.0f; }

void GameObjects::LoadGameDefaultFont() {
  default_font_ = LoadFont(QEN_String("arial"), 64.0f, 64.0f, 0, nullptr);
  if (default_font_) default_font_->SetSize(8.0f, 16.0f, false);
}

QEN_Texture* GameObjects::LoadTextureFromFile(const QEN_String& name, int32_t format, File* file) {
  Render* r = RenderOf();
  // The second JPEG mode has no file form.
  ImageReader reader = format == TF_JPG_DHT ? nullptr : ReaderOf(format);
  if (!r || !file || !reader) return nullptr;
  TextureIOImage image;
  image.pitch = 0;
  TextureIO::ClearImage(&image);
  QEN_Texture* texture = nullptr;
  if (reader(&image, file)) {
    texture = r->NewTextureFromImage(name, &image, 0);
    if (texture) r->GenerateMipmaps(texture);
  }
  TextureIO::FreeImage(&image);
  return texture;
}

// ---------------------------------------------------------------------------
// Virtual textures

VirtualTexture* GameObjects::LoadVirtualTexture(const QEN_String& name, int32_t kind, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  VirtualTexture* texture = r ? VirtualTexture::Load(r, name, kind) : nullptr;
  if (!texture) return nullptr;
  if (virtual_textures_.Push(texture) < 0) {
    delete texture;
    return nullptr;
  }
  Trace(context, QEN_String("VirtualTexture::") + name, texture);
  return texture;
}

VirtualTexture* GameObjects::NewVirtualTexture(const QEN_String& name, int32_t width, int32_t height,
                                               int32_t tile_width, int32_t tile_height, QEN_ScriptContext* context) {
  Render* r = RenderOf();
  if (!r || width <= 0 || height <= 0 || tile_width <= 0 || tile_height <= 0) return nullptr;
  auto* texture = new (std::nothrow) VirtualTexture(r);
  if (!texture) return nullptr;
  if (!texture->InitGrid(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(tile_width),
                         static_cast<uint32_t>(tile_height)) ||
      virtual_textures_.Push(texture) < 0) {
    delete texture;
    return nullptr;
  }
  Trace(context, QEN_String("VirtualTexture::") + name, texture);
  return texture;
}

void GameObjects::DeleteVirtualTexture(VirtualTexture* texture) {
  if (!texture || virtual_textures_.Remove(texture) < 0) return;
  Untrace(texture);
  delete texture;
}
