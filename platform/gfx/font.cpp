#include "platform/gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/gfx/device.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

constexpr int kDefaultHeight = 16;
constexpr int kMaxHeight = 1024;

std::vector<uint32_t> FromNarrow(const char* text, int length) {
  std::vector<uint32_t> out;
  if (!text) return out;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(text[i]));  // Latin-1, as the narrow form
  return out;
}

std::vector<uint32_t> FromWide(const uint16_t* text, int length) {
  std::vector<uint32_t> out;
  if (!text) return out;
  size_t n = 0;
  if (length < 0) {
    while (text[n]) ++n;
  } else {
    n = static_cast<size_t>(length);
  }
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
      c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

bool IsSpace(uint32_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// A configuration of our own, released at exit, rather than the library's
// global one, which is never freed. It is read on the first lookup, not with
// the program: reading it costs more than the rest of an empty program's start.
class FontConfig {
 public:
  FontConfig() = default;
  ~FontConfig() {
    if (config_) FcConfigDestroy(config_);
  }
  FcConfig* get() {
    if (!read_) {
      read_ = true;
      config_ = FcInitLoadConfigAndFonts();
    }
    return config_;
  }

 private:
  FcConfig* config_ = nullptr;
  bool read_ = false;
};

namespace {

// The one configuration the lookups and the process's own font files share.
struct SharedFontConfig {
  FontConfig holder;
  std::mutex lock;
  // Files added for the process, with how many times each was added.
  std::map<std::string, int> added;
  // Fonts made but not yet drawn or measured: their faces are found before
  // the set of files changes, so each sees the files of its making.
  std::set<Font*> pending;
};

SharedFontConfig& Shared() {
  static SharedFontConfig shared;
  return shared;
}

std::string FindFontFileLocked(FcConfig* config, const char* family, bool bold, bool italic) {
  if (!config) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string path;
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

bool IsFontFile(const std::string& path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Face(library, path.c_str(), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace

bool AddFontFile(const char* path) {
  if (!path || !*path) return false;
  const std::string file(path);
  if (!IsFontFile(file)) return false;
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  FcConfig* config = shared.holder.get();
  if (!config) return false;
  Font::FindPendingFacesLocked();
  int& count = shared.added[file];
  if (count == 0 && !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
    shared.added.erase(file);
    return false;
  }
  ++count;
  return true;
}

bool RemoveFontFile(const char* path) {
  if (!path) return false;
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  auto it = shared.added.find(path);
  if (it == shared.added.end()) return false;
  if (--it->second > 0) return true;
  Font::FindPendingFacesLocked();
  shared.added.erase(it);
  // The library drops application fonts only all at once: the rest go back.
  FcConfig* config = shared.holder.get();
  FcConfigAppFontClear(config);
  for (const auto& [file, count] : shared.added)
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  return true;
}

std::vector<std::string> AddedFontFiles() {
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  std::vector<std::string> files;
  FcFontSet* set = shared.holder.get() ? FcConfigGetFonts(shared.holder.get(), FcSetApplication) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
      files.emplace_back(reinterpret_cast<char*>(file));
  }
  return files;
}

std::string FindFontFile(const char* family, bool bold, bool italic) {
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  return FindFontFileLocked(shared.holder.get(), family, bold, italic);
}

std::unique_ptr<Font> Font::Create(Device& device, int height, int width, int weight, int mipLevels, bool italic,
                                   int charset, int outputPrecision, int quality, int pitchAndFamily,
                                   const char* face) {
  (void)width;
  (void)mipLevels;
  (void)charset;
  (void)outputPrecision;
  (void)quality;
  (void)pitchAndFamily;
  std::unique_ptr<Font> font(new Font(device));
  // A negative height is the character height: the cell grows by the line gap.
  font->pixels_ = height == 0 ? kDefaultHeight : std::min(std::abs(height), kMaxHeight);
  font->bold_ = weight >= 600;
  font->italic_ = italic;
  font->name_ = face ? face : "";
  // Many fonts are made and never drawn (a size set twice, a program that
  // writes nothing): the face is found when the font is first used.
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  shared.pending.insert(font.get());
  return font;
}

void Font::FindPendingFacesLocked() {
  SharedFontConfig& shared = Shared();
  for (Font* font : shared.pending) font->FindFaceLocked();
  shared.pending.clear();
}

void Font::FindFaceLocked() {
  FcConfig* config = Shared().holder.get();
  const char* name = name_.c_str();
  std::string path = FindFontFileLocked(config, name, bold_, italic_);
  if (!path.empty() && Load(path, pixels_)) {
    LogLine("gfx: font \"%s\" drawn with %s", name, path.c_str());
  } else {
    path = FindFontFileLocked(config, "DejaVu Sans", bold_, italic_);
    if (!path.empty() && Load(path, pixels_))
      LogLine("gfx: font \"%s\" not found; drawn with the last resort %s", name, path.c_str());
    else
      LogLine("gfx: font \"%s\": no face could be loaded", name);
  }
  found_.store(true, std::memory_order_release);
}

void Font::FindFace() {
  SharedFontConfig& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (shared.pending.erase(this)) FindFaceLocked();
}

Font::~Font() {
  if (!found_.load(std::memory_order_acquire)) {
    SharedFontConfig& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.pending.erase(this);
  }
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool Font::Load(const std::string& path, int height) {
  if (!library_) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    library_ = lib;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &face) != 0) return false;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) != 0) {
    FT_Done_Face(face);
    return false;
  }
  face_ = face;
  path_ = path;
  ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  lineHeight_ = static_cast<int>((face->size->metrics.height + 63) >> 6);
  if (lineHeight_ <= 0) lineHeight_ = height;
  return true;
}

const Font::Glyph& Font::GlyphOf(uint32_t code) {
  auto it = glyphs_.find(code);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  FT_Face face = static_cast<FT_Face>(face_);
  if (face && FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = face->glyph;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer && bm.width > 0) {
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
      for (int y = 0; y < g.rows; ++y)
        std::memcpy(&g.coverage[static_cast<size_t>(y) * g.width], bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                    static_cast<size_t>(g.width));
    }
  }
  return glyphs_.emplace(code, std::move(g)).first->second;
}

std::vector<Font::Line> Font::Layout(const std::vector<uint32_t>& text, uint32_t format, int maxWidth) {
  std::vector<Line> lines(1);
  bool single = format & kDtSingleLine;
  bool wrap = (format & kDtWordBreak) && !single;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (single) c = ' ';
      else {
        lines.emplace_back();
        continue;
      }
    }
    Line& line = lines.back();
    line.chars.push_back(c);
    line.width += Advance(c);
    if (!wrap || line.width <= maxWidth || IsSpace(c)) continue;
    // Over the edge: move the word being written to a new line, unless it
    // is the line's only word.
    size_t start = line.chars.size();
    while (start > 0 && !IsSpace(line.chars[start - 1])) --start;
    if (start == 0) continue;
    Line next;
    next.chars.assign(line.chars.begin() + static_cast<ptrdiff_t>(start), line.chars.end());
    line.chars.resize(start);
    while (!line.chars.empty() && IsSpace(line.chars.back())) line.chars.pop_back();
    line.width = 0;
    for (uint32_t k : line.chars) line.width += Advance(k);
    for (uint32_t k : next.chars) next.width += Advance(k);
    lines.push_back(std::move(next));
  }
  return lines;
}

int Font::Draw(const std::vector<uint32_t>& text, Rect* rect, uint32_t format, uint32_t argb) {
  if (!rect) return 0;
  EnsureFace();
  std::vector<Line> lines = Layout(text, format, rect->right - rect->left);
  int height = lineHeight_ * static_cast<int>(lines.size());
  if (text.empty()) height = 0;
  int widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  if (format & kDtCalcRect) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = rect->top;
  if (format & kDtBottom) top = rect->bottom - height;
  else if (format & kDtVCenter) top = rect->top + (rect->bottom - rect->top - height) / 2;

  Ref<Surface> target;
  if (device_.GetRenderTarget(0, &target) != Result::Ok || !target) return 0;
  Rect clip = *rect;
  clip.left = std::max(clip.left, 0);
  clip.top = std::max(clip.top, 0);
  clip.right = std::min(clip.right, static_cast<int>(target->Width()));
  clip.bottom = std::min(clip.bottom, static_cast<int>(target->Height()));
  Color4 ink = ColorFromArgb(argb);
  uint32_t bpp = BytesPerPixel(target->Format());
  for (size_t n = 0; n < lines.size(); ++n) {
    const Line& line = lines[n];
    int x = rect->left;
    if (format & kDtRight) x = rect->right - line.width;
    else if (format & kDtCenter) x = rect->left + (rect->right - rect->left - line.width) / 2;
    int baseline = top + static_cast<int>(n) * lineHeight_ + ascent_;
    for (uint32_t c : line.chars) {
      const Glyph& g = GlyphOf(c);
      for (int gy = 0; gy < g.rows; ++gy) {
        int py = baseline - g.top + gy;
        if (py < clip.top || py >= clip.bottom) continue;
        for (int gx = 0; gx < g.width; ++gx) {
          int px = x + g.left + gx;
          if (px < clip.left || px >= clip.right) continue;
          uint8_t cover = g.coverage[static_cast<size_t>(gy) * g.width + gx];
          if (!cover) continue;
          // The ink's alpha times the coverage blends over what is there.
          float a = ink.a * static_cast<float>(cover) / 255.0f;
          uint8_t* p = target->Bits() + static_cast<size_t>(py) * target->Pitch() + static_cast<size_t>(px) * bpp;
          Color4 d = DecodePixel(target->Format(), p);
          Color4 o = {ink.r * a + d.r * (1.0f - a), ink.g * a + d.g * (1.0f - a), ink.b * a + d.b * (1.0f - a),
                      a + d.a * (1.0f - a)};
          EncodePixel(target->Format(), o, p);
        }
      }
      x += g.advance;
    }
  }
  return height;
}

int Font::DrawTextA(const char* text, int length, Rect* rect, uint32_t format, uint32_t argb) {
  return Draw(FromNarrow(text, length), rect, format, argb);
}

int Font::DrawTextW(const uint16_t* text, int length, Rect* rect, uint32_t format, uint32_t argb) {
  return Draw(FromWide(text, length), rect, format, argb);
}

}  // namespace gfx
