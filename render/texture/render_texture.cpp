// The texture factory: loading image files by extension or first bytes, the
// empty textures of every kind with their size rules, reuse by name, mip
// filtering, reloading, and the lookups and material factory beside them.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "platform/clock.h"
#include "render/texture/animated_texture.h"
#include "render/texture/qen_texture.h"
#include "render/render.h"
#include "render/drawables.h"
#include "image/texture_io.h"

namespace {

// Which format a kind takes.
enum class KindFormat { Opaque, Alpha, Bump, RGB, ARGB, Explicit, R32F, Depth, Float128, Paletted, PalettedAlpha };

struct KindRow {
  KindFormat format;
  uint32_t flags;
  uint32_t targetUse;  // 0 plain, 1 colour target, 2 depth-stencil
  bool managed;
};

constexpr KindRow kKinds[] = {
    {KindFormat::Opaque, 0, 0, true},           // 0
    {KindFormat::Alpha, 0x1, 0, true},          // 1
    {KindFormat::Opaque, 0, 0, true},           // 2
    {KindFormat::Bump, 0x2, 0, true},           // 3
    {KindFormat::RGB, 0x40, 1, false},          // 4
    {KindFormat::ARGB, 0x41, 1, false},         // 5
    {KindFormat::ARGB, 0x4, 0, true},           // 6
    {KindFormat::Paletted, 0, 0, true},         // 7
    {KindFormat::PalettedAlpha, 0x1, 0, true},  // 8
    {KindFormat::Explicit, 0x20, 0, true},      // 9
    {KindFormat::Explicit, 0x21, 0, true},      // 10
    {KindFormat::R32F, 0x40, 1, false},         // 11
    {KindFormat::Depth, 0x440, 2, false},       // 12
    {KindFormat::Explicit, 0, 0, true},         // 13
    {KindFormat::Explicit, 0x1, 0, true},       // 14
    {KindFormat::R32F, 0x40, 1, false},         // 15
    {KindFormat::Float128, 0x41, 1, false},     // 16
};

bool KeepsAskedSize(uint32_t kind) {
  return kind == 4 || kind == 5 || kind == 11 || kind == 12 || kind == 15 || kind == 16;
}

// The nearest power of two; a tie goes up.
int NearestPowerOfTwo(int side) {
  int p = 1;
  while (p < side && p < (1 << 30)) p <<= 1;
  if (side <= 1) return 1;
  return (p - side <= side - p / 2) ? p : p / 2;
}

// Formats chosen by quality: 0 when the quality picks none.
uint32_t QualityFormat(const Render& r, bool alpha) {
  switch (r.Options().textureQuality) {
    case 0:
    case 1: return alpha ? r.DeviceSetup().textureARGBFormat : r.DeviceSetup().textureRGBFormat;
    case 2: return alpha ? r.DeviceSetup().textureARGBFormatLow : r.DeviceSetup().textureRGBFormatLow;
    default:
      return 0;
  }
}

using Reader = bool (*)(TextureIOImage*, File*);

bool ReadJPG(TextureIOImage* image, File* file) { return TextureIO::LoadJPG(image, file, 0); }

using Loader = QEN_Texture* (Render::*)(const QEN_String&, File*, uint32_t);

struct ExtensionRow {
  const char* extension;
  Loader loader;  // null: the frame-list loader
};

const ExtensionRow kExtensions[] = {
    {".BMP", &Render::LoadTextureBMP},
    {".TGA", &Render::LoadTextureTGA},
    {".DXT", &Render::LoadTextureTGA},
    {".PCX", &Render::LoadTexturePCX},
    {".IFL", nullptr},
    {".JPG", &Render::LoadTextureJPG},
    {".JP2", &Render::LoadTextureJP2},
    {".JPC", &Render::LoadTextureJP2},
    {".J2K", &Render::LoadTextureJP2},
    {".PNG", &Render::LoadTexturePNG},
    {".PVR", &Render::LoadTexturePVR},
    {".TIF", &Render::LoadTextureTIF},
    {".GIF", &Render::LoadTextureGIF},
    {".MKI", &Render::LoadTextureMKI},
    {".MAG", &Render::LoadTextureMAG},
    {".MAX", &Render::LoadTextureMAG},
};

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// From the last dot, dot included; empty without a dot.
const char* ExtensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : "";
}

// The kind of a picture by its source depth. Depths other than 8, 24 and 32
// decoded into an ordinary buffer (1-, 4- and 16-bit BMP files, grey JPEG 2000
// with alpha) take the kind of that buffer: an explicit kind would hand the
// device the buffer's bit count as a format, which it does not have. Only
// block-compressed and raw data name a device format of their own.
uint32_t KindOfImage(const TextureIOImage& image) {
  uint32_t bits = image.sourceBits;
  const bool decoded = image.layout == TEXTUREIO_LAYOUT_INDEXED || image.layout == TEXTUREIO_LAYOUT_RGB ||
                       image.layout == TEXTUREIO_LAYOUT_BGR || image.layout == TEXTUREIO_LAYOUT_RGBA;
  if (bits != 8 && bits != 24 && bits != 32 && decoded) bits = static_cast<uint32_t>(image.pixelFormat);
  switch (bits) {
    case 8: return image.hasAlpha ? 8 : 7;
    case 24: return 2;
    case 32: return image.hasAlpha ? 1 : 2;
    default: return image.hasAlpha ? 10 : 9;
  }
}

QEN_Texture* LoadWith(Render* r, Reader reader, const QEN_String& name, File* file, uint32_t kind) {
  if (!file) return nullptr;
  TextureIOSourceName named(name.CStr());
  TextureIOImage image;
  image.pitch = 0;
  TextureIO::ClearImage(&image);
  QEN_Texture* texture = nullptr;
  if (reader(&image, file)) texture = r->NewTextureFromImage(name, &image, kind);
  TextureIO::FreeImage(&image);
  return texture;
}

double SecondsSince(uint64_t startNanos) {
  return static_cast<double>(plat::MonotonicNanos() - startNanos) / static_cast<double>(plat::kCounterFrequency);
}

}  // namespace

// --- Format loaders

QEN_Texture* Render::LoadTextureJP2(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadJP2, n, f, k);
}
QEN_Texture* Render::LoadTextureJPG(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, ReadJPG, n, f, k);
}
QEN_Texture* Render::LoadTextureBMP(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadBMP, n, f, k);
}
QEN_Texture* Render::LoadTextureTGA(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadTGA, n, f, k);
}
QEN_Texture* Render::LoadTexturePCX(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadPCX, n, f, k);
}
QEN_Texture* Render::LoadTexturePNG(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadPNG, n, f, k);
}
QEN_Texture* Render::LoadTexturePVR(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadPVR, n, f, k);
}
QEN_Texture* Render::LoadTextureTIF(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadTIF, n, f, k);
}
QEN_Texture* Render::LoadTextureGIF(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadGIF, n, f, k);
}
QEN_Texture* Render::LoadTextureMKI(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadMKI, n, f, k);
}
QEN_Texture* Render::LoadTextureMAG(const QEN_String& n, File* f, uint32_t k) {
  return LoadWith(this, TextureIO::LoadMAG, n, f, k);
}

int Render::SniffImageType(File* file) {
  if (!file) return 0;
  const int64_t at = file->Tell();
  uint8_t b[4] = {0, 0, 0, 0};
  const uint32_t got = file->ReadBytes(b, 4);
  file->SeekTo(at);
  if (got != 4) return 0;
  if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return 1;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE1) return 2;
  return 0;
}

// --- Loading by name

bool Render::SetTexturePath(const QEN_String& folder) {
  options_.texturePath = folder;
  return true;
}

QEN_String Render::GetTexturePath() const { return options_.texturePath; }

QEN_Texture* Render::LoadTexture(const QEN_String& name, uint32_t kind, bool reuse, const QEN_String* folder) {
  QEN_String file = FileSystemResolveAlias(name.CStr());
  QEN_String dir = folder ? *folder : options_.texturePath;
  GetFolderName(dir, file);
  if (reuse) {
    if (auto* found = static_cast<QEN_Texture*>(ResourceSystem::Find((dir + file).CStr(), RENDER_RESOURCE_TEXTURE)))
      return found;
  }
  const uint64_t start = plat::MonotonicNanos();
  File* opened = FileSystemOpen(dir, file);
  if (!opened) {
    // Once more with the name as given, past the alias table.
    dir = folder ? *folder : options_.texturePath;
    if (reuse) {
      if (auto* found = static_cast<QEN_Texture*>(ResourceSystem::Find((dir + name).CStr(), RENDER_RESOURCE_TEXTURE)))
        return found;
    }
    file = name;
    GetFolderName(dir, file);
    FileSystemEnableAliases(false);
    opened = FileSystemOpen(dir, file);
    FileSystemEnableAliases(true);
    if (!opened) return nullptr;
  }
  // The name is the folder and file actually opened, so a later load reuses it.
  const QEN_String textureName = dir + file;
  const char* extension = ExtensionOf(file.CStr());
  QEN_Texture* texture = nullptr;
  bool matched = false;
  for (const ExtensionRow& row : kExtensions) {
    if (!SameIgnoringCase(extension, row.extension)) continue;
    matched = true;
    if (!row.loader) {
      // The frame-list loader closes the file itself.
      texture = LoadIFLTexture(textureName, opened, kind, reuse, folder);
      opened = nullptr;
    } else {
      texture = (this->*row.loader)(textureName, opened, kind);
    }
    break;
  }
  if (!matched) {
    switch (SniffImageType(opened)) {
      case 1:
        texture = LoadTexturePNG(textureName, opened, kind);
        break;
      case 2:
        texture = LoadTextureJPG(textureName, opened, kind);
        break;
      default:
        Log("LoadTexture :: Unknown texture extension! <%s>", textureName.CStr());
        break;
    }
  }
  if (opened) FileSystemClose(opened);
  if (texture) Platform_FilterTexture(texture);
  resources_.CountTextureLoad(SecondsSince(start));
  return texture;
}

// --- Creation

QEN_Texture* Render::NewTextureFromImage(const QEN_String& name, TextureIOImage* image, uint32_t word) {
  if (!image) return nullptr;
  uint32_t kind = word & 0xffff;
  if (kind == 0) kind = KindOfImage(*image);
  kind |= word & 0xffff0000u;
  QEN_Texture* texture = NewTexture(name, static_cast<int>(image->width), static_cast<int>(image->height), kind,
                                    image->mipLevels, nullptr, static_cast<uint32_t>(image->pixelFormat), image->pitch,
                                    image->dataSize, image->palette, image->paletteCount);
  if (!texture) return nullptr;
  if (texture->format == gfx::kFmtP8 || texture->format == gfx::kFmtP8Alpha)
    texture->flags |= TEXTURE_FLAG_PALETTE;
  PixelSource source{image->pixels,
                     TEXTUREIO_LAYOUT_RGBA,
                     image->pitch,
                     0,
                     0,
                     image->width,
                     image->height,
                     static_cast<uint32_t>(image->pixelFormat),
                     image->palette,
                     image->paletteCount};
  if (!BlitPixelsToTexture(source, image->dataSize, texture, 0, 0, texture->width, texture->height)) {
    UnbindAndRelease(texture);
    return nullptr;
  }
  return texture;
}

QEN_Texture* Render::NewTexture(const QEN_String& name, int w, int h, uint32_t word, uint32_t mipLevels,
                                QEN_Texture* existing, uint32_t explicitFormat, uint32_t pitchArg, uint32_t byteSizeArg,
                                const uint8_t* palette, uint32_t paletteCount) {
  if (w == 0 || h == 0) return nullptr;
  const uint32_t kind = word & 0xffff, options = word & 0xffff0000u;
  const int askedW = w, askedH = h;
  if (!(options & kTextureOptionKeepSize) && !KeepsAskedSize(kind)) {
    w = std::min(w, options_.maxTextureWidth);
    h = std::min(h, options_.maxTextureHeight);
  }
  if (options_.pow2Textures) {
    w = NearestPowerOfTwo(w);
    h = NearestPowerOfTwo(h);
  }
  // Negative or absurd sizes cannot be made; the device refuses them below.
  const bool isNew = existing == nullptr;
  QEN_Texture* t = existing;
  uint32_t targetUse = 0;
  if (isNew) {
    t = new QEN_Texture();
    t->name = name;
  } else {
    targetUse = (t->flags & TEXTURE_FLAG_RENDERTARGET) ? 1 : 0;
    t->ReleaseDevice();
  }
  t->askedWidth = askedW;
  t->askedHeight = askedH;
  t->width = static_cast<uint32_t>(std::max(w, 0));
  t->height = static_cast<uint32_t>(std::max(h, 0));
  t->mipmapValue = mipLevels;
  if (mipLevels) t->flags |= TEXTURE_FLAG_MIPMAPS;
  t->addressU = (options & kTextureOptionWrapU) ? 1 : (options & kTextureOptionClampU) ? 3 : options_.texAddressU;
  t->addressV = (options & kTextureOptionWrapV) ? 1 : (options & kTextureOptionClampV) ? 3 : options_.texAddressV;
  t->filter = options_.texFilter;
  t->kind = static_cast<int32_t>(kind);
  t->options = options;

  const KindRow& row = kind < std::size(kKinds) ? kKinds[kind] : kKinds[0];
  uint32_t format = 0;
  switch (row.format) {
    case KindFormat::Opaque:
    case KindFormat::Alpha:
      format = QualityFormat(*this, row.format == KindFormat::Alpha);
      if (format == 0 && !isNew) format = t->format;
      break;
    case KindFormat::Bump: format = device_.bumpFormat; break;
    case KindFormat::RGB: format = device_.textureRGBFormat; break;
    case KindFormat::ARGB: format = device_.textureARGBFormat; break;
    case KindFormat::Paletted:
      format = options_.paletteTextures ? gfx::kFmtP8 : device_.textureRGBFormat;
      if (options_.paletteTextures) t->flags |= TEXTURE_FLAG_PALETTE;
      break;
    case KindFormat::PalettedAlpha:
      format = options_.paletteTextures ? gfx::kFmtP8Alpha : device_.textureARGBFormat;
      if (options_.paletteTextures) t->flags |= TEXTURE_FLAG_PALETTE;
      break;
    case KindFormat::Explicit:
      format = explicitFormat;
      break;
    case KindFormat::R32F:
      format = gfx::kFmtR32F;
      break;
    case KindFormat::Depth: format = device_.depthStencilFormat; break;
    case KindFormat::Float128:
      format = gfx::kFmtA32B32G32R32F;
      break;
  }
  t->format = format;
  t->flags |= row.flags;
  if ((kind == 4 || kind == 5 || kind == 16) && (options & kTextureOptionTargetFlag))
    t->flags |= TEXTURE_FLAG_TARGET_EXTRA;
  // A live target remade through a kind without its own target use stays a target.
  if (row.targetUse != 0 || isNew) targetUse = row.targetUse;
  const bool managed = targetUse == 0 && row.managed;
  if (targetUse == 0 && options_.textureLock) t->flags |= TEXTURE_FLAG_LOCKSWITCH;
  if (managed) t->flags |= TEXTURE_FLAG_MANAGED;

  PixelFormatInfo info;
  const bool described = GetFormatInfo(format, &info);
  if (described && info.compressed) {
    t->pitch = static_cast<int32_t>(pitchArg);
    t->byteSize = byteSizeArg;
  } else {
    const uint32_t bpp = described ? info.bitsPerPixel : 0;
    t->pitch = static_cast<int32_t>(uint64_t{t->width} * bpp / 8);
    t->byteSize = static_cast<uint64_t>(static_cast<uint32_t>(t->pitch)) * t->height;
  }
  const uint32_t usage = targetUse == 1   ? uint32_t{gfx::kUsageRenderTarget}
                         : targetUse == 2 ? uint32_t{gfx::kUsageDepthStencil}
                                          : 0u;
  const bool created =
      w > 0 && h > 0 &&
      Platform_NewTexture(t, usage, managed ? gfx::kPoolManaged : gfx::kPoolDefault, palette, paletteCount);
  if (!created) {
    Log("[Render::NewTexture]-> Error when created texture <%s> size:<%dx%d> format:<%d> levels:<%d> size:<%d>",
        name.CStr(), askedW, askedH, static_cast<int>(format), static_cast<int>(mipLevels),
        static_cast<int>(t->byteSize));
    // A live texture handed in stays with its owners, without a device texture.
    if (isNew) delete t;
    return nullptr;
  }
  if (isNew) {
    RegisterResource(name.CStr(), t, RENDER_RESOURCE_TEXTURE);
    resources_.AddTextureMemory(t->byteSize);
  }
  return t;
}

void Render::GenerateMipmaps(QEN_Texture* texture) { Platform_FilterTexture(texture); }

// --- Lookups

QEN_Texture* Render::FindTexture(const char* name) {
  return static_cast<QEN_Texture*>(ResourceSystem::Find(name, RENDER_RESOURCE_TEXTURE));
}

QEN_Material* Render::FindMaterial(const char* name) {
  return static_cast<QEN_Material*>(ResourceSystem::Find(name, RENDER_RESOURCE_MATERIAL));
}

QEN_RenderObject* Render::FindResource(const char* name, int32_t category) {
  return static_cast<QEN_RenderObject*>(ResourceSystem::Find(name, category));
}

uint32_t Render::CountResources(int32_t category) { return ResourceSystem::Count(category); }

uint32_t Render::CountTextures() { return ResourceSystem::Count(RENDER_RESOURCE_TEXTURE); }

QEN_Material* Render::NewMaterial(const char* name) {
  auto* material = new QEN_Material();
  material->SetDiffuseColor(0xFFFFFFFF);
  material->SetAmbientColor(0xFFFFFFFF);
  material->SetEmissiveColor(0xFF000000);
  material->SetSpecularColor(0xFFFFFFFF);
  RegisterResource(name, material, RENDER_RESOURCE_MATERIAL);
  material->vertexShader = nullptr;
  material->pixelShader = nullptr;
  material->colors.power = 0.0f;
  material->factor = 1.0f;
  material->alpha = 1.0f;
  return material;
}

// --- Reloading

bool Render::ReloadTexture(QEN_Texture* texture) {
  if (!texture) return false;
  QEN_String dir;
  QEN_String file = texture->name;
  GetFolderName(dir, file);
  options_.texturePath = dir;
  QEN_Texture* fresh = LoadTexture(file, static_cast<uint32_t>(texture->kind) | texture->options, false);
  if (!fresh) return false;
  const int32_t kind = texture->kind;
  texture->CopyDescription(*fresh);
  texture->kind = kind;
  fresh->device.reset();
  fresh->flags = 0;
  fresh->addressU = fresh->addressV = 3;
  fresh->filter = 2;
  ReleaseResource(fresh);
  return true;
}

void Render::ReloadTextures() {
  const QEN_String saved = options_.texturePath;
  std::vector<QEN_Texture*> textures;
  for (QEN_RenderObject* object : resources_.Snapshot(RENDER_RESOURCE_TEXTURE))
    textures.push_back(static_cast<QEN_Texture*>(object));
  for (QEN_Texture* t : textures) t->ReleaseDevice();
  for (auto it = textures.rbegin(); it != textures.rend(); ++it) ReloadTexture(*it);
  options_.texturePath = saved;
}
