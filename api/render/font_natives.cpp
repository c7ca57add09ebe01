// The Font family: loading, cloning and sizing fonts, measuring text, the
// per-font colour and icon tables of the text escapes, glyph spacing and the
// font properties, plus the print alignment constants. Font and texture
// handles resolve through the handle table; a wrong one is reported and the
// native answers its neutral value.
#include <cstdint>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/render/texture_font_host.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

using native_args::Float;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace font_natives {

namespace {

constexpr uint32_t kGetTextSizeFlags = DT_WORDBREAK | DT_GLYPH_PRINT;
constexpr int32_t kEntryCount = 10;

uint32_t Count(QEN_Array* a) { return a ? a->GetCount() : 0; }

QEN_Font* FontAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return native_args::NullableObject<QEN_Font>(a, i, c, QEN_Font::kTypeMask, "Font");
}

// A clone draws with its source's glyphs, so their spacing is the source's.
QEN_Font* GlyphOwner(QEN_Font* font) { return font && font->baseFont ? font->baseFont : font; }

QEN_ScriptValue* ReturnFont(QEN_ScriptContext* c, QEN_Font* font) {
  return native_args::ReturnHandle(c, font ? HandleOf(font) : 0);
}

}  // namespace

QEN_ScriptValue* Font_Load(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  // The style is read only when it is given.
  const int32_t style = Count(a) == 4 ? Int(a, 3) : 0;
  QEN_Font* font = host ? host->LoadFont(Text(a, 0), Float(a, 1), Float(a, 2), style, c) : nullptr;
  return ReturnFont(c, font);
}

QEN_ScriptValue* Font_Clone(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  QEN_Font* font = FontAt(a, 0, c);
  if (!host || !font) {
    if (!font && !native_args::Handle(a, 0)) ReportScriptError(c, "Font to clone is not compatible");
    return ReturnFont(c, nullptr);
  }
  return ReturnFont(c, host->CloneFont(font, c));
}

QEN_ScriptValue* Font_SetSize(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Font* font = FontAt(a, 0, c);
  if (!font) return nullptr;
  const float h = Float(a, 2);
  float w = Float(a, 1);
  if (w <= 0.0f) w = h * font->widthFactor;
  font->SetSize(w, h, Count(a) > 3 && Int(a, 3) != 0);
  return nullptr;
}

QEN_ScriptValue* Font_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  QEN_Font* font = FontAt(a, 0, c);
  if (host && font) host->DeleteFont(font);
  return nullptr;
}

QEN_ScriptValue* Font_GetTextSize(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  QEN_Font* font = FontAt(a, 0, c);
  float w = Count(a) > 2 ? Float(a, 2) : 0.0f, h = Count(a) > 3 ? Float(a, 3) : 0.0f;
  const uint32_t flags = Count(a) > 4 ? UInt(a, 4) : 0u;
  if (font) {
    Render* r = font->render;
    if (w < 0.0f) w = r ? static_cast<float>(r->Screen().virtualWidth) : 0.0f;
    if (h < 0.0f) h = r ? static_cast<float>(r->Screen().virtualHeight) : 0.0f;
    int lines = 0;
    font->GetTextSize(Text(a, 1), &w, &h, &lines, flags | kGetTextSizeFlags);
  } else {
    w = h = 0.0f;
  }
  ScriptList_AddFloat(w, list, c);
  ScriptList_AddFloat(h, list, c);
  return v;
}

QEN_ScriptValue* Font_GetInfo(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  QEN_Font* font = FontAt(a, 0, c);
  if (!font) return v;
  ScriptList_AddString(font->name, list, c);
  ScriptList_AddFloat(font->width, list, c);
  ScriptList_AddFloat(font->height, list, c);
  ScriptList_AddInt(font->loadFlags, list, c);
  ScriptList_AddFloat(font->width * font->cellScale, list, c);
  ScriptList_AddFloat(font->height * font->cellScale, list, c);
  return v;
}

// Entries outside 0 to 9 are ignored: the tables hold ten.
QEN_ScriptValue* Font_SetColorEntry(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Font* font = FontAt(a, 0, c);
  const int32_t i = Int(a, 1);
  if (font && i >= 0 && i < kEntryCount) font->colorEntries[i] = UInt(a, 2);
  return nullptr;
}

QEN_ScriptValue* Font_SetIconEntry(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Font* font = FontAt(a, 0, c);
  const int32_t i = Int(a, 1);
  if (!font || i < 0 || i >= kEntryCount) return nullptr;
  bool bad = false;
  QEN_Texture* texture = native_args::OptionalObject<QEN_Texture>(a, 2, c, QEN_Texture::kTypeMask, "Texture", &bad);
  if (!bad) font->icons[i] = texture;
  return nullptr;
}

QEN_ScriptValue* Font_SetCharABC(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Font* font = GlyphOwner(FontAt(a, 0, c));
  if (font) font->SetCharABC(UInt(a, 1) & 0xFFFFu, Float(a, 2), Float(a, 3), Float(a, 4));
  return nullptr;
}

QEN_ScriptValue* Font_GetCharABC(QEN_Array* a, QEN_ScriptContext* c) {
  float abc[3] = {0.0f, 0.0f, 0.0f};
  if (QEN_Font* font = GlyphOwner(FontAt(a, 0, c))) font->GetCharABC(UInt(a, 1) & 0xFFFFu, &abc[0], &abc[1], &abc[2]);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  for (float x : abc) ScriptList_AddFloat(x, list, c);
  return v;
}

QEN_ScriptValue* Font_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Font* font = FontAt(a, 0, c);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  if (font && value) font->SetProperty(static_cast<int>(UInt(a, 1)), *value);
  return nullptr;
}

QEN_ScriptValue* Font_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  QEN_Font* font = FontAt(a, 0, c);
  if (font && v) font->GetProperty(static_cast<int>(UInt(a, 1)), *v);
  return v;
}

namespace {

const native_args::ConstantRow kFontConstants[] = {
    {"DT_LEFT", DT_LEFT},
    {"DT_TOP", DT_TOP},
    {"DT_CENTER", DT_CENTER},
    {"DT_RIGHT", DT_RIGHT},
    {"DT_VCENTER", DT_VCENTER},
    {"DT_BOTTOM", DT_BOTTOM},
    {"DT_WORDBREAK", DT_WORDBREAK},
    {"DT_SINGLELINE", DT_SINGLELINE},
    {"DT_PATH_ELLIPSIS", DT_PATH_ELLIPSIS},
    {"DT_END_ELLIPSIS", DT_END_ELLIPSIS},
    {"DT_NOUSECOMMANDS", DT_NOUSECOMMANDS},
    {"DT_FULLRECT", DT_FULLRECT},
    {"DT_START_ELLIPSIS", DT_START_ELLIPSIS},
    {"FONT_EFFECT_NONE", FONT_EFFECT_NONE},
    {"FONT_EFFECT_SHADOW", FONT_EFFECT_SHADOW},
    {"FONT_EFFECT_BORDER", FONT_EFFECT_BORDER},
    {"FONT_ORIENTATION", FONT_ORIENTATION},
    {"FONT_EFFECT", FONT_EFFECT},
    {"FONT_EFFECT_RANGE", FONT_EFFECT_RANGE},
    {"FONT_EFFECT_COLOR", FONT_EFFECT_COLOR},
    {"FONT_HSPACING", FONT_HSPACING},
    {"FONT_VSPACING", FONT_VSPACING},
    {"FONT_NUM_LODS", FONT_NUM_LODS},
    {"FONT_USERDATA", FONT_USERDATA},
    {"FONT_WIDTH_FACTOR", FONT_WIDTH_FACTOR},
    {"FONT_LASTXP", FONT_LASTXP},
    {"FONT_LASTYP", FONT_LASTYP},
    {"FONT_GLOBAL_TEXTURE_HSPACE", FONT_GLOBAL_TEXTURE_HSPACE},
    {"FONT_GLOBAL_TEXTURE_VSPACE", FONT_GLOBAL_TEXTURE_VSPACE},
    {"FONT_GLOBAL_TEXTURE_CHAR_OFFH", FONT_GLOBAL_TEXTURE_CHAR_OFFH},
    {"FONT_GLOBAL_TEXTURE_CHAR_OFFY", FONT_GLOBAL_TEXTURE_CHAR_OFFY},
    {"FONT_GLOBAL_CHAR_START", FONT_GLOBAL_CHAR_START},
    {"FONT_GLOBAL_ENABLE_LOD", FONT_GLOBAL_ENABLE_LOD},
    {"FONT_BOLD", FONT_BOLD},
    {"FONT_UNDERLINE", FONT_UNDERLINE},
    {"FONT_ITALIC", FONT_ITALIC},
    {"FONT_STRIKEOUT", FONT_STRIKEOUT},
    {"FONT_NOCACHE", FONT_NOCACHE},
    {"TD_LEFT", 1},
    {"TD_RIGHT", 2},
    {"TD_JUSTIFIED", 4},
    {"TD_CENTER", 8},
    {"TD_WORDBREAK", 16},
};

const native_args::NativeRow kFontNatives[] = {
    {"Font_Load", Font_Load, 3, 4, TYPE_POINTER},
    {"Font_Clone", Font_Clone, 1, 1, TYPE_POINTER},
    {"Font_SetSize", Font_SetSize, 3, 4, TYPE_VOID},
    {"Font_Delete", Font_Delete, 1, 1, TYPE_VOID},
    {"Font_GetTextSize", Font_GetTextSize, 2, 5, TYPE_LIST_VALUES},
    {"Font_GetInfo", Font_GetInfo, 1, 1, TYPE_LIST_VALUES},
    {"Font_SetColorEntry", Font_SetColorEntry, 3, 3, TYPE_VOID},
    {"Font_SetIconEntry", Font_SetIconEntry, 3, 3, TYPE_VOID},
    {"Font_SetCharABC", Font_SetCharABC, 5, 5, TYPE_VOID},
    {"Font_GetCharABC", Font_GetCharABC, 2, 2, TYPE_LIST_VALUES},
    {"Font_SetProperty", Font_SetProperty, 3, 3, TYPE_VOID},
    {"Font_GetProperty", Font_GetProperty, 2, 2, TYPE_VALUE},
};

}  // namespace

}  // namespace font_natives

void RegisterFontNatives(NativeLibrary* library) {
  using namespace font_natives;
  native_args::RegisterRows(library, kFontNatives);
  native_args::RegisterConstants(library, kFontConstants);
}
