// The Texture family: loading, creating and releasing textures, pixel access
// under a nested lock, area fills and colour replacement, palette and outline
// extraction, rotation and mirroring, and saving as an image file. Texture,
// buffer and file handles resolve through the handle table; a wrong one is
// reported and the native answers its neutral value.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "api/render/texture_font_host.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "render/render.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

using native_args::Float;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace texture_natives {

namespace {

constexpr int32_t kDirectorySave = 14;   // DIRECTORY_SAVE
constexpr int32_t kLastDataFormat = 22;  // TF_MAG
constexpr uint32_t kLockReadWrite = 3;

uint32_t Count(QEN_Array* a) { return a ? a->GetCount() : 0; }

QEN_Texture* TextureAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return native_args::NullableObject<QEN_Texture>(a, i, c, QEN_Texture::kTypeMask, "Texture");
}

QEN_ScriptValue* ReturnTexture(QEN_ScriptContext* c, QEN_Texture* t) {
  return native_args::ReturnHandle(c, t ? t->handle : 0);
}

Render* TheRender() {
  TextureFontHost* host = GetTextureFontHost();
  return host ? host->GetRender() : nullptr;
}

// Four arguments from first: x, y, width, height; a negative width or height
// stands for the image's.
void AreaArgs(QEN_Array* a, int32_t first, const QEN_Texture& t, int32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Int(a, first + i);
  if (out[2] < 0) out[2] = t.askedWidth;
  if (out[3] < 0) out[3] = t.askedHeight;
}

// Holds a lock for a scope; the unlock balances a failed lock too.
class TextureLock {
 public:
  TextureLock(QEN_Texture* t, uint32_t mode) : t_(t), ok_(t->Lock(mode) != nullptr) {}
  ~TextureLock() { t_->Unlock(); }
  bool ok() const { return ok_; }

 private:
  QEN_Texture* t_;
  bool ok_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading, creation and release

QEN_ScriptValue* Texture_Load(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  const QEN_String name = Text(a, 0);
  const bool reuse = Count(a) > 1 ? Int(a, 1) != 0 : true;
  QEN_Texture* t = host ? host->LoadTexture(name, reuse, c) : nullptr;
  if (!t) {
    QEN_String folder = host ? host->GetTexturePath() : QEN_String();
    QEN_String file = name;
    GetFolderName(folder, file);
    const QEN_String text = QEN_String("Texture <") + folder + file + "> not found!";
    ReportScriptWarning(c, text.CStr());
  }
  return ReturnTexture(c, t);
}

QEN_ScriptValue* Texture_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  QEN_Texture* t = TextureAt(a, 0, c);
  if (host && t) host->ReleaseRenderObject(t);
  return nullptr;
}

QEN_ScriptValue* Texture_CreateFromBuffer(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  const int32_t format = Int(a, 3);
  if (!host || format < 0 || format > kLastDataFormat) return ReturnTexture(c, nullptr);
  QEN_ScriptValue* target = native_args::Value(a, 0);
  QEN_Texture* texture = nullptr;
  QEN_String name;
  int32_t w = Int(a, 1), h = Int(a, 2);
  if (target && target->GetType() == TYPE_POINTER) {
    texture = TextureAt(a, 0, c);
    if (!texture) return ReturnTexture(c, nullptr);
    w = texture->askedWidth;
    h = texture->askedHeight;
  } else {
    name = Text(a, 0);
  }
  auto* buffer = Native_GetObjectAs<Buffer>(c, native_args::Handle(a, 4), Buffer::kTypeMask, "Buffer");
  if (!buffer) return ReturnTexture(c, nullptr);
  return ReturnTexture(c, host->CreateTextureFromBuffer(texture, name, w, h, format, buffer));
}

QEN_ScriptValue* Texture_LoadFromFile(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  auto* file = Native_GetObjectAs<File>(c, native_args::Handle(a, 2), File::kTypeMask, "File");
  if (!file) return ReturnTexture(c, nullptr);
  return ReturnTexture(c, host ? host->LoadTextureFromFile(Text(a, 0), Int(a, 1), file) : nullptr);
}

QEN_ScriptValue* Texture_IsLoaded(QEN_Array*, QEN_ScriptContext* c) { return native_args::ReturnBool(c, true); }

// ---------------------------------------------------------------------------
// Queries

QEN_ScriptValue* Texture_GetWidth(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnInt(c, t ? t->askedWidth : 0);
}

QEN_ScriptValue* Texture_GetHeight(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnInt(c, t ? t->askedHeight : 0);
}

QEN_ScriptValue* Texture_GetW(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnInt(c, t ? static_cast<int32_t>(t->width) : 0);
}

QEN_ScriptValue* Texture_GetH(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnInt(c, t ? static_cast<int32_t>(t->height) : 0);
}

QEN_ScriptValue* Texture_GetFormat(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  QEN_Texture* t = TextureAt(a, 0, c);
  if (!t) return v;
  const PixelFormatInfo& f = t->formatInfo;
  ScriptList_AddInt(static_cast<int32_t>(f.format), list, c);
  ScriptList_AddInt(static_cast<int32_t>(f.bitsPerPixel), list, c);
  ScriptList_AddBool(f.compressed != 0, list, c);
  for (uint32_t bits : {f.alphaBits, f.redBits, f.greenBits, f.blueBits})
    ScriptList_AddInt(static_cast<int32_t>(bits), list, c);
  return v;
}

QEN_ScriptValue* Texture_GetName(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnText(c, t ? t->name : QEN_String());
}

QEN_ScriptValue* Texture_GetAniLoops(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  return native_args::ReturnUInt(c, t ? t->GetLoopCount() : 0u);
}

// ---------------------------------------------------------------------------
// Pixel access

QEN_ScriptValue* Texture_Lock(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  const uint32_t mode = Count(a) > 1 ? UInt(a, 1) : kLockReadWrite;
  return native_args::ReturnBool(c, t && t->Lock(mode) != nullptr);
}

QEN_ScriptValue* Texture_Unlock(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  // An unlock without a lock would unbalance the count.
  if (t && t->lockCount > 0) t->Unlock();
  return nullptr;
}

QEN_ScriptValue* Texture_Update(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (Render* r = TheRender(); r && t) r->GenerateMipmaps(t);
  return nullptr;
}

QEN_ScriptValue* Texture_GetColor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  const uint32_t argb = t && t->IsLocked() ? t->GetPixel(Int(a, 1), Int(a, 2)) : 0u;
  return native_args::ReturnUInt(c, argb);
}

// Outside the texture or without a lock the write is ignored.
QEN_ScriptValue* Texture_SetColor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (t && t->IsLocked()) t->SetPixel(Int(a, 1), Int(a, 2), UInt(a, 3));
  return nullptr;
}

QEN_ScriptValue* Texture_FillColor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (!t) return nullptr;
  int32_t r[4];
  AreaArgs(a, 1, *t, r);
  t->FillRect(r[0], r[1], r[2], r[3], UInt(a, 5));
  return nullptr;
}

QEN_ScriptValue* Texture_ReplaceColor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (!t) return nullptr;
  int32_t r[4];
  AreaArgs(a, 1, *t, r);
  t->ReplaceColor(r[0], r[1], r[2], r[3], UInt(a, 5), UInt(a, 6));
  return nullptr;
}

QEN_ScriptValue* Texture_HSLColor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (!t) return nullptr;
  int32_t r[4];
  AreaArgs(a, 1, *t, r);
  t->ScaleHSV(r[0], r[1], r[2], r[3], Float(a, 5), Float(a, 6), Float(a, 7));
  return nullptr;
}

QEN_ScriptValue* Texture_SetColorPattern(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  // More than 32 pixels would shift the pattern past its width.
  const uint32_t count = std::min(UInt(a, 4), 32u);
  if (t) t->DrawBitRow(Int(a, 1), Int(a, 2), UInt(a, 3), static_cast<int>(count), UInt(a, 5), UInt(a, 6));
  return nullptr;
}

QEN_ScriptValue* Texture_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* source = TextureAt(a, 0, c);
  QEN_Texture* target = source ? TextureAt(a, 5, c) : nullptr;
  Render* r = TheRender();
  if (!r || !source || !target) return nullptr;
  int32_t s[4], d[4];
  AreaArgs(a, 1, *source, s);
  AreaArgs(a, 6, *target, d);
  r->CopyTextureRect(source, s[0], s[1], s[2], s[3], target, d[0], d[1], d[2], d[3]);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Analysis and transformation

namespace {

int32_t Distance2(uint32_t p, uint32_t q) {
  int32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t d = static_cast<int32_t>((p >> shift) & 0xFF) - static_cast<int32_t>((q >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

// Keeps a colour unless one kept already lies closer than the threshold;
// the threshold grows until the list fits.
std::vector<uint32_t> ReducePalette(std::vector<uint32_t> colours, uint32_t maximum) {
  for (int32_t t = 100; colours.size() > maximum; t += 100) {
    std::vector<uint32_t> kept;
    for (uint32_t colour : colours) {
      const bool near = std::any_of(kept.begin(), kept.end(), [&](uint32_t k) { return Distance2(colour, k) < t; });
      if (!near) kept.push_back(colour);
    }
    colours.swap(kept);
  }
  return colours;
}

}  // namespace

QEN_ScriptValue* Texture_GetPalette(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  QEN_Texture* t = TextureAt(a, 0, c);
  const uint32_t maximum = UInt(a, 1);
  if (!t) return v;
  std::vector<uint32_t> colours;
  {
    TextureLock lock(t, TEXTURE_LOCK_READ);
    if (!lock.ok()) {
      ReportScriptError(c, "Texture can't be locked");
      return v;
    }
    // A set beside the list keeps the first-seen order; a hashed one keeps
    // a picture of many colours from costing a shift per new colour.
    std::unordered_set<uint32_t> seen;
    for (uint32_t y = 0; y < t->lockedHeight; ++y)
      for (uint32_t x = 0; x < t->lockedWidth; ++x) {
        const uint32_t p = t->GetPixel(static_cast<int>(x), static_cast<int>(y));
        if (seen.insert(p).second) colours.push_back(p);
      }
  }
  if (maximum == 0) return v;
  for (uint32_t colour : ReducePalette(std::move(colours), maximum)) ScriptList_AddUInt(colour, list, c);
  return v;
}

namespace {

struct OutlinePoint {
  int32_t x, y;
};

// Edge pixels of the lit shape (red byte not 0) found from the lowest row's
// leftmost lit pixel, in the order the walk meets them.
std::vector<OutlinePoint> TraceOutline(QEN_Texture* t) {
  std::vector<OutlinePoint> outline;
  TextureLock lock(t, TEXTURE_LOCK_READ);
  if (!lock.ok()) return outline;
  const int32_t w = static_cast<int32_t>(t->lockedWidth), h = static_cast<int32_t>(t->lockedHeight);
  auto lit = [&](int32_t x, int32_t y) { return ((t->GetPixel(x, y) >> 16) & 0xFF) != 0; };
  auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h; };
  std::vector<uint8_t> visited(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  OutlinePoint start{-1, -1};
  for (int32_t y = h - 1; y >= 0 && start.x < 0; --y)
    for (int32_t x = 0; x < w; ++x)
      if (lit(x, y)) {
        start = {x, y};
        break;
      }
  if (start.x < 0) return outline;
  static const int kNeighbours[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
  static const int kSides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  std::vector<OutlinePoint> stack{start};
  while (!stack.empty()) {
    const OutlinePoint p = stack.back();
    stack.pop_back();
    visited[static_cast<size_t>(p.y) * w + p.x] = 1;
    bool pushed = false;
    for (const auto& n : kNeighbours) {
      const int32_t nx = p.x + n[0], ny = p.y + n[1];
      if (!inside(nx, ny) || visited[static_cast<size_t>(ny) * w + nx] || !lit(nx, ny)) continue;
      for (const auto& s : kSides) {
        const int32_t sx = nx + s[0], sy = ny + s[1];
        if (inside(sx, sy) && !lit(sx, sy)) {
          stack.push_back({nx, ny});
          pushed = true;
          break;
        }
      }
    }
    if (pushed) outline.push_back(p);
  }
  return outline;
}

struct SmoothPoint {
  float x, y;
};

std::vector<SmoothPoint> SmoothOutline(const std::vector<OutlinePoint>& traced) {
  std::vector<SmoothPoint> points;
  points.reserve(traced.size());
  for (const OutlinePoint& p : traced) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  // Jumps of 8 pixels or more are dropped until none is left.
  for (size_t before = 0; before != points.size();) {
    before = points.size();
    for (size_t i = points.size() >= 2 ? points.size() - 2 : 0; i >= 1 && i + 1 < points.size(); --i) {
      const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
      if (dx * dx + dy * dy >= 64.0f) points.erase(points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
  if (points.size() > 1) {
    for (int pass = 0; pass < 5 && points.size() > 1; ++pass) {
      for (size_t i = 0; i + 1 < points.size(); ++i)
        points[i] = {(points[i].x + points[i + 1].x) * 0.5f, (points[i].y + points[i + 1].y) * 0.5f};
      points.pop_back();
    }
  }
  if (points.size() <= 1) points.clear();
  return points;
}

}  // namespace

QEN_ScriptValue* Texture_Vectorize(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  QEN_ArrayClass* array = NewScriptArray(c);
  if (!array) return native_args::ReturnHandle(c, 0);
  const std::vector<SmoothPoint> points = t ? SmoothOutline(TraceOutline(t)) : std::vector<SmoothPoint>();
  for (const SmoothPoint& p : points) {
    QEN_ScriptValue* item = c ? c->NewValue() : nullptr;
    if (!item) break;
    ScriptList_SetValueVec3(Vec3(p.x, p.y, 0.0f), item, c);
    if (array->Push(item) < 0) {
      HandScriptValueTo(nullptr, item);
      break;
    }
  }
  return native_args::ReturnHandle(c, array->GetHandle());
}

QEN_ScriptValue* Texture_Transform(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  if (!t) return ReturnTexture(c, nullptr);
  switch (Int(a, 1)) {
    case TT_ROTATE_LEFT:
    case TT_ROTATE_RIGHT: {
      QEN_Texture* turned = Int(a, 1) == TT_ROTATE_LEFT ? t->RotateLeft() : t->RotateRight();
      if (turned)
        if (TextureFontHost* host = GetTextureFontHost()) host->TraceTexture(turned, c);
      return ReturnTexture(c, turned);
    }
    case TT_HFLIP: t->FlipHorizontal(); return ReturnTexture(c, nullptr);
    case TT_VFLIP: t->FlipVertical(); return ReturnTexture(c, nullptr);
    default: return NewScriptValueFor(c);
  }
}

namespace {

using ImageWriter = bool (*)(const TextureIOImage*, File*);

ImageWriter WriterFor(const QEN_String& extension) {
  struct Row {
    const char* extension;
    ImageWriter writer;
  };
  static const Row kWriters[] = {{".tga", TextureIO::SaveTGA},
                                 {".pcx", TextureIO::SavePCX},
                                 {".jpg", TextureIO::SaveJPG},
                                 {".png", TextureIO::SavePNG}};
  for (const Row& row : kWriters)
    if (extension.CompareNoCase(QEN_String(row.extension)) == 0) return row.writer;
  return nullptr;
}

QEN_String ExtensionOf(const QEN_String& name) {
  const std::string text = name.CStr();
  const size_t dot = text.find_last_of('.');
  const size_t slash = text.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return QEN_String();
  return QEN_String(text.substr(dot).c_str());
}

bool HasFolder(const QEN_String& name) {
  const std::string text = name.CStr();
  return text.find_first_of("/\\") != std::string::npos;
}

}  // namespace

QEN_ScriptValue* Texture_Save(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Texture* t = TextureAt(a, 0, c);
  TextureFontHost* host = GetTextureFontHost();
  if (!t) return native_args::ReturnBool(c, false);
  TextureIOImage image;
  image.pitch = 0;
  TextureIO::ClearImage(&image);
  if (!t->ToImage(&image)) {
    TextureIO::FreeImage(&image);
    return native_args::ReturnBool(c, false);
  }
  QEN_String name = Text(a, 1);
  QEN_String folder = HasFolder(name) || !host ? QEN_String() : host->GetDirectory(kDirectorySave);
  GetFolderName(folder, name);
  const QEN_String path = folder + name;
  bool written = false;
  File file;
  if (file.Open(path.CStr(), "wb") == 0) {
    const QEN_String text = QEN_String("File <") + path + "> can not be opened for writting";
    ReportScriptError(c, text.CStr());
  } else {
    const QEN_String extension = ExtensionOf(name);
    const ImageWriter writer = WriterFor(extension);
    written = writer && writer(&image, &file);
    file.Close();
    // A refused save leaves no empty file behind.
    if (!writer) {
      FileSystemDeleteFile(path.CStr());
      const QEN_String text = QEN_String("File extension <") + extension + "> unknown";
      ReportScriptError(c, text.CStr());
    }
  }
  TextureIO::FreeImage(&image);
  return native_args::ReturnBool(c, written);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

const native_args::ConstantRow kTextureConstants[] = {
    {"RLF_READ", 1},        {"RLF_WRITE", 2},     {"RLF_READWRITE", 3}, {"RLF_SAFE", 4},      {"TT_ROTATE_LEFT", 0},
    {"TT_ROTATE_RIGHT", 1}, {"TT_HFLIP", 2},      {"TT_VFLIP", 3},      {"TF_BGRA_8888", 0},  {"TF_ARGB_8888", 1},
    {"TF_RGBA_8888", 2},    {"TF_JPG", 3},        {"TF_JPG_DHT", 4},    {"TF_PNG", 5},        {"TF_TGA", 6},
    {"TF_PCX", 7},          {"TF_BMP", 8},        {"TF_GIF", 9},        {"TF_SC2", 10},       {"TF_PAL_44", 11},
    {"TF_GRB_332", 12},     {"TF_PAL_8", 13},     {"TF_PAL_16", 14},    {"TF_YJK", 15},       {"TF_YJE", 16},
    {"TF_ZX_SCR", 17},      {"TF_BGRA_4444", 18}, {"TF_ARGB_4444", 19}, {"TF_RGBA_4444", 20}, {"TF_MKI", 21},
    {"TF_MAG", 22},
};

const native_args::NativeRow kTextureNatives[] = {
    {"Texture_Load", Texture_Load, 1, 2, TYPE_POINTER},
    {"Texture_Delete", Texture_Delete, 1, 1, TYPE_VOID},
    {"Texture_GetWidth", Texture_GetWidth, 1, 1, TYPE_INT},
    {"Texture_GetHeight", Texture_GetHeight, 1, 1, TYPE_INT},
    {"Texture_GetW", Texture_GetW, 1, 1, TYPE_INT},
    {"Texture_GetH", Texture_GetH, 1, 1, TYPE_INT},
    {"Texture_GetFormat", Texture_GetFormat, 1, 1, TYPE_LIST_VALUES},
    {"Texture_GetColor", Texture_GetColor, 3, 3, TYPE_UINT},
    {"Texture_SetColor", Texture_SetColor, 4, 4, TYPE_VOID},
    {"Texture_FillColor", Texture_FillColor, 6, 6, TYPE_VOID},
    {"Texture_ReplaceColor", Texture_ReplaceColor, 7, 7, TYPE_VOID},
    {"Texture_HSLColor", Texture_HSLColor, 8, 8, TYPE_VOID},
    {"Texture_Lock", Texture_Lock, 1, 2, TYPE_BOOL},
    {"Texture_Unlock", Texture_Unlock, 1, 1, TYPE_VOID},
    {"Texture_Update", Texture_Update, 1, 1, TYPE_VOID},
    {"Texture_CreateFromBuffer", Texture_CreateFromBuffer, 5, 5, TYPE_POINTER},
    {"Texture_LoadFromFile", Texture_LoadFromFile, 3, 3, TYPE_POINTER},
    {"Texture_SetColorPattern", Texture_SetColorPattern, 7, 7, TYPE_VOID},
    {"Texture_Save", Texture_Save, 2, 2, TYPE_BOOL},
    {"Texture_GetName", Texture_GetName, 1, 1, TYPE_STRING},
    {"Texture_Copy", Texture_Copy, 10, 10, TYPE_VOID},
    {"Texture_IsLoaded", Texture_IsLoaded, 1, 1, TYPE_BOOL},
    {"Texture_GetAniLoops", Texture_GetAniLoops, 1, 1, TYPE_UINT},
    {"Texture_GetPalette", Texture_GetPalette, 2, 2, TYPE_LIST_VALUES},
    {"Texture_Vectorize", Texture_Vectorize, 1, 1, TYPE_LIST_VALUES},
    {"Texture_Transform", Texture_Transform, 2, 2, TYPE_POINTER},
};

}  // namespace

}  // namespace texture_natives

void RegisterTextureNatives(NativeLibrary* library) {
  using namespace texture_natives;
  native_args::RegisterRows(library, kTextureNatives);
  native_args::RegisterConstants(library, kTextureConstants);
}
