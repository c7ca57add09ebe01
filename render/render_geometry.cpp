// Screen geometry (back-buffer size and orientation, virtual resolution, 2-D
// scale and offset, projection between world and screen), the texts that name
// formats and the adapter, buffer binding, point buffers and the cursor.
#include <algorithm>
#include <cstring>

#include "foundation/core/log.h"
#include "render/render.h"

// --- Screen geometry

void Render::SetScreenSize(int w, int h, int newOrientation, bool notify) {
  const int oldW = screen_.width, oldH = screen_.height;
  const float oldScaleX = screen_.screenScaleX, oldScaleY = screen_.screenScaleY;
  const bool rotated = newOrientation == 1 || newOrientation == 2;
  screen_.width = rotated ? h : w;
  screen_.height = rotated ? w : h;
  bool changed = screen_.width != oldW || screen_.height != oldH || newOrientation != screen_.orientation;
  screen_.orientation = newOrientation;

  screen_.screenScaleX = static_cast<float>(screen_.width) / static_cast<float>(screen_.virtualWidth);
  screen_.screenScaleY = static_cast<float>(screen_.height) / static_cast<float>(screen_.virtualHeight);
  screen_.scale2DX = screen_.userScaleX * screen_.screenScaleX;
  screen_.scale2DY = screen_.userScaleY * screen_.screenScaleY;
  changed = changed || screen_.screenScaleX != oldScaleX || screen_.screenScaleY != oldScaleY;

  SetDeviceViewport(0, 0, w, h);
  SetScissor(0, 0, screen_.width, screen_.height);

  Matrix projection;
  Matrix::SetPerspective(0.785398f, static_cast<float>(screen_.width) / static_cast<float>(screen_.height), 1.0f,
                         100000.0f, &projection, true);
  SetProjectionMatrix(projection, true, false);

  clip2D_[0] = clip2D_[1] = 0;
  clip2D_[2] = screen_.width;
  clip2D_[3] = screen_.height;
  clip2DRange_[0] = clip2DRange_[1] = 0.0f;
  clip2DRange_[2] = clip2DRange_[3] = 1.0f;

  if (notify && changed && events_) events_->Fire(RENDER_EVENT_SCREEN_RESOLUTION, "");
  DrawAlphaOperations(true);
  Draw2DOperations();
}

void Render::ResizeBackBuffer(int w, int h) {
  // A failed reset shows up as a lost device in the next frame.
  if (platform_.device) Platform_ResetDevice(w, h);
  SetScreenSize(w, h, screen_.orientation, true);
}

void Render::SetVirtualResolution(int w, int h) {
  if (w != -1) screen_.virtualWidth = w;
  if (h != -1) screen_.virtualHeight = h;
  screen_.screenScaleX = static_cast<float>(screen_.width) / static_cast<float>(screen_.virtualWidth);
  screen_.screenScaleY = static_cast<float>(screen_.height) / static_cast<float>(screen_.virtualHeight);
  screen_.scale2DX = screen_.userScaleX * screen_.screenScaleX;
  screen_.scale2DY = screen_.userScaleY * screen_.screenScaleY;
}

void Render::Set2DOffset(int x, int y) {
  screen_.offset2DX = x;
  screen_.offset2DY = y;
  screen_.offsetHalfX = static_cast<float>(x) - 0.5f;
  screen_.offsetHalfY = static_cast<float>(y) - 0.5f;
}

void Render::Set2DScale(float x, float y) {
  screen_.userScaleX = x;
  screen_.userScaleY = y;
  screen_.scale2DX = screen_.screenScaleX * x;
  screen_.scale2DY = screen_.screenScaleY * y;
}

void Render::Set2DScaleX(float x) {
  screen_.screenScaleX = x;
  screen_.scale2DX = screen_.userScaleX * x;
}

void Render::Set2DScaleY(float y) {
  screen_.screenScaleY = y;
  screen_.scale2DY = screen_.userScaleY * y;
}

Vec3* Render::ProjectToScreen(Vec3* out, const Vec3& p, float* outW) const {
  Matrix m = GetWorldViewProjMatrix();
  float w = 0.0f;
  Vec3 v;
  m.TransformPointW(&v, p, &w);
  float f = 1.0f;
  if (!orthographic_) {
    if (w == 0.0f) {
      out->Set(0.0f, 0.0f, 0.0f);
      return out;
    }
    f = 1.0f / w;
  }
  const float vx = static_cast<float>(viewport_[0]), vy = static_cast<float>(viewport_[1]);
  const float vw = static_cast<float>(viewport_[2]), vh = static_cast<float>(viewport_[3]);
  if (outW) *outW = w;
  out->Set(vw * (v.x * f * 0.5f + 0.5f) + vx, vh * (-v.y * f * 0.5f + 0.5f) + vy, v.z * f * 0.5f + 0.5f);
  return out;
}

Vec3* Render::UnprojectFromScreen(Vec3* out, const Vec3& s) const {
  Matrix wvp = GetWorldViewProjMatrix();
  Matrix inverse = Matrix::Identity();
  wvp.Inverse(&inverse);
  const float halfW = static_cast<float>(viewport_[2]) / 2.0f, halfH = static_cast<float>(viewport_[3]) / 2.0f;
  Vec3 n((s.x - halfW) / halfW, -(s.y - halfH) / halfH, s.z);
  float w = 0.0f;
  Vec3 v;
  inverse.TransformPointW(&v, n, &w);
  // A point at infinity has no place in the world.
  if (w == 0.0f || halfW == 0.0f || halfH == 0.0f) {
    out->Set(0.0f, 0.0f, 0.0f);
    return out;
  }
  out->Set(v.x / w, v.y / w, v.z / w);
  return out;
}

// --- Names

namespace {

struct FormatName {
  uint32_t format;
  const char* name;
};

using gfx::FourCC;

// Every Direct3D 9 format name the report knows, by number: most of these
// formats have no constant in gfx::Format, as the engine never uses them.
const FormatName kFormatNames[] = {
    {0, "UNKNOWN"},         {20, "R8G8B8"},         {21, "A8R8G8B8"},          {22, "X8R8G8B8"},
    {23, "R5G6B5"},         {24, "X1R5G5B5"},       {25, "A1R5G5B5"},          {26, "A4R4G4B4"},
    {27, "R3G3B2"},         {28, "A8"},             {29, "A8R3G3B2"},          {30, "X4R4G4B4"},
    {31, "A2B10G10R10"},    {32, "A8B8G8R8"},       {33, "X8B8G8R8"},          {34, "G16R16"},
    {35, "A2R10G10B10"},    {36, "A16B16G16R16"},   {40, "A8P8"},              {41, "P8"},
    {42, "P8A"},            {50, "L8"},             {51, "A8L8"},              {52, "A4L4"},
    {60, "V8U8"},           {61, "L6V5U5"},         {62, "X8L8V8U8"},          {63, "Q8W8V8U8"},
    {64, "V16U16"},         {67, "A2W10V10U10"},    {70, "D16_LOCKABLE"},      {71, "D32"},
    {73, "D15S1"},          {75, "D24S8"},          {77, "D24X8"},             {79, "D24X4S4"},
    {80, "D16"},            {81, "L16"},            {82, "D32F_LOCKABLE"},     {83, "D24FS8"},
    {100, "VERTEXDATA"},    {101, "INDEX16"},       {102, "INDEX32"},          {110, "Q16W16V16U16"},
    {111, "R16F"},          {112, "G16R16F"},       {113, "A16B16G16R16F"},    {114, "R32F"},
    {115, "G32R32F"},       {116, "A32B32G32R32F"}, {117, "CXV8U8"},           {118, "PVRTC2"},
    {119, "PVRTC4"},        {FourCC('M', 'E', 'T', '1'), "MULTI2_ARGB8"},      {FourCC('D', 'X', 'T', '1'), "DXT1"},
    {FourCC('D', 'X', 'T', '2'), "DXT2"},           {FourCC('D', 'X', 'T', '3'), "DXT3"},
    {FourCC('D', 'X', 'T', '4'), "DXT4"},           {FourCC('D', 'X', 'T', '5'), "DXT5"},
    {FourCC('Y', 'U', 'Y', '2'), "YUY2"},           {FourCC('U', 'Y', 'V', 'Y'), "UYVY"},
    {FourCC('R', 'G', 'B', 'G'), "R8G8_B8G8"},      {FourCC('G', 'R', 'G', 'B'), "G8R8_G8B8"},
};

}  // namespace

QEN_String& Render::GetFormatName(QEN_String& out, uint32_t format) {
  out = "";
  for (const FormatName& f : kFormatNames)
    if (f.format == format) {
      out = f.name;
      break;
    }
  return out;
}

QEN_String& Render::GetAdapterDescription(QEN_String& out) const {
  const gfx::AdapterInfo& a = platform_.adapter;
  char driver[sizeof a.driver + 1] = {}, description[sizeof a.description + 1] = {};
  std::memcpy(driver, a.driver, sizeof a.driver);
  std::memcpy(description, a.description, sizeof a.description);
  out.Format("Name: %s Desc: %s Ver: %08x", driver, description, static_cast<uint32_t>(a.driverVersion));
  return out;
}

void Render::LogDeviceCaps() const {
  const gfx::Caps& c = platform_.caps;
  Log("DIRECTX CAPS");
  static const char* const kTypes[] = {"", "D3DDEVTYPE_HAL", "D3DDEVTYPE_REF", "D3DDEVTYPE_SW", "D3DDEVTYPE_NULLREF"};
  int type = platform_.deviceType;
  Log("%s", type >= 1 && type <= 4 ? kTypes[type] : "");
  Log("ADAPTER = %d", 0);
  Log("MAXTEXTUREWIDTH = %d", static_cast<int>(c.maxTextureWidth));
  Log("MAXTEXTUREHEIGHT = %d", static_cast<int>(c.maxTextureHeight));
  Log("MaxTextureBlendStages = %d", static_cast<int>(c.maxTextureBlendStages));
  Log("MaxSimultaneousTextures = %d", static_cast<int>(c.maxSimultaneousTextures));
  Log("MaxActiveLights = %d", static_cast<int>(c.maxActiveLights));
  Log("VertexShaderVersion = %d", static_cast<int>(c.vertexShaderVersion & 0xffff));
  Log("PixelShaderVersion = %d", static_cast<int>(c.pixelShaderVersion & 0xffff));
}

// --- Buffers

QEN_VertexBuffer* Render::NewPointVertexBuffer(uint32_t count, const float* points, bool writeOnly) {
  constexpr uint32_t kVertexSize = 32;
  QEN_VertexBuffer* buffer = NewVertexBuffer(count, kVertexSize, 0x144, writeOnly);
  if (!buffer) return nullptr;
  auto* data = static_cast<uint8_t*>(buffer->Lock(0, 0));
  if (data && points) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* v = data + static_cast<size_t>(i) * kVertexSize;
      const float fields[4] = {points[2 * i], points[2 * i + 1], 0.0f, 1.0f};
      const uint32_t color = 0xffffffffu;
      const float uv[2] = {0.0f, 0.0f};
      std::memcpy(v, fields, sizeof fields);
      std::memcpy(v + 16, &color, sizeof color);
      std::memcpy(v + 20, uv, sizeof uv);  // the eighth word stays as it is
    }
  }
  if (buffer->locked) buffer->Unlock();
  return buffer;
}

// --- Cursor

QEN_RenderCursor* Render::NewCursor(QEN_Texture* texture) {
  gfx::Device* d = platform_.device;
  if (!d || !texture || !texture->device || texture->width == 0 || texture->height == 0) return nullptr;
  gfx::Ref<gfx::Surface> surface;
  if (d->CreateOffscreenPlainSurface(texture->width, texture->height, gfx::kFmtA8R8G8B8, gfx::kPoolDefault,
                                     &surface) != gfx::Result::Ok)
    return nullptr;
  if (!texture->device->Level(0)) return nullptr;
  auto* source = static_cast<const uint8_t*>(texture->Lock(TEXTURE_LOCK_READ));
  if (!source) {
    texture->Unlock();
    return nullptr;
  }
  gfx::LockedRect locked;
  if (surface->LockRect(&locked, nullptr, 0) != gfx::Result::Ok) {
    texture->Unlock();
    return nullptr;
  }
  const int32_t pitch = locked.pitch;
  surface->UnlockRect();

  auto* cursor = new QEN_RenderCursor();
  cursor->surface = surface;
  cursor->width = static_cast<int32_t>(texture->width);
  cursor->height = static_cast<int32_t>(texture->height);
  cursor->pitch = pitch;
  cursor->pixels.assign(static_cast<size_t>(texture->height) * static_cast<size_t>(pitch) / 4, 0);
  RegisterResource("cursor", cursor, RENDER_RESOURCE_CURSOR);

  // Each texel is read in the texture's own format and stored as ARGB; only
  // what the texture's rows hold is read.
  PixelFormatInfo info;
  const bool known = GetFormatInfo(texture->format, &info) && !info.compressed &&
                     (info.bitsPerPixel == 8 || info.bitsPerPixel == 16 || info.bitsPerPixel == 24 ||
                      info.bitsPerPixel == 32);
  const uint32_t bytes = known ? info.bitsPerPixel / 8 : 0;
  const uint32_t rowWords = static_cast<uint32_t>(pitch) / 4;
  const uint32_t columns = std::min(texture->width, rowWords);
  for (uint32_t y = 0; known && y < texture->height; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(texture->pitch);
    for (uint32_t x = 0; x < columns; ++x) {
      uint32_t value = 0;
      std::memcpy(&value, row + static_cast<size_t>(x) * bytes, bytes);
      uint8_t argb[4];
      ::UnpackPixel(argb, info, value);
      cursor->pixels[static_cast<size_t>(y) * rowWords + x] = static_cast<uint32_t>(argb[0]) |
                                                               static_cast<uint32_t>(argb[1]) << 8 |
                                                               static_cast<uint32_t>(argb[2]) << 16 |
                                                               static_cast<uint32_t>(argb[3]) << 24;
    }
  }
  if (surface->LockRect(&locked, nullptr, 0) == gfx::Result::Ok) {
    for (uint32_t y = 0; y < texture->height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  &cursor->pixels[static_cast<size_t>(y) * rowWords], static_cast<size_t>(rowWords) * 4);
    surface->UnlockRect();
  }
  texture->Unlock();
  return cursor;
}

void Render::SetCursor(int hotX, int hotY, QEN_RenderCursor* cursor) {
  if (!platform_.device || !cursor || !cursor->surface || hotX < 0 || hotY < 0) return;
  platform_.device->SetCursorProperties(static_cast<uint32_t>(hotX), static_cast<uint32_t>(hotY),
                                        cursor->surface.get());
}

void Render::ShowCursor(bool show) {
  if (platform_.device) platform_.device->ShowCursor(show);
}

void Render::SetCursorPosition(int x, int y, uint32_t flags) {
  if (platform_.device) platform_.device->SetCursorPosition(x, y, flags & 0xff);
}
