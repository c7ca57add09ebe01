// QEN_Font: the engine's font. A glyph font is built from a TrueType or
// OpenType file through FreeType (its glyphs rendered once into 1024 x 1024
// atlas pages) or cut from a picture sheet of equal cells; a device font draws
// through the device's own text drawer. A clone borrows the tables and pages
// of a glyph font and keeps its own size and appearance. Text is drawn as one
// textured quad per glyph and measured with the same metrics.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "render/render_resources.h"

class Render;
class QEN_ScriptValue;

// Load flags.
enum QEN_FontFlag : int32_t {
  FONT_BOLD = 1,
  FONT_UNDERLINE = 2,
  FONT_ITALIC = 4,
  FONT_STRIKEOUT = 8,
  FONT_NOCACHE = 16,
};

enum QEN_FontEffect : uint32_t {
  FONT_EFFECT_NONE = 0,
  FONT_EFFECT_SHADOW = 1,
  FONT_EFFECT_BORDER = 2,
};

// Property numbers of SetProperty and GetProperty.
enum QEN_FontProperty : int {
  FONT_ORIENTATION = 0,
  FONT_EFFECT = 1,
  FONT_EFFECT_RANGE = 2,
  FONT_EFFECT_COLOR = 3,
  FONT_HSPACING = 4,
  FONT_VSPACING = 5,
  FONT_NUM_LODS = 6,
  FONT_USERDATA = 7,
  FONT_WIDTH_FACTOR = 8,
  FONT_LASTXP = 9,
  FONT_LASTYP = 10,
  FONT_GLOBAL_TEXTURE_HSPACE = 256,
  FONT_GLOBAL_TEXTURE_VSPACE = 257,
  FONT_GLOBAL_TEXTURE_CHAR_OFFH = 258,
  FONT_GLOBAL_TEXTURE_CHAR_OFFY = 259,
  FONT_GLOBAL_CHAR_START = 260,
  FONT_GLOBAL_ENABLE_LOD = 261,
};

// Text format flags.
enum QEN_TextFormat : uint32_t {
  DT_LEFT = 0,
  DT_TOP = 0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_GLYPH_PRINT = 0x100,  // added by Print for glyph fonts; changes nothing
  DT_CALCRECT = 0x400,
  DT_PATH_ELLIPSIS = 0x4000,
  DT_END_ELLIPSIS = 0x8000,
  DT_NOUSECOMMANDS = 0x800000,
  DT_EFFECT_PASS = 0x1000000,
  DT_FULLRECT = 0x2000000,
  DT_START_ELLIPSIS = 0x4000000,
  DT_TEXTDOC = 0x8000000,  // passed by rich-text documents; changes nothing
  DT_ANY_ELLIPSIS = DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_START_ELLIPSIS,
};

// The engine-wide options of font building.
struct QEN_FontGlobals {
  int32_t textureHSpace = 0;  // TrueType: pixels between cells; sheets: columns
  int32_t textureVSpace = 0;  // TrueType: pixels between rows; sheets: rows
  int32_t charOffH = 0;
  int32_t charOffY = 0;
  int32_t charStart = 32;
  bool enableLod = false;
};

struct QEN_FontGlyph {
  float leftBearing, blackWidth, rightBearing, advance;
  float u, v, du, dv;
  float cellTop, cellHeight;
  uint16_t page;
};

struct QEN_FontLevel {
  std::vector<QEN_Texture*> pages;
  float pixelSize = 0.0f;
};

struct QEN_TextRect {
  int left, top, right, bottom;
};

class QEN_Font : public QEN_RenderObject {
 public:
  static constexpr uint64_t kTypeMask = 0x200;
  static constexpr uint32_t kPageSize = 1024;
  static constexpr uint32_t kMaxPages = 255;
  static constexpr uint32_t kCharCount = 65536;

  explicit QEN_Font(Render* render);
  ~QEN_Font() override;
  QEN_Font(const QEN_Font&) = delete;
  QEN_Font& operator=(const QEN_Font&) = delete;

  static QEN_FontGlobals& Globals();

  // --- Loading (render_font.cpp)
  bool Load(const QEN_String& folder, const QEN_String& name, float width, float height, int32_t flags);
  bool LoadTTF(const QEN_String& folder, const QEN_String& file, float pixelWidth, float pixelHeight, int32_t flags);
  bool LoadBMP(QEN_Texture* sheet, float width, float height, int32_t flags);
  void SetSize(float width, float height, bool reload);
  void InitClone(QEN_Font* font, float width, float height);
  void Unload();
  bool HasGlyphTables() const;
  void SetCharABC(uint32_t character, float a, float b, float c);
  void GetCharABC(uint32_t character, float* a, float* b, float* c) const;
  float GetScreenHeight() const;
  float GetLineHeight() const { return height * cellScale; }

  // --- Properties (render_font_properties.cpp)
  void SetProperty(int number, const QEN_ScriptValue& value);
  void GetProperty(int number, QEN_ScriptValue& value) const;

  // --- Drawing and measuring (render_font_text.cpp)
  void Print(float x, float y, const QEN_String& text, uint32_t color, uint32_t flags);
  void PrintRect(float x, float y, float width, float height, const QEN_String& text, uint32_t color,
                 uint32_t flags);
  void DrawText(float x, float y, float width, float height, const QEN_String& text, uint32_t color,
                uint32_t flags);
  void GetTextSize(const QEN_String& text, float* width, float* height, int* lines, uint32_t flags);
  QEN_String FitText(const QEN_String& text, float width, float height, uint32_t flags);
  void GetTextRect(const QEN_String& text, float x, float y, QEN_TextRect* out, uint32_t flags);
  void GetCharSize(uint32_t character, float* width, float* height);

  // --- Fields
  Render* render;
  void* ftLibrary = nullptr;  // FT_Library: TrueType glyph fonts only
  void* ftFace = nullptr;     // FT_Face
  QEN_Texture* icons[10] = {};
  int32_t loadFlags = 0;
  uint32_t glyphCount = 0;
  QEN_FontGlyph* infoChar = nullptr;
  uint32_t pageCount = 0;
  uint16_t* charTable = nullptr;
  const std::vector<QEN_Texture*>* currentPages = nullptr;
  std::vector<QEN_FontLevel> lodTable;
  uint32_t lodCount = 0;
  QEN_RenderFont* deviceFont = nullptr;
  float cellScale = 1.0f;
  float loadWidth = 0.0f, loadHeight = 0.0f;
  QEN_Font* baseFont = nullptr;
  QEN_String folder;
  // Appearance: clones keep their own copy.
  float width = 0.0f, height = 0.0f;
  float orientation = 0.0f;
  uint32_t effect = FONT_EFFECT_NONE;
  uint32_t effectRange = 0;
  uint32_t effectColor = 0xff000000u;
  float hSpacing = 0.0f, vSpacing = 0.0f;
  uint32_t colorEntries[10];
  // Effect passes.
  int32_t effectOffset = 0, effectGrow = 0;
  float lastX = 0.0f, lastY = 0.0f;
  float widthFactor = 0.5f;
  QEN_ScriptValue* userData = nullptr;

 private:
  struct Appearance {
    float width, height, orientation;
    uint32_t effect, effectRange, effectColor;
    float hSpacing, vSpacing;
    uint32_t colorEntries[10];
  };
  Appearance SaveAppearance() const;
  void ApplyAppearance(const Appearance& a);

  bool MakeDeviceFont(const QEN_String& name, float width, float height);
  bool LoadSheet(const QEN_String& folder, const QEN_String& file, float width, float height, int32_t flags);
  void FreeTables();
  void ReleasePages();
  bool BuildLevels();
  void ChooseLevel(float height);

  // Text walkers.
  const QEN_FontGlyph* GlyphOf(uint32_t code) const;
  float AdvanceOf(uint32_t code) const;
  void DrawTextPass(float x, float y, float w, float h, float boxW, float boxH, const QEN_String& text,
                    uint32_t color, uint32_t flags);
  int WrappedLineEnd(const QEN_String& text, int i, float w, float sx, uint32_t flags) const;
  void GlyphTextSize(const QEN_String& text, float* width, float* height, int* lines, uint32_t flags);
  void DeviceTextSize(const QEN_String& text, float* width, float* height, uint32_t flags);
  bool FitsIn(const QEN_String& text, float w, float h, uint32_t flags);

  // The face reads its file from this block for as long as it is open.
  std::vector<uint8_t> faceData_;
};
