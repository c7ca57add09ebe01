// The texture object: nested locking, single pixels by format, and the image
// operations the Texture natives reach (fill, colour replacement, HSV scaling,
// bit rows, rotations, flips, read-back into an image). Every operation clips
// to the locked level, since rectangles and coordinates come from scripts.
#include <algorithm>
#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "image/texture_io.h"

namespace {

// A rectangle clipped to 0..limit on both axes; empty when nothing is left.
struct Span {
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Span Clip(int x, int y, int w, int h, uint32_t limitW, uint32_t limitH) {
  auto clamp = [](int64_t v, int64_t hi) { return static_cast<int>(std::clamp<int64_t>(v, 0, hi)); };
  const int64_t lw = limitW, lh = limitH;
  Span s{clamp(x, lw), clamp(y, lh), clamp(int64_t{x} + std::max(w, 0), lw), clamp(int64_t{y} + std::max(h, 0), lh)};
  return s;
}

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }
void Store32(uint8_t* p, uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 255) << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}

}  // namespace

// Usual HSV with every part in 0 … 1; ties for the largest channel go R, G, B.
void ColorToHSV(uint32_t argb, float* hue, float* saturation, float* value) {
  const int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *value = static_cast<float>(mx) / 255.0f;
  *saturation = mx == 0 ? 0.0f : static_cast<float>(mx - mn) / static_cast<float>(mx);
  float h = 0.0f;
  if (mx != mn) {
    const float d = 60.0f / static_cast<float>(mx - mn);
    if (mx == r) {
      h = static_cast<float>(g - b) * d;
      if (g < b) h += 360.0f;
    } else if (mx == g) {
      h = static_cast<float>(b - r) * d + 120.0f;
    } else {
      h = static_cast<float>(r - g) * d + 240.0f;
    }
  }
  *hue = h / 360.0f;
}

QEN_Texture::QEN_Texture() : QEN_RenderObject(RENDER_RESOURCE_TEXTURE, kTypeMask) {
  handle = HandleRegister(this, kTypeMask);
  ResetFields();
}

QEN_Texture::~QEN_Texture() {
  ReleaseDevice();
  HandleUnregister(handle);
}

void QEN_Texture::ResetFields() {
  flags = 0;
  lockFlags = 0;
  device.reset();
  pitch = 0;
  mipmapValue = 0;
  byteSize = 0;
  paletteNumber = paletteCount = 0;
  bits = nullptr;
  readCopy.reset();
  addressU = addressV = 3;
  filter = 2;
}

void QEN_Texture::CopyDescription(const QEN_Texture& o) {
  askedWidth = o.askedWidth;
  askedHeight = o.askedHeight;
  width = o.width;
  height = o.height;
  byteSize = o.byteSize;
  mipmapValue = o.mipmapValue;
  paletteNumber = o.paletteNumber;
  paletteCount = o.paletteCount;
  device = o.device;
  format = o.format;
  pitch = o.pitch;
  flags = o.flags;
  addressU = o.addressU;
  addressV = o.addressV;
  filter = o.filter;
}

// --- Locking

void* QEN_Texture::Lock(uint32_t mode) {
  lockFlags = mode;
  if (++lockCount > 1) return bits;
  std::memset(&formatInfo, 0, sizeof formatInfo);
  DescribePixelFormat(format, &formatInfo);
  lockedWidth = lockedHeight = 0;
  void* data = LockLevel0(mode);
  if (!data) return nullptr;
  const gfx::Surface* level = readCopy ? readCopy.get() : device->Level(0);
  if (level) {
    lockedWidth = std::min(width, level->Desc().width);
    lockedHeight = std::min(height, level->Desc().height);
  }
  return data;
}

// An Unlock without a Lock does nothing: the count never goes below 0.
void QEN_Texture::Unlock() {
  if (lockCount <= 0) return;
  if (--lockCount > 0) return;
  UnlockLevel0();
  lockFlags = 0;
  lockedWidth = lockedHeight = 0;
}

// --- Pixels

void QEN_Texture::SetPixel(int x, int y, uint32_t argb) {
  if (!bits || x < 0 || y < 0 || static_cast<uint32_t>(x) >= lockedWidth || static_cast<uint32_t>(y) >= lockedHeight)
    return;
  const uint32_t A = argb >> 24, R = (argb >> 16) & 255, G = (argb >> 8) & 255, B = argb & 255;
  uint8_t* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  switch (format) {
    case gfx::kFmtR8G8B8:
      row[3 * x] = static_cast<uint8_t>(B), row[3 * x + 1] = static_cast<uint8_t>(G);
      row[3 * x + 2] = static_cast<uint8_t>(R);
      break;
    case gfx::kFmtA8R8G8B8:
    case gfx::kFmtX8R8G8B8:
      Store32(row + 4 * x, Render::ToDeviceColor(argb));
      break;
    case gfx::kFmtR5G6B5:
      Store16(row + 2 * x, (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
      break;
    case gfx::kFmtX1R5G5B5:
      Store16(row + 2 * x, (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
      break;
    case gfx::kFmtA1R5G5B5:
      Store16(row + 2 * x, (A >> 7) << 15 | (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
      break;
    case gfx::kFmtA4R4G4B4:
      Store16(row + 2 * x, (A >> 4) << 12 | (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4));
      break;
    case gfx::kFmtR3G3B2:
      row[x] = static_cast<uint8_t>((R >> 5) << 5 | (G >> 5) << 2 | (B >> 6));
      break;
    case gfx::kFmtA8:
      row[x] = static_cast<uint8_t>(A);
      break;
    case gfx::kFmtA8R3G3B2:
      Store16(row + 2 * x, A << 8 | (R >> 5) << 5 | (G >> 5) << 2 | (B >> 6));
      break;
    case gfx::kFmtX4R4G4B4:
      Store16(row + 2 * x, (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4));
      break;
    default:
      break;
  }
}

uint32_t QEN_Texture::GetPixel(int x, int y) const {
  if (!bits || x < 0 || y < 0 || static_cast<uint32_t>(x) >= lockedWidth || static_cast<uint32_t>(y) >= lockedHeight)
    return 0;
  const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  switch (format) {
    case gfx::kFmtR8G8B8:
      return Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case gfx::kFmtA8R8G8B8:
      return Load32(row + 4 * x);
    case gfx::kFmtX8R8G8B8:
      return Load32(row + 4 * x) | 0xff000000u;
    case gfx::kFmtR5G6B5: {
      uint32_t w = Load16(row + 2 * x);
      return Argb(255, (w >> 8) & 0xf8, (w >> 5) << 2, w << 3);
    }
    // The 5-5-5 forms are read as well, so that the low 16-bit texture format
    // reads back what SetPixel wrote.
    case gfx::kFmtX1R5G5B5:
    case gfx::kFmtA1R5G5B5: {
      uint32_t w = Load16(row + 2 * x);
      uint32_t a = (format == gfx::kFmtX1R5G5B5 || (w & 0x8000)) ? 255 : 0;
      return Argb(a, (w >> 7) & 0xf8, (w >> 2) & 0xf8, w << 3);
    }
    case gfx::kFmtA4R4G4B4:
    case gfx::kFmtX4R4G4B4: {
      uint32_t w = Load16(row + 2 * x);
      uint32_t a = format == gfx::kFmtX4R4G4B4 ? 255 : (w >> 8) & 0xf0;
      return Argb(a, (w >> 8) << 4, w & 0xf0, w << 4);
    }
    default:
      return 0;
  }
}

void QEN_Texture::WriteRow32(int x, int y, const uint32_t* source, int count) {
  if (!bits || !source || (format != gfx::kFmtA8R8G8B8 && format != gfx::kFmtX8R8G8B8)) return;
  Span s = Clip(x, y, count, 1, lockedWidth, lockedHeight);
  if (s.Empty()) return;
  uint8_t* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(s.y0) * static_cast<size_t>(pitch);
  std::memcpy(row + 4 * s.x0, source + (s.x0 - x), static_cast<size_t>(s.x1 - s.x0) * 4);
}

// --- Image operations

void QEN_Texture::DrawBitRow(int x, int y, uint32_t pattern, int count, uint32_t setColor, uint32_t clearColor) {
  Lock(TEXTURE_LOCK_WRITE);
  const uint32_t mask = count <= 8 ? 0x80u : count <= 16 ? 0x8000u : 0x80000000u;
  // Pixels past the right edge are never visible, so the row stops there.
  for (int i = 0; i < count && int64_t{x} + i < int64_t{lockedWidth}; ++i) {
    SetPixel(x + i, y, (pattern & mask) ? setColor : clearColor);
    pattern <<= 1;
  }
  Unlock();
}

void QEN_Texture::FillRect(int x, int y, int w, int h, uint32_t argb) {
  Lock(TEXTURE_LOCK_WRITE);
  Span s = Clip(x, y, w, h, lockedWidth, lockedHeight);
  for (int row = s.y0; row < s.y1; ++row)
    for (int col = s.x0; col < s.x1; ++col) SetPixel(col, row, argb);
  Unlock();
}

void QEN_Texture::Fill(uint32_t argb) {
  Lock(TEXTURE_LOCK_WRITE);
  FillRect(0, 0, static_cast<int>(width), static_cast<int>(height), argb);
  Unlock();
}

void QEN_Texture::ReplaceColor(int x, int y, int w, int h, uint32_t oldColor, uint32_t newColor) {
  Lock(TEXTURE_LOCK_READ | TEXTURE_LOCK_WRITE);
  Span s = Clip(x, y, w, h, lockedWidth, lockedHeight);
  for (int row = s.y0; row < s.y1; ++row)
    for (int col = s.x0; col < s.x1; ++col)
      if (GetPixel(col, row) == oldColor) SetPixel(col, row, newColor);
  Unlock();
}

void QEN_Texture::ScaleHSV(int x, int y, int w, int h, float hue, float saturation, float value) {
  Lock(TEXTURE_LOCK_READ | TEXTURE_LOCK_WRITE);
  Span s = Clip(x, y, w, h, lockedWidth, lockedHeight);
  for (int row = s.y0; row < s.y1; ++row)
    for (int col = s.x0; col < s.x1; ++col) {
      float hh, ss, vv;
      ColorToHSV(GetPixel(col, row), &hh, &ss, &vv);
      SetPixel(col, row, ColorFromHSV(hh * hue, ss * saturation, vv * value));
    }
  Unlock();
}

namespace {

// Makes the rotated copy; pick maps a new pixel (column, row) to the source pixel.
template <typename Pick>
QEN_Texture* Rotated(QEN_Texture* self, Pick pick) {
  Render* r = self->owner;
  if (!r) return nullptr;
  PixelFormatInfo info{};
  DescribePixelFormat(self->format, &info);
  const uint32_t kind = info.alphaBits ? 14 : 13;
  QEN_Texture* made = r->NewTexture(self->name, static_cast<int>(self->height), static_cast<int>(self->width), kind, 0,
                                    nullptr, self->format, 0, 0, nullptr, 0);
  if (!made) return nullptr;
  void* from = self->Lock(TEXTURE_LOCK_READ | TEXTURE_LOCK_WRITE);
  void* to = made->Lock(TEXTURE_LOCK_WRITE);
  if (!from || !to) {
    made->Unlock();
    self->Unlock();
    r->ReleaseResource(made);
    return nullptr;
  }
  for (int i = 0; i < static_cast<int>(self->height); ++i)
    for (int j = 0; j < static_cast<int>(self->width); ++j) {
      int sx, sy, dx, dy;
      pick(i, j, &sx, &sy, &dx, &dy);
      made->SetPixel(dx, dy, self->GetPixel(sx, sy));
    }
  made->Unlock();
  self->Unlock();
  return made;
}

}  // namespace

QEN_Texture* QEN_Texture::RotateLeft() {
  const int w = static_cast<int>(width);
  return Rotated(this,
                 [w](int i, int j, int* sx, int* sy, int* dx, int* dy) { *dx = i, *dy = j, *sx = w - 1 - j, *sy = i; });
}

QEN_Texture* QEN_Texture::RotateRight() {
  const int h = static_cast<int>(height);
  return Rotated(this,
                 [h](int i, int j, int* sx, int* sy, int* dx, int* dy) { *dx = h - 1 - i, *dy = j, *sx = j, *sy = i; });
}

void QEN_Texture::FlipHorizontal() {
  Lock(TEXTURE_LOCK_READ | TEXTURE_LOCK_WRITE);
  const int w = static_cast<int>(lockedWidth), h = static_cast<int>(lockedHeight);
  for (int i = 0; i < w / 2; ++i)
    for (int row = 0; row < h; ++row) {
      uint32_t a = GetPixel(i, row), b = GetPixel(w - 1 - i, row);
      SetPixel(i, row, b);
      SetPixel(w - 1 - i, row, a);
    }
  Unlock();
}

void QEN_Texture::FlipVertical() {
  Lock(TEXTURE_LOCK_READ | TEXTURE_LOCK_WRITE);
  const int w = static_cast<int>(lockedWidth), h = static_cast<int>(lockedHeight);
  for (int i = 0; i < h / 2; ++i)
    for (int col = 0; col < w; ++col) {
      uint32_t a = GetPixel(col, i), b = GetPixel(col, h - 1 - i);
      SetPixel(col, i, b);
      SetPixel(col, h - 1 - i, a);
    }
  Unlock();
}

bool QEN_Texture::IsFormatCompatible(uint32_t other) const {
  if (other == format) return true;
  return (other == gfx::kFmtA8R8G8B8 && format == gfx::kFmtX8R8G8B8) ||
         (other == gfx::kFmtX8R8G8B8 && format == gfx::kFmtA8R8G8B8);
}

// Only 16-, 24- and 32-bit pixels are split; other depths fail rather than
// read past a pixel.
bool QEN_Texture::ToImage(TextureIOImage* image) {
  if (!image) return false;
  if (!Lock(TEXTURE_LOCK_READ)) {
    Unlock();
    return false;
  }
  const uint32_t bpp = formatInfo.bitsPerPixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) {
    Unlock();
    return false;
  }
  const uint32_t outBits = bpp == 32 ? 32 : 24, outBytes = outBits / 8;
  const uint32_t w = lockedWidth, h = lockedHeight;
  auto* pixels = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(outBytes) * w * h + 1));
  if (!pixels) {
    Unlock();
    return false;
  }
  uint8_t* out = pixels;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (uint32_t x = 0; x < w; ++x, out += outBytes) {
      const uint8_t* p = row + x * (bpp / 8);
      uint32_t value = bpp == 16 ? Load16(p) : bpp == 24 ? (Load16(p) | uint32_t{p[2]} << 16) : Load32(p);
      uint8_t c[4];
      UnpackPixel(c, formatInfo, value);
      out[0] = c[2], out[1] = c[1], out[2] = c[0];
      if (outBytes == 4) out[3] = c[3];
    }
  }
  image->width = w;
  image->height = h;
  image->pixels = pixels;
  image->pixelFormat = static_cast<int32_t>(outBits);
  Unlock();
  return true;
}

// --- Renderer operations over two textures

bool Render::CopyTextureRect(QEN_Texture* src, int sx, int sy, int sw, int sh, QEN_Texture* dst, int dx, int dy, int dw,
                             int dh) {
  if (!src || !dst || !dst->IsFormatCompatible(src->format)) return false;
  if ((src->flags | dst->flags) & TEXTURE_FLAG_EXPLICIT) return false;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
  PixelFormatInfo info;
  if (!GetFormatInfo(src->format, &info)) return false;
  const uint32_t size = info.bitsPerPixel / 8;
  const uint64_t stepX = (uint64_t(uint32_t(sw)) << 16) / uint32_t(dw);
  const uint64_t stepY = (uint64_t(uint32_t(sh)) << 16) / uint32_t(dh);
  void* from = src->Lock(TEXTURE_LOCK_READ);
  void* to = dst->Lock(TEXTURE_LOCK_WRITE);
  if (from && to && (size == 1 || size == 2 || size == 4)) {
    const int64_t rowEnd = int64_t{sy} + sh, colEnd = int64_t{sx} + sw;
    int64_t rowPos = int64_t{sy} * 65536;
    for (int r = 0; r < dh; ++r, rowPos += stepY) {
      const int64_t srow = rowPos >> 16;
      if (srow >= rowEnd) break;
      int64_t colPos = int64_t{sx} * 65536;
      for (int c = 0; c < dw; ++c, colPos += stepX) {
        const int64_t scol = colPos >> 16;
        if (scol >= colEnd) break;
        // Both rectangles are clipped pixel by pixel to their textures.
        const int64_t tx = int64_t{dx} + c, ty = int64_t{dy} + r;
        if (scol < 0 || srow < 0 || scol >= src->lockedWidth || srow >= src->lockedHeight) continue;
        if (tx < 0 || ty < 0 || tx >= dst->lockedWidth || ty >= dst->lockedHeight) continue;
        const uint8_t* s = static_cast<const uint8_t*>(src->bits) + srow * src->pitch + scol * size;
        uint8_t* d = static_cast<uint8_t*>(dst->bits) + ty * dst->pitch + tx * size;
        std::memcpy(d, s, size);
      }
    }
  }
  dst->Unlock();
  src->Unlock();
  return true;
}

QEN_Texture* Render::NewHalfSizeAlphaTexture(QEN_Texture* src, int, int, int w, int h) {
  if (!src) return nullptr;
  PixelFormatInfo info;
  if (!GetFormatInfo(src->format, &info)) return nullptr;
  const uint32_t kind = info.alphaBits ? 14 : 13;
  if (!src->Lock(TEXTURE_LOCK_READ)) {
    src->Unlock();
    return nullptr;
  }
  QEN_Texture* made = NewTexture(QEN_String("base"), w / 2, h / 2, kind, 0, nullptr, src->format, 0, 0, nullptr, 0);
  if (!made) {
    src->Unlock();
    return nullptr;
  }
  const uint32_t size = (info.alphaBits + info.redBits + info.greenBits + info.blueBits) / 8;
  if (!made->Lock(TEXTURE_LOCK_WRITE)) {
    made->Unlock();
    src->Unlock();
    ReleaseResource(made);
    return nullptr;
  }
  // Both sides are clipped to their textures: w and h are the caller's.
  const int rows = std::min<int64_t>(h, src->lockedHeight), cols = std::min<int64_t>(w, src->lockedWidth);
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < cols; ++j) {
      const uint32_t tx = static_cast<uint32_t>(j / 2), ty = static_cast<uint32_t>(i / 2);
      if (tx >= made->lockedWidth || ty >= made->lockedHeight) continue;
      const uint8_t* r0 = static_cast<const uint8_t*>(src->bits) + static_cast<size_t>(i) * src->pitch;
      const uint8_t* r1 = r0 + src->pitch;
      uint8_t* d = static_cast<uint8_t*>(made->bits) + static_cast<size_t>(ty) * made->pitch + tx * size;
      const uint8_t* px[4] = {r0 + j * size, r0 + (j + 1) * size, r1 + j * size, r1 + (j + 1) * size};
      if (size == 1) {
        d[0] = static_cast<uint8_t>((px[0][0] + px[1][0] + px[2][0] + px[3][0]) >> 2);
      } else if (size == 2) {
        uint32_t alpha = 0;
        for (const uint8_t* p : px) {
          uint8_t c[4];
          UnpackPixel(c, info, Load16(p));
          alpha += c[3];
        }
        Store16(d, PackPixel(info, Argb(alpha >> 2, 255, 255, 255)));
      } else if (size == 4) {
        d[0] = d[1] = d[2] = 255;
        d[3] = static_cast<uint8_t>((px[0][3] + px[1][3] + px[2][3] + px[3][3]) >> 2);
      }
    }
  made->Unlock();
  src->Unlock();
  Platform_FilterTexture(made);
  return made;
}

void Render::BlurAlpha(QEN_Texture* dst, QEN_Texture* src, int passes) {
  if (!dst || !src) return;
  void* to = dst->Lock(TEXTURE_LOCK_WRITE);
  void* from = src->Lock(TEXTURE_LOCK_READ);
  if (to && from) {
    const int w = static_cast<int>(src->width), h = static_cast<int>(src->height);
    for (int pass = 0; pass < passes; ++pass)
      for (int x = 0; x + 1 < w; ++x)
        for (int y = 0; y + 1 < h; ++y) {
          const uint32_t centre = src->GetPixel(x, y);
          const uint32_t sum = (centre >> 24) + (src->GetPixel(x + 1, y) >> 24) + (src->GetPixel(x - 1, y) >> 24) +
                               (src->GetPixel(x, y + 1) >> 24) + (src->GetPixel(x, y - 1) >> 24);
          dst->SetPixel(x, y, (centre & 0xffffffu) | (sum / 5) << 24);
        }
  }
  src->Unlock();
  dst->Unlock();
  if (to && from) Platform_FilterTexture(dst);
}
