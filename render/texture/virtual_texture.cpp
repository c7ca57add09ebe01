// VirtualTexture: cutting a picture into tiles, the grid of tile files, the
// drawing of the grid as one image and the colour queries.
#include "render/texture/virtual_texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "platform/gfx/pixel_format.h"
#include "render/render.h"
#include "render/texture/qen_texture.h"

namespace {

using Reader = bool (*)(TextureIOImage*, File*);

bool ReadJPGPage(TextureIOImage* image, File* file) { return TextureIO::LoadJPG(image, file, 0); }

struct ReaderRow {
  const char* extension;
  Reader reader;
};

constexpr ReaderRow kReaders[] = {
    {".JPG", ReadJPGPage},
    {".PNG", TextureIO::LoadPNG},
    {".TGA", TextureIO::LoadTGA},
    {".PVR", TextureIO::LoadPVR},
};

// A PVR surface of plain 24- or 32-bit pixels is kept as the device stores it
// (blue first); the cutter takes red first. Block-compressed surfaces cannot
// be cut into tiles and are refused.
bool RawToRedFirst(const TextureIOImage& image, std::vector<uint8_t>* out, uint32_t* bits) {
  const uint32_t format = static_cast<uint32_t>(image.pixelFormat);
  const uint32_t inBytes = format == gfx::kFmtR8G8B8 ? 3 : 4;
  if (format != gfx::kFmtR8G8B8 && format != gfx::kFmtA8R8G8B8 && format != gfx::kFmtX8R8G8B8) return false;
  const uint64_t count = uint64_t{image.width} * image.height;
  if (!image.pixels || count * inBytes > image.dataSize) return false;
  out->resize(static_cast<size_t>(count) * inBytes);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = image.pixels + i * inBytes;
    uint8_t* o = out->data() + i * inBytes;
    o[0] = p[2], o[1] = p[1], o[2] = p[0];
    if (inBytes == 4) o[3] = format == gfx::kFmtX8R8G8B8 ? 255 : p[3];
  }
  *bits = inBytes * 8;
  return true;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

Reader ReaderFor(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return nullptr;
  for (const ReaderRow& row : kReaders)
    if (SameNameIgnoringCase(dot, row.extension)) return row.reader;
  return nullptr;
}

// Opens the aliased name in the texture folder, then the name as given; the
// name that opened comes back in opened.
File* OpenPicture(Render* render, const QEN_String& name, QEN_String* opened) {
  QEN_String dir = render->GetTexturePath();
  QEN_String file = FileSystemResolveAlias(name.CStr());
  GetFolderName(dir, file);
  if (File* f = FileSystemOpen(dir, file)) {
    *opened = file;
    return f;
  }
  dir = render->GetTexturePath();
  file = name;
  GetFolderName(dir, file);
  FileSystemEnableAliases(false);
  File* f = FileSystemOpen(dir, file);
  FileSystemEnableAliases(true);
  if (f) *opened = file;
  return f;
}

// Only whole-byte pixels of these depths can be cut: block-compressed and
// device-format pictures (PVR, depth-50 TGA) are refused.
bool CuttableDepth(uint32_t bits) { return bits == 8 || bits == 24 || bits == 32; }

// A script's float made a whole pixel count: NaN and negatives are 0, the
// rest is held to 32 bits.
uint32_t ToCount(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// Index of a coordinate in 0 … 1 over n cells, with 1 on the last cell.
uint32_t CellOf(float t, uint32_t n) {
  return std::min(ToCount(static_cast<double>(n) * static_cast<double>(t)), n ? n - 1 : 0);
}

}  // namespace

VirtualTexture::VirtualTexture(Render* render) : QEN_RenderObject(0, kTypeMask) {
  owner = render;
  handle = HandleRegister(this, kTypeMask);
}

VirtualTexture::~VirtualTexture() {
  Release();
  HandleUnregister(handle);
}

VirtualTexture* VirtualTexture::Load(Render* render, const QEN_String& name, int32_t kind) {
  if (!render) return nullptr;
  QEN_String opened;
  File* file = OpenPicture(render, name, &opened);
  if (!file) return nullptr;
  TextureIOImage image;
  image.pitch = 0;
  TextureIO::ClearImage(&image);
  VirtualTexture* result = nullptr;
  Reader reader = ReaderFor(opened.CStr());
  TextureIOSourceName named(opened.CStr());
  bool decoded = reader && reader(&image, file);
  std::vector<uint8_t> redFirst;
  const uint8_t* pixels = image.pixels;
  uint32_t bits = static_cast<uint32_t>(image.pixelFormat);
  if (decoded && image.layout == TEXTUREIO_LAYOUT_RAW) {
    decoded = RawToRedFirst(image, &redFirst, &bits);
    pixels = redFirst.data();
  }
  if (decoded) {
    if (kind == 0) kind = image.sourceBits == 24 ? 2 : 1;
    result = new VirtualTexture(render);
    result->name = opened;
    if (!result->BuildTiles(pixels, image.width, image.height, bits, kind, 1)) {
      delete result;
      result = nullptr;
    }
  }
  FileSystemClose(file);
  TextureIO::FreeImage(&image);
  return result;
}

bool VirtualTexture::AllocateTiles(uint32_t count) {
  tiles = static_cast<QEN_Texture**>(MemAlloc(sizeof(QEN_Texture*) * count));
  if (tiles) std::fill(tiles, tiles + count, nullptr);
  return tiles != nullptr;
}

bool VirtualTexture::BuildTiles(const uint8_t* pixels, uint32_t w, uint32_t h, uint32_t bits, int32_t kind,
                                uint32_t shrink) {
  Release();
  if (!pixels || !owner || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || !CuttableDepth(bits)) return false;
  if (kind < -1 || kind > 16) return false;
  const uint32_t bytesPerPixel = bits / 8;
  shrinkFactor = std::max(shrink, 1u);
  textureKind = kind;
  width = w;
  height = h;
  const uint64_t pixelCount = uint64_t{w} * h;
  if (kind == -1) {
    columns = rows = 1;
    byteCopy = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(pixelCount)));
    if (!byteCopy) return false;
    // The green byte of red-first pixels; a one-byte pixel has only its own.
    const uint32_t at = bytesPerPixel > 1 ? 1 : 0;
    for (uint64_t i = 0; i < pixelCount; ++i) byteCopy[i] = pixels[i * bytesPerPixel + at];
    return true;
  }
  tileWidth = std::min<uint32_t>(w, static_cast<uint32_t>(std::max(owner->Options().maxTextureWidth, 1)));
  tileHeight = std::min<uint32_t>(h, static_cast<uint32_t>(std::max(owner->Options().maxTextureHeight, 1)));
  const uint32_t c = (w + tileWidth - 1) / tileWidth, r = (h + tileHeight - 1) / tileHeight;
  if (uint64_t{c} * r > kMaxTiles) return false;
  if (!AllocateTiles(c * r)) return false;
  columns = c;
  rows = r;
  const uint64_t sourceBytes = pixelCount * bytesPerPixel;
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < columns; ++column) {
      const uint32_t tw = AreaWidth(column), th = AreaHeight(row);
      QEN_Texture* tile = owner->NewTexture(QEN_String("tex"), static_cast<int>(tw / shrinkFactor),
                                            static_cast<int>(th / shrinkFactor), static_cast<uint32_t>(kind), 0,
                                            nullptr, 0, 0, 0, nullptr, 0);
      if (!tile) return false;
      tiles[column + columns * row] = tile;
      // The source buffer's size is known here, so the blit is checked against it.
      PixelSource source{pixels, 6, w * bytesPerPixel, column * tileWidth, row * tileHeight, tw, th, bits, nullptr, 0};
      // A tile left blank would be a failure reported as success.
      if (!BlitPixelsToTexture(source, sourceBytes, tile, 0, 0, tile->width, tile->height)) return false;
      owner->GenerateMipmaps(tile);
    }
  }
  return true;
}

bool VirtualTexture::InitGrid(uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
  Release();
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || tw == 0 || th == 0) return false;
  tw = std::min(tw, w);
  th = std::min(th, h);
  const uint32_t c = (w + tw - 1) / tw, r = (h + th - 1) / th;
  if (uint64_t{c} * r > kMaxTiles) return false;
  width = w;
  height = h;
  shrinkFactor = 1;
  textureKind = 1;
  tileWidth = tw;
  tileHeight = th;
  if (!AllocateTiles(c * r)) return false;
  columns = c;
  rows = r;
  return true;
}

bool VirtualTexture::SetTile(uint32_t column, uint32_t row, const QEN_String& file, int32_t w, int32_t h) {
  if (!tiles || !owner || column >= columns || row >= rows) return false;
  QEN_Texture*& cell = tiles[column + columns * row];
  owner->ReleaseResource(cell);
  cell = owner->LoadTexture(file, 0, true);
  if (!cell) return false;
  cell->askedWidth = std::clamp<int32_t>(w, 0, static_cast<int32_t>(kMaxSide));
  cell->askedHeight = std::clamp<int32_t>(h, 0, static_cast<int32_t>(kMaxSide));
  return true;
}

void VirtualTexture::Draw(float x, float y) {
  if (!tiles || !owner) return;
  const float stepX = static_cast<float>(tileWidth) * scaleX, stepY = static_cast<float>(tileHeight) * scaleY;
  const float ax = static_cast<float>(adjustX), ay = static_cast<float>(adjustY);
  float penY = y;
  for (uint32_t row = 0; row < rows; ++row) {
    float penX = x;
    for (uint32_t column = 0; column < columns; ++column) {
      if (QEN_Texture* tile = tiles[column + columns * row]) {
        owner->Draw().Tex(tile, penX - ax, penY - ay, 0.0f, static_cast<float>(tile->askedWidth) * scaleX + 2 * ax,
                          static_cast<float>(tile->askedHeight) * scaleY + 2 * ay, 0xFFFFFFFFu, 0.0f, 1.0f, 0.0f, 0.0f,
                          1.0f, 1.0f, 1, 0.0f, 0.0f);
      }
      penX += stepX;
    }
    penY += stepY;
  }
}

uint32_t VirtualTexture::AreaWidth(uint32_t column) const {
  return std::min(tileWidth, width - std::min(width, column * tileWidth));
}

uint32_t VirtualTexture::AreaHeight(uint32_t row) const {
  return std::min(tileHeight, height - std::min(height, row * tileHeight));
}

// The tile's texel over picture pixel (x, y) of its area, read under its own lock.
uint32_t VirtualTexture::TilePixel(QEN_Texture* tile, uint32_t x, uint32_t y, uint32_t areaW, uint32_t areaH) {
  if (!tile || areaW == 0 || areaH == 0 || tile->width == 0 || tile->height == 0) return borderColor;
  const uint32_t tx = std::min<uint32_t>(static_cast<uint32_t>(uint64_t{x} * tile->width / areaW), tile->width - 1);
  const uint32_t ty = std::min<uint32_t>(static_cast<uint32_t>(uint64_t{y} * tile->height / areaH), tile->height - 1);
  if (!tile->Lock(TEXTURE_LOCK_READ)) {
    tile->Unlock();
    return borderColor;
  }
  const uint32_t argb = tile->GetPixel(static_cast<int>(tx), static_cast<int>(ty));
  tile->Unlock();
  return argb;
}

uint32_t VirtualTexture::GetColor(float u, float v) {
  // NaN fails both tests and lands outside as well.
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) || width == 0 || height == 0) return borderColor;
  const uint32_t px = CellOf(u, width), py = CellOf(v, height);
  if (byteCopy) {
    const uint8_t g = byteCopy[uint64_t{width} * py + px];
    return 0xFF000000u | uint32_t{g} << 16 | uint32_t{g} << 8 | g;
  }
  if (!tiles || tileWidth == 0 || tileHeight == 0) return borderColor;
  const uint32_t column = px / tileWidth, row = py / tileHeight;
  if (column >= columns || row >= rows) return borderColor;
  return TilePixel(tiles[column + columns * row], px % tileWidth, py % tileHeight, AreaWidth(column), AreaHeight(row));
}

uint32_t VirtualTexture::GetWidth() const { return ToCount(static_cast<double>(width) * scaleX); }

uint32_t VirtualTexture::GetHeight() const { return ToCount(static_cast<double>(height) * scaleY); }

void VirtualTexture::SetScale(float x, float y) {
  scaleX = x;
  scaleY = y;
}

void VirtualTexture::SetAdjustSize(int32_t x, int32_t y) {
  adjustX = std::clamp<int32_t>(x, -static_cast<int32_t>(kMaxSide), static_cast<int32_t>(kMaxSide));
  adjustY = std::clamp<int32_t>(y, -static_cast<int32_t>(kMaxSide), static_cast<int32_t>(kMaxSide));
}

void VirtualTexture::Release() {
  MemFree(byteCopy);
  byteCopy = nullptr;
  if (tiles) {
    for (uint64_t i = 0, n = uint64_t{columns} * rows; i < n; ++i)
      if (owner) owner->ReleaseResource(tiles[i]);
    MemFree(tiles);
    tiles = nullptr;
  }
  columns = rows = 0;
}
