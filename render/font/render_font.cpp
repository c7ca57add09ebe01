// Font loading: the lookup by name (TrueType, OpenType, the refused ".fnt",
// picture sheets, else a device font), the TrueType atlas builder with its
// size levels, sheet fonts, size changes, clones and release.
#include "render/font/render_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/render.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Padding around every TrueType glyph cell, in pixels.
constexpr int kPadLeft = 1, kPadTop = 1, kPadRight = 1, kPadBottom = 1;
// Kind 1 (alpha), clamped in both directions, not clamped to the maximum size.
constexpr uint32_t kPageKind = 0x1C0001;
constexpr uint32_t kTextureLockFlag = 0x100;
// Largest font file read into memory.
constexpr int64_t kMaxFontFile = 64 << 20;

FT_Library Lib(void* p) { return static_cast<FT_Library>(p); }

// The renderer switches the builder turns off, put back on every path.
struct SavedSwitches {
  Render* render;
  bool textureLock, mipmapping;
  int quality;
  explicit SavedSwitches(Render* r)
      : render(r),
        textureLock(r->Options().textureLock),
        mipmapping(r->Options().mipmapping),
        quality(r->Options().textureQuality) {}
  ~SavedSwitches() {
    render->Options().textureLock = textureLock;
    render->Options().mipmapping = mipmapping;
    render->Options().textureQuality = quality;
  }
};

}  // namespace

QEN_FontGlobals& QEN_Font::Globals() {
  static QEN_FontGlobals globals;
  return globals;
}

QEN_Font::QEN_Font(Render* r) : QEN_RenderObject(RENDER_RESOURCE_FONT, kTypeMask), render(r) {
  owner = r;
  std::fill(std::begin(colorEntries), std::end(colorEntries), 0xff000000u);
  userData = NewScriptValueFor(nullptr);
}

QEN_Font::~QEN_Font() {
  if (userData) ReleaseScriptValue(userData);
  userData = nullptr;
  Unload();
}

// --- Loading by name

bool QEN_Font::Load(const QEN_String& dir, const QEN_String& fontName, float w, float h, int32_t flags) {
  loadFlags = flags;
  if (w <= 0.0f) w = widthFactor * h;
  bool built = false;
  auto exists = [&](const char* ext) { return FileSystemExists(dir.CStr(), (fontName + ext).CStr()); };
  if (exists(".ttf")) {
    built = LoadTTF(dir, fontName + ".ttf", w, h, flags);
  } else if (exists(".otf")) {
    built = LoadTTF(dir, fontName + ".otf", w, h, flags);
  } else if (exists(".fnt")) {
    Log("FNT not supported more ... please, use TTF");
  } else if (exists(".png")) {
    built = LoadSheet(dir, fontName + ".png", w, h, flags);
  } else if (exists(".tga")) {
    built = LoadSheet(dir, fontName + ".tga", w, h, flags);
  }
  if (!built && !MakeDeviceFont(fontName, w, h)) {
    QEN_String line;
    line.Format("TTF Font can't be loaded <%s%s>", dir.CStr(), fontName.CStr());
    Log("%s", line.CStr());
    return false;
  }
  folder = dir;
  name = fontName;
  // A device font was just made at this size: SetSize need not make it again.
  if (deviceFont) width = w, height = h;
  SetSize(w, h, false);
  loadWidth = width;
  loadHeight = height;
  return true;
}

bool QEN_Font::MakeDeviceFont(const QEN_String& fontName, float w, float h) {
  int pixelHeight = static_cast<int>(render->Screen().screenScaleY * h);
  int pixelWidth = static_cast<int>(render->Screen().screenScaleX * w);
  QEN_RenderFont* made =
      render->NewRenderFont(pixelHeight, pixelWidth, (loadFlags & FONT_BOLD) ? 1200 : 100, 0,
                            (loadFlags & FONT_ITALIC) != 0, 1, 0, 4, 0, fontName.CStr());
  if (!made) return false;
  deviceFont = made;
  name = fontName;
  return true;
}

bool QEN_Font::LoadSheet(const QEN_String& dir, const QEN_String& file, float w, float h, int32_t flags) {
  QEN_String savedPath = render->GetTexturePath();
  bool savedMipmapping = render->Options().mipmapping;
  render->SetTexturePath(dir);
  render->Options().mipmapping = false;
  QEN_Texture* sheet = render->LoadTexture(file, 0, true);
  render->SetTexturePath(savedPath);
  render->Options().mipmapping = savedMipmapping;
  if (!sheet) return false;
  bool built = LoadBMP(sheet, w, h, flags);
  // The font keeps the reference LoadBMP took; the loader's own one goes, so
  // the sheet dies with the font.
  render->ReleaseResource(sheet);
  return built;
}

// --- TrueType atlas

namespace {

struct GlyphBitmap {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> coverage;  // rows of width bytes
};

// The rendered glyph as a top-down block of 8-bit coverage.
bool TakeBitmap(FT_GlyphSlot slot, GlyphBitmap* out) {
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.width != 0 && bm.rows != 0) return false;
  out->width = static_cast<int>(bm.width);
  out->rows = static_cast<int>(bm.rows);
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->advance = static_cast<int>(slot->advance.x >> 6);
  out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->rows), 0);
  // A damaged face can render a glyph with rows but no width or no buffer:
  // it stays blank.
  if (out->coverage.empty() || !bm.buffer) return true;
  int pitch = bm.pitch;
  for (int y = 0; y < out->rows; ++y) {
    const uint8_t* row = pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * pitch
                                    : bm.buffer + static_cast<ptrdiff_t>(out->rows - 1 - y) * -pitch;
    std::memcpy(&out->coverage[static_cast<size_t>(y) * out->width], row, static_cast<size_t>(out->width));
  }
  return true;
}

}  // namespace

bool QEN_Font::LoadTTF(const QEN_String& dir, const QEN_String& file, float, float pixelHeight, int32_t) {
  File* f = FileSystemOpen(dir, file);
  if (!f) return false;
  int64_t size = f->GetSize() - f->Tell();
  if (size <= 0 || size > kMaxFontFile) {
    FileSystemClose(f);
    Log("TTF Font can't new memory face");
    return false;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    FileSystemClose(f);
    Log("TTF Font can't init freetype");
    return false;
  }
  ftLibrary = lib;
  faceData_.resize(static_cast<size_t>(size));
  uint32_t got = f->ReadBytes(faceData_.data(), static_cast<uint32_t>(size));
  FileSystemClose(f);
  auto fail = [this]() {
    if (ftLibrary) FT_Done_FreeType(Lib(ftLibrary));
    ftLibrary = ftFace = nullptr;
    faceData_.clear();
    faceData_.shrink_to_fit();
    FreeTables();
    return false;
  };
  FT_Face face = nullptr;
  if (got != faceData_.size() ||
      FT_New_Memory_Face(lib, faceData_.data(), static_cast<FT_Long>(faceData_.size()), 0, &face) != 0) {
    Log("TTF Font can't new memory face");
    return fail();
  }
  ftFace = face;
  width = height = pixelHeight;
  glyphCount = static_cast<uint32_t>(std::max<FT_Long>(face->num_glyphs, 0));
  charTable = static_cast<uint16_t*>(MemAlloc(kCharCount * sizeof(uint16_t)));
  if (!charTable) {
    Log("ERROR :: TTF Font can't create chartable");
    return fail();
  }
  std::memset(charTable, 0, kCharCount * sizeof(uint16_t));
  infoChar = static_cast<QEN_FontGlyph*>(MemAlloc(std::max<uint32_t>(glyphCount, 1) * sizeof(QEN_FontGlyph)));
  if (!infoChar) {
    Log("ERROR :: TTF Font can't create infochar");
    return fail();
  }
  std::memset(infoChar, 0, std::max<uint32_t>(glyphCount, 1) * sizeof(QEN_FontGlyph));

  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0 &&
      face->num_fixed_sizes > 0) {
    int chosen = face->num_fixed_sizes - 1;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      if (face->available_sizes[i].height >= height) {
        chosen = i;
        break;
      }
    FT_Select_Size(face, chosen);
    width = face->available_sizes[chosen].width;
    height = face->available_sizes[chosen].height;
    Log("ERROR :: TTF Font can't set pixel sizes (%2.2f,%2.2f)", width, height);
  }

  SavedSwitches saved(render);
  render->Options().mipmapping = false;
  render->Options().textureLock = false;
  const QEN_FontGlobals& g = Globals();
  lodTable.assign(1, QEN_FontLevel{});
  std::vector<QEN_Texture*>& pages = lodTable[0].pages;
  auto newPage = [&]() -> QEN_Texture* {
    QEN_Texture* page = render->NewTexture("ttf_base", kPageSize, kPageSize, kPageKind, 0, nullptr, 0, 0, 0,
                                           nullptr, 0);
    if (!page) {
      Log("ERROR :: TTF Font can not create more textures!!!");
      return nullptr;
    }
    pages.push_back(page);
    // Every page starts clear, not only the first.
    page->Lock(2);
    page->Fill(0);
    return page;
  };
  auto failPages = [&]() {
    for (QEN_Texture* p : pages) {
      if (p->IsLocked()) p->Unlock();
      render->ReleaseResource(p);
    }
    lodTable.clear();
    return fail();
  };
  pageCount = 1;
  QEN_Texture* page = newPage();
  if (!page) return failPages();
  cellScale = 0.0f;
  int penX = 0, penY = 0;
  int rowTallest = 0;  // tallest cell in the current atlas row
  const int lineHeight = static_cast<int>(height);
  GlyphBitmap bitmap;
  for (uint32_t code = 0; code < kCharCount; ++code) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 || index >= glyphCount) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    if (!TakeBitmap(face->glyph, &bitmap)) continue;
    const int cw = kPadLeft + bitmap.width + kPadRight;
    const int ch = bitmap.rows + kPadTop + kPadBottom;
    if (cw > static_cast<int>(kPageSize) || ch > static_cast<int>(kPageSize)) continue;  // cannot fit any page
    if (penX + cw >= static_cast<int>(kPageSize)) {
      penX = 0;
      // A row is as high as its tallest cell, so rows never overlap.
      penY += std::max(lineHeight + 1, rowTallest) + g.textureVSpace;
      rowTallest = 0;
    }
    if (lineHeight + ch + g.textureVSpace + penY >= static_cast<int>(kPageSize) ||
        penY + ch > static_cast<int>(kPageSize)) {
      if (pages.size() >= kMaxPages) {
        Log("ERROR :: TTF Font is gorgerous!!!");
        return failPages();
      }
      page->Unlock();
      page = newPage();
      if (!page) return failPages();
      ++pageCount;
      penY = 0;
      rowTallest = 0;
    }
    rowTallest = std::max(rowTallest, ch);
    if (bitmap.width > 0 && bitmap.rows > 0)
      render->BlitImageToTexture(bitmap.coverage.data(), static_cast<uint32_t>(bitmap.width), 0, 0,
                                 static_cast<uint32_t>(bitmap.width), static_cast<uint32_t>(bitmap.rows), 8, nullptr,
                                 page, static_cast<uint32_t>(penX + kPadLeft), static_cast<uint32_t>(penY + kPadTop),
                                 static_cast<uint32_t>(bitmap.width), static_cast<uint32_t>(bitmap.rows));
    QEN_FontGlyph& e = infoChar[index];
    e.page = static_cast<uint16_t>(pages.size() - 1);
    charTable[code] = static_cast<uint16_t>(index);
    if (bitmap.width > 0 && bitmap.rows > 0) {
      e.du = static_cast<float>(cw) / static_cast<float>(page->width);
      e.dv = static_cast<float>(ch) / static_cast<float>(page->height);
      e.leftBearing = static_cast<float>(bitmap.left);
      e.blackWidth = static_cast<float>(bitmap.width + 2);
      e.rightBearing = static_cast<float>(bitmap.advance) - e.blackWidth - e.leftBearing;
      e.cellTop = height - static_cast<float>(bitmap.top) + static_cast<float>(g.charOffY) - 1.0f;
      e.cellHeight = static_cast<float>(ch + g.charOffH);
      cellScale = std::max(cellScale, e.cellTop + e.cellHeight);
    } else {
      e.du = e.dv = e.cellTop = e.cellHeight = 0.0f;
      e.leftBearing = static_cast<float>(bitmap.left);
      e.blackWidth = static_cast<float>(bitmap.width);
      e.rightBearing = static_cast<float>(bitmap.advance - bitmap.width - bitmap.left);
    }
    e.u = static_cast<float>(penX) / static_cast<float>(kPageSize);
    e.v = static_cast<float>(penY) / static_cast<float>(kPageSize);
    penX += g.textureHSpace + cw;
  }
  // A face without a single visible glyph would divide by zero below.
  if (cellScale <= 0.0f) cellScale = height > 0.0f ? height : 1.0f;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    QEN_FontGlyph& e = infoChar[i];
    e.cellTop /= cellScale;
    e.cellHeight /= cellScale;
    e.leftBearing /= cellScale / 2.0f;
    e.blackWidth /= cellScale / 2.0f;
    e.rightBearing /= cellScale / 2.0f;
    e.advance = e.leftBearing + e.blackWidth + e.rightBearing;
  }
  cellScale /= height > 0.0f ? height : 1.0f;
  page->Unlock();
  lodTable[0].pixelSize = height;
  if (!BuildLevels()) return failPages();
  faceData_.shrink_to_fit();
  return true;
}

// Size levels: level 0 as built, then halved copies of every page.
bool QEN_Font::BuildLevels() {
  lodCount = Globals().enableLod ? 3 : 1;
  render->Options().textureLock = lodCount > 1;
  for (QEN_Texture* p : lodTable[0].pages) {
    p->flags |= kTextureLockFlag;
    render->GenerateMipmaps(p);
  }
  for (uint32_t k = 1; k < lodCount; ++k) {
    QEN_FontLevel level;
    level.pixelSize = static_cast<float>(static_cast<int>(lodTable[k - 1].pixelSize) / 2);
    for (QEN_Texture* p : lodTable[k - 1].pages) {
      QEN_Texture* half = render->NewHalfSizeAlphaTexture(p, 0, 0, static_cast<int>(p->width),
                                                          static_cast<int>(p->height));
      if (!half) {
        for (QEN_Texture* made : level.pages) render->ReleaseResource(made);
        return false;
      }
      level.pages.push_back(half);
    }
    lodTable.push_back(std::move(level));
  }
  render->Options().textureLock = false;
  for (QEN_FontLevel& level : lodTable)
    for (QEN_Texture* p : level.pages) {
      p->flags &= ~kTextureLockFlag;
      render->GenerateMipmaps(p);
    }
  return true;
}

// --- Sheet fonts

bool QEN_Font::LoadBMP(QEN_Texture* sheet, float, float, int32_t) {
  const QEN_FontGlobals& g = Globals();
  const int32_t columns = g.textureHSpace, rows = g.textureVSpace;
  // Without rows and columns there are no cells and no cell size.
  if (!sheet || columns <= 0 || rows <= 0 || sheet->width == 0 || sheet->height == 0) {
    Log("Font::LoadBMP needs a sheet with rows and columns");
    return false;
  }
  pageCount = 1;
  glyphCount = static_cast<uint32_t>(columns) * static_cast<uint32_t>(rows);
  width = static_cast<float>(sheet->width / static_cast<uint32_t>(columns));
  height = static_cast<float>(sheet->height / static_cast<uint32_t>(rows));
  charTable = static_cast<uint16_t*>(MemAlloc(kCharCount * sizeof(uint16_t)));
  if (!charTable) {
    Log("Font::LoadBMP can't create charTable");
    return false;
  }
  std::memset(charTable, 0, kCharCount * sizeof(uint16_t));
  infoChar = static_cast<QEN_FontGlyph*>(MemAlloc(glyphCount * sizeof(QEN_FontGlyph)));
  if (!infoChar) {
    Log("Font::LoadBMP can't create infoChar");
    MemFree(charTable);
    charTable = nullptr;
    return false;
  }
  const float sw = static_cast<float>(sheet->width), sh = static_cast<float>(sheet->height);
  for (uint32_t i = 0; i < glyphCount; ++i) {
    uint32_t col = i % static_cast<uint32_t>(columns), row = i / static_cast<uint32_t>(columns);
    QEN_FontGlyph& e = infoChar[i];
    e = QEN_FontGlyph{};
    e.du = width / sw;
    e.dv = height / sh;
    e.blackWidth = 1.0f;
    e.advance = 1.0f;
    e.u = static_cast<float>(col) * width / sw;
    e.v = static_cast<float>(row) * height / sh;
    e.cellHeight = 1.0f;
    uint64_t code = static_cast<uint64_t>(static_cast<uint32_t>(g.charStart)) + i;
    // Cells beyond the 16-bit codes (or the table's index range) stay unmapped.
    if (code < kCharCount && i < kCharCount) charTable[code] = static_cast<uint16_t>(i);
  }
  ++sheet->refCount;
  lodTable.assign(1, QEN_FontLevel{});
  lodTable[0].pages.push_back(sheet);
  lodTable[0].pixelSize = 0.0f;
  lodCount = 1;
  cellScale = 1.0f;
  return true;
}

// --- Size

void QEN_Font::SetSize(float w, float h, bool reload) {
  if (w <= 0.0f) w = widthFactor * h;
  if (deviceFont && (w != width || h != height)) {
    render->ReleaseResource(deviceFont);
    deviceFont = nullptr;
    if (!MakeDeviceFont(name, w, h)) {
      QEN_String line;
      line.Format("SetSize Error :: TTF Font can't be loaded <%s>", name.CStr());
      Log("%s", line.CStr());
    }
    width = w;
    height = h;
    return;
  }
  if (reload && !baseFont) {
    QEN_String dir = folder, fontName = name;
    Unload();
    Load(dir, fontName, w, h, loadFlags);
    return;
  }
  ChooseLevel(h);
  width = w;
  height = h;
}

void QEN_Font::ChooseLevel(float h) {
  if (lodTable.empty()) return;
  currentPages = &lodTable[0].pages;
  float lastLarger = lodTable[0].pixelSize;
  for (size_t k = 1; k < lodTable.size() && k < lodCount; ++k) {
    const QEN_FontLevel& level = lodTable[k];
    if (level.pixelSize >= h) {
      currentPages = &level.pages;
      lastLarger = level.pixelSize;
      continue;
    }
    if (lastLarger - h > h - level.pixelSize) currentPages = &level.pages;
    break;
  }
}

// --- Clones

void QEN_Font::InitClone(QEN_Font* font, float w, float h) {
  if (!font) return;
  baseFont = font->baseFont ? font->baseFont : font;
  if (baseFont->baseFont) Log("ERROR!!!! NO PUEDE SER UNA FUENTE CLON HA DE SER ORIGINAL!!!");
  ++baseFont->refCount;
  cellScale = baseFont->cellScale;
  widthFactor = baseFont->widthFactor;
  ApplyAppearance(font->SaveAppearance());
  SetSize(font->width, font->height, false);
  SetSize(w, h, false);
  loadWidth = font->loadWidth;
  loadHeight = font->loadHeight;
  loadFlags = font->loadFlags;
  folder = font->folder;
  name = font->name;
}

QEN_Font::Appearance QEN_Font::SaveAppearance() const {
  Appearance a{width, height, orientation, effect, effectRange, effectColor, hSpacing, vSpacing, {}};
  std::copy(std::begin(colorEntries), std::end(colorEntries), a.colorEntries);
  return a;
}

void QEN_Font::ApplyAppearance(const Appearance& a) {
  width = a.width;
  height = a.height;
  orientation = a.orientation;
  effect = a.effect;
  effectRange = a.effectRange;
  effectColor = a.effectColor;
  hSpacing = a.hSpacing;
  vSpacing = a.vSpacing;
  std::copy(std::begin(a.colorEntries), std::end(a.colorEntries), colorEntries);
}

// --- Release

void QEN_Font::FreeTables() {
  if (infoChar) MemFree(infoChar);
  if (charTable) MemFree(charTable);
  infoChar = nullptr;
  charTable = nullptr;
  glyphCount = 0;
}

void QEN_Font::ReleasePages() {
  for (QEN_FontLevel& level : lodTable)
    for (QEN_Texture* p : level.pages) render->ReleaseResource(p);
  lodTable.clear();
  currentPages = nullptr;
  lodCount = 0;
  pageCount = 0;
}

void QEN_Font::Unload() {
  if (deviceFont) {
    render->ReleaseResource(deviceFont);
    deviceFont = nullptr;
    return;
  }
  if (baseFont) {
    if (baseFont->refCount > 0) --baseFont->refCount;
    baseFont = nullptr;
    currentPages = nullptr;
    return;
  }
  ReleasePages();
  FreeTables();
  if (ftLibrary) FT_Done_FreeType(Lib(ftLibrary));
  ftLibrary = ftFace = nullptr;
  faceData_.clear();
  faceData_.shrink_to_fit();
}

bool QEN_Font::HasGlyphTables() const {
  const QEN_Font* f = this;
  while (f->baseFont) f = f->baseFont;
  return f->charTable != nullptr && f->infoChar != nullptr;
}

void QEN_Font::SetCharABC(uint32_t c, float a, float b, float cw) {
  if (!charTable || !infoChar || c >= kCharCount) return;
  uint16_t index = charTable[c];
  if (index >= glyphCount) return;
  QEN_FontGlyph& e = infoChar[index];
  e.leftBearing = a;
  e.blackWidth = b;
  e.rightBearing = cw;
  e.advance = a + b + cw;
}

void QEN_Font::GetCharABC(uint32_t c, float* a, float* b, float* cw) const {
  if (!charTable || !infoChar || c >= kCharCount) return;
  uint16_t index = charTable[c];
  if (index >= glyphCount) return;
  const QEN_FontGlyph& e = infoChar[index];
  if (a) *a = e.leftBearing;
  if (b) *b = e.blackWidth;
  if (cw) *cw = e.rightBearing;
}

float QEN_Font::GetScreenHeight() const { return height * render->Screen().screenScaleY; }
