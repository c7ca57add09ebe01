// The TextDoc family: rich-text documents made, loaded, laid out, drawn,
// edited, searched and observed by scripts. The natives forward to the
// document; the game lists the documents and keeps each one's event table.
// Document, font and texture handles resolve through the handle table; a
// wrong one is reported and the native answers its neutral value.
#include <cstdint>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/render/texture_font_host.h"
#include "events/event_manager.h"
#include "foundation/files/file_path.h"
#include "render/font/render_font.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "textdoc/text_doc.h"

using native_args::Float;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace textdoc_natives {

namespace {

uint32_t Count(QEN_Array* a) { return a ? a->GetCount() : 0; }

TextDoc* DocAt(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<TextDoc>(a, 0, c, TextDoc::kTypeMask, "TextDoc");
}

QEN_Texture* TextureAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  return native_args::OptionalObject<QEN_Texture>(a, i, c, QEN_Texture::kTypeMask, "Texture", bad);
}

// Text of an argument; anything that is not a text value is empty text.
QEN_String TextOnly(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v && v->GetType() == TYPE_STRING ? Text(a, i) : QEN_String();
}

QEN_ScriptValue* ReturnDoc(QEN_ScriptContext* c, TextDoc* doc) {
  return native_args::ReturnHandle(c, doc ? doc->GetHandle() : 0);
}

void AddStyle(const TextDocStyle& s, int32_t id, QEN_ScriptList* list, QEN_ScriptContext* c) {
  ScriptList_AddString(s.fontName, list, c);
  ScriptList_AddFloat(s.fontWidth, list, c);
  ScriptList_AddFloat(s.fontHeight, list, c);
  ScriptList_AddInt(s.fontFlags, list, c);
  ScriptList_AddInt(static_cast<int32_t>(s.colorFG), list, c);
  ScriptList_AddInt(static_cast<int32_t>(s.colorBG), list, c);
  ScriptList_AddInt(id, list, c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and life

QEN_ScriptValue* TextDoc_New(QEN_Array*, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  return ReturnDoc(c, host ? host->NewTextDoc(c) : nullptr);
}

QEN_ScriptValue* TextDoc_Create(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  TextDoc* doc = host ? host->NewTextDoc(c) : nullptr;
  if (doc) doc->ParseString(Text(a, 0), 0, true, true);
  return ReturnDoc(c, doc);
}

QEN_ScriptValue* TextDoc_Load(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  TextDoc* doc = DocAt(a, c);
  if (!doc || !host) return native_args::ReturnInt(c, 0);
  QEN_String folder = host->GetMessagePath();
  QEN_String name = Text(a, 1);
  GetFolderName(folder, name);
  return native_args::ReturnInt(c, doc->Load(folder, name, true, true) ? 1 : 0);
}

QEN_ScriptValue* TextDoc_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  TextureFontHost* host = GetTextureFontHost();
  TextDoc* doc = DocAt(a, c);
  if (host && doc) host->DeleteTextDoc(doc);
  return nullptr;
}

QEN_ScriptValue* TextDoc_AddVariable(QEN_Array* a, QEN_ScriptContext*) {
  TextDoc::AddVariable(Text(a, 0), Text(a, 1));
  return nullptr;
}

QEN_ScriptValue* TextDoc_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  if (TextDoc* doc = DocAt(a, c)) doc->Draw(Float(a, 1), Float(a, 2), false, 0.0f, 0.0f, nullptr);
  return nullptr;
}

QEN_ScriptValue* TextDoc_SetSize(QEN_Array* a, QEN_ScriptContext* c) {
  if (TextDoc* doc = DocAt(a, c)) doc->SetSize(Float(a, 1), Float(a, 2));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Styles

QEN_ScriptValue* TextDoc_SetStyle(QEN_Array* a, QEN_ScriptContext* c) {
  if (TextDoc* doc = DocAt(a, c))
    doc->SetStyle(Int(a, 1), Text(a, 2), Float(a, 3), Float(a, 4), Int(a, 5), UInt(a, 6), UInt(a, 7));
  return nullptr;
}

QEN_ScriptValue* TextDoc_SetStyleWithFont(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  if (!doc) return nullptr;
  bool bad = false;
  QEN_Font* font = native_args::OptionalObject<QEN_Font>(a, 2, c, QEN_Font::kTypeMask, "Font", &bad);
  if (!bad) doc->SetStyleWithFont(Int(a, 1), font, UInt(a, 3), UInt(a, 4));
  return nullptr;
}

QEN_ScriptValue* TextDoc_GetStyle(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  TextDoc* doc = DocAt(a, c);
  const int32_t id = Int(a, 1);
  TextDocStyle style;
  if (doc) doc->GetStyle(id, style);
  AddStyle(style, doc && doc->GetStyleById(id) ? id : 0, list, c);
  return v;
}

QEN_ScriptValue* TextDoc_GetStyleFromPos(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  TextDoc* doc = DocAt(a, c);
  const TextDocStyle* style = doc ? doc->GetStyleFromPos(Int(a, 1)) : nullptr;
  if (style) AddStyle(*style, style->id, list, c);
  return v;
}

QEN_ScriptValue* TextDoc_ApplyStyleFromPos(QEN_Array* a, QEN_ScriptContext* c) {
  if (TextDoc* doc = DocAt(a, c)) doc->ApplyStyleFromPos(Int(a, 1), Int(a, 2), Int(a, 3));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Positions and lines

QEN_ScriptValue* TextDoc_ConvertScreenToPos(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  int pos = -1;
  if (doc) doc->ConvertScreenToPos(UInt(a, 1), UInt(a, 2), &pos);
  return native_args::ReturnUInt(c, static_cast<uint32_t>(pos));
}

QEN_ScriptValue* TextDoc_ConvertPosToScreen(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  float xy[2] = {0.0f, 0.0f};
  if (doc) doc->ConvertPosToScreen(Int(a, 1), &xy[0], &xy[1]);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  for (float f : xy) ScriptList_AddFloat(f, list, c);
  return v;
}

QEN_ScriptValue* TextDoc_GetItemFromPos(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  TextDoc* doc = DocAt(a, c);
  const int32_t pos = Int(a, 1);
  const QEN_TextItem* item = doc && pos >= 0 && pos < doc->GetItemCount() ? doc->GetItem(pos) : nullptr;
  if (item) {
    ScriptList_AddUInt(item->kind, list, c);
    ScriptList_AddUInt(item->GetCharCode(), list, c);
  }
  return v;
}

QEN_ScriptValue* TextDoc_GetLinePos(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnInt(c, doc ? doc->GetLineStart(Int(a, 1)) : 0);
}

QEN_ScriptValue* TextDoc_GetLineNumItems(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnInt(c, doc ? doc->GetLineNumItems(Int(a, 1)) : 0);
}

QEN_ScriptValue* TextDoc_GetLineFromPos(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnInt(c, doc ? doc->GetLineFromPos(Int(a, 1)) : -1);
}

QEN_ScriptValue* TextDoc_GetStat(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnFloat(c, doc ? doc->GetStat(UInt(a, 1)) : 0.0f);
}

// ---------------------------------------------------------------------------
// Properties, icons and events

QEN_ScriptValue* TextDoc_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  return native_args::ReturnBool(c, doc && value && doc->SetProperty(UInt(a, 1), *value));
}

QEN_ScriptValue* TextDoc_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  TextDoc* doc = DocAt(a, c);
  if (doc && v) doc->GetProperty(UInt(a, 1), *v);
  return v;
}

QEN_ScriptValue* TextDoc_SetLineIcon(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  bool bad = false;
  QEN_Texture* icon = TextureAt(a, 3, c, &bad);
  if (doc && !bad) doc->SetLineIcon(Int(a, 1), Int(a, 2), icon);
  return native_args::ReturnBool(c, true);
}

QEN_ScriptValue* TextDoc_SetIconSym(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  bool bad = false;
  QEN_Texture* icon = TextureAt(a, 2, c, &bad);
  const int32_t symbol = Int(a, 1);
  const bool known = symbol >= TEXTDOC_ICONSYM_RETURN && symbol <= TEXTDOC_ICONSYM_EOF;
  return native_args::ReturnBool(c, doc && !bad && known && doc->SetIconSym(symbol, icon));
}

namespace {

// The document's event table, or null when there is no document or no script
// instance in argument 2; *instance receives that instance.
EventManager* EventsAndInstance(QEN_Array* a, QEN_ScriptContext* c, QEN_ScriptContext** instance) {
  TextureFontHost* host = GetTextureFontHost();
  TextDoc* doc = DocAt(a, c);
  QEN_ScriptValue* object = native_args::Value(a, 2);
  *instance = object ? object->GetPointerContext() : nullptr;
  return host && doc && *instance ? host->TextDocEvents(doc) : nullptr;
}

}  // namespace

QEN_ScriptValue* TextDoc_AddEvent(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance;
  if (EventManager* events = EventsAndInstance(a, c, &instance)) events->AddEvent(Int(a, 1), instance, Text(a, 3));
  return nullptr;
}

QEN_ScriptValue* TextDoc_RemoveEvent(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance;
  if (EventManager* events = EventsAndInstance(a, c, &instance)) events->RemoveEvent(Int(a, 1), instance);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Text

QEN_ScriptValue* TextDoc_SetText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  const QEN_String text = TextOnly(a, 1);
  const bool tags = Count(a) > 2 && Int(a, 2) != 0;
  bool ok = false;
  if (doc) ok = tags ? doc->SetHTMLText(text) : doc->SetText(text, false);
  return native_args::ReturnBool(c, ok);
}

QEN_ScriptValue* TextDoc_SetHTMLText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnBool(c, doc && doc->SetHTMLText(TextOnly(a, 1)));
}

QEN_ScriptValue* TextDoc_GetText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  QEN_String out;
  if (doc) doc->GetText(out, static_cast<int>(UInt(a, 1)), Int(a, 2), Count(a) > 3 ? Int(a, 3) : 0);
  return native_args::ReturnText(c, out);
}

QEN_ScriptValue* TextDoc_GetHTMLText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  QEN_String out;
  if (doc) doc->GetHTMLText(out, static_cast<int>(UInt(a, 1)), Int(a, 2));
  return native_args::ReturnText(c, out);
}

QEN_ScriptValue* TextDoc_InsertText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnBool(c, doc && doc->InsertText(Text(a, 1), Int(a, 2), false, false));
}

QEN_ScriptValue* TextDoc_InsertHTMLText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnBool(c, doc && doc->InsertText(Text(a, 1), Int(a, 2), true, true));
}

QEN_ScriptValue* TextDoc_DeleteText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnBool(c, doc && doc->DeleteText(Int(a, 1), UInt(a, 2)));
}

QEN_ScriptValue* TextDoc_FindText(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  const int found = doc ? doc->FindText(Text(a, 1), Int(a, 2), Int(a, 3), Int(a, 4) != 0, Int(a, 5) != 0,
                                        Int(a, 6) != 0, Int(a, 7), Text(a, 8))
                        : -1;
  return native_args::ReturnInt(c, found);
}

QEN_ScriptValue* TextDoc_DoAction(QEN_Array* a, QEN_ScriptContext* c) {
  TextDoc* doc = DocAt(a, c);
  return native_args::ReturnBool(c, doc && doc->DoAction(Int(a, 1)));
}

// ---------------------------------------------------------------------------
// Registration

namespace {

const native_args::ConstantRow kTextDocConstants[] = {
    {"TEXTDOC_CURSOR_POS", 0},
    {"TEXTDOC_CURSOR_LINE", 1},
    {"TEXTDOC_CURSOR_COL", 2},
    {"TEXTDOC_CURSOR_SIZE", 3},
    {"TEXTDOC_CURSOR_BLINK", 4},
    {"TEXTDOC_CURSOR_COLOR", 5},
    {"TEXTDOC_CURSOR_VISIBLE", 6},
    {"TEXTDOC_CURSOR_XF", 7},
    {"TEXTDOC_CURSOR_YF", 8},
    {"TEXTDOC_CURSOR_HF", 9},
    {"TEXTDOC_SCROLL_X", 10},
    {"TEXTDOC_SCROLL_Y", 11},
    {"TEXTDOC_SCROLL_NX", 12},
    {"TEXTDOC_SCROLL_NY", 13},
    {"TEXTDOC_SELECTION_BEGIN", 14},
    {"TEXTDOC_SELECTION_END", 15},
    {"TEXTDOC_SELECTION_COLOR_FG", 16},
    {"TEXTDOC_SELECTION_COLOR_BG", 17},
    {"TEXTDOC_ALPHA", 18},
    {"TEXTDOC_SPACE_WIDTH", 19},
    {"TEXTDOC_TAB_WIDTH", 20},
    {"TEXTDOC_CURSOR_LINE_COLOR", 21},
    {"TEXTDOC_CURSOR_LINE_TEXT_COLOR", 22},
    {"TEXTDOC_MULTILINE", 23},
    {"TEXTDOC_WORDWRAP", 24},
    {"TEXTDOC_MAXLEN", 25},
    {"TEXTDOC_SCALE_FACTOR", 26},
    {"TEXTDOC_PASSWORD_MODE", 27},
    {"TEXTDOC_ALIGN", 28},
    {"TEXTDOC_NUM_LINES_VISIBLE", 29},
    {"TEXTDOC_NUM_LINES_STYLE", 30},
    {"TEXTDOC_CURSOR_LINE_POS", 31},
    {"TEXTDOC_SCROLL_DELTA", 32},
    {"TEXTDOC_SHOW_SPECIAL_CHARS", 33},
    {"TEXTDOC_BLINK_TIME", 34},
    {"TEXTDOC_EVENT_SCROLLH", TEXTDOC_EVENT_SCROLLH},
    {"TEXTDOC_EVENT_SCROLLV", TEXTDOC_EVENT_SCROLLV},
    {"TEXTDOC_EVENT_CURSOR_MOVE", TEXTDOC_EVENT_CURSOR_MOVE},
    {"TEXTDOC_EVENT_LINK_ENTER", TEXTDOC_EVENT_LINK_ENTER},
    {"TEXTDOC_EVENT_LINK_LEAVE", TEXTDOC_EVENT_LINK_LEAVE},
    {"TEXTDOC_EVENT_VISUAL_UPDATE", TEXTDOC_EVENT_VISUAL_UPDATE},
    {"TEXTDOC_EVENT_UNDO", TEXTDOC_EVENT_UNDO},
    {"TEXTDOC_EVENT_REDO", TEXTDOC_EVENT_REDO},
    {"TEXTDOC_ITEM_TYPE_RETURN", TEXTDOC_ITEM_TYPE_RETURN},
    {"TEXTDOC_ITEM_TYPE_IMAGE", TEXTDOC_ITEM_TYPE_IMAGE},
    {"TEXTDOC_ITEM_TYPE_CHAR", TEXTDOC_ITEM_TYPE_CHAR},
    {"TEXTDOC_ITEM_TYPE_CHAREX", TEXTDOC_ITEM_TYPE_CHAREX},
    {"TEXTDOC_ITEM_TYPE_SPACE", TEXTDOC_ITEM_TYPE_SPACE},
    {"TEXTDOC_ITEM_TYPE_TAB", TEXTDOC_ITEM_TYPE_TAB},
    {"TEXTDOC_ITEM_TYPE_EOF", TEXTDOC_ITEM_TYPE_EOF},
    {"TEXTDOC_ICONSYM_RETURN", TEXTDOC_ICONSYM_RETURN},
    {"TEXTDOC_ICONSYM_SPACE", TEXTDOC_ICONSYM_SPACE},
    {"TEXTDOC_ICONSYM_TAB", TEXTDOC_ICONSYM_TAB},
    {"TEXTDOC_ICONSYM_EOF", TEXTDOC_ICONSYM_EOF},
    {"TEXTDOC_FONT_FLAG_BLINK", TEXTDOC_FONT_FLAG_BLINK},
    {"TEXTDOC_STAT_NUM_CHARS", 0},
    {"TEXTDOC_STAT_NUM_WORDS", 1},
    {"TEXTDOC_STAT_NUM_LINES", 2},
    {"TEXTDOC_STAT_NUM_RETURNS", 3},
    {"TEXTDOC_STAT_NUM_SPACES", 4},
    {"TEXTDOC_STAT_NUM_ITEMS", 7},
    {"TEXTDOC_STAT_NUM_UNDOS", 8},
    {"TEXTDOC_STAT_MAX_WIDTH", 9},
    {"TEXTDOC_STAT_MAX_HEIGHT", 10},
    {"TEXTDOC_STAT_CUR_LINE", 11},
    {"TEXTDOC_STAT_WIDTH", 12},
    {"TEXTDOC_STAT_HEIGHT", 13},
    {"TEXTDOC_STAT_SIZE", 14},
    {"TEXTDOC_STAT_MINLINEVISIBLE", 15},
    {"TEXTDOC_STAT_MAXLINEVISIBLE", 16},
    {"TEXTDOC_STAT_NUMLINES_WIDTH", 17},
    {"TEXTDOC_ACTION_LEFT", TEXTDOC_ACTION_LEFT},
    {"TEXTDOC_ACTION_RIGHT", TEXTDOC_ACTION_RIGHT},
    {"TEXTDOC_ACTION_UP", TEXTDOC_ACTION_UP},
    {"TEXTDOC_ACTION_DOWN", TEXTDOC_ACTION_DOWN},
    {"TEXTDOC_ACTION_WORD_LEFT", TEXTDOC_ACTION_WORD_LEFT},
    {"TEXTDOC_ACTION_WORD_RIGHT", TEXTDOC_ACTION_WORD_RIGHT},
    {"TEXTDOC_ACTION_END_OF_LINE", TEXTDOC_ACTION_END_OF_LINE},
    {"TEXTDOC_ACTION_BEGIN_OF_LINE", TEXTDOC_ACTION_BEGIN_OF_LINE},
    {"TEXTDOC_ACTION_PAGE_UP", TEXTDOC_ACTION_PAGE_UP},
    {"TEXTDOC_ACTION_PAGE_DOWN", TEXTDOC_ACTION_PAGE_DOWN},
    {"TEXTDOC_ACTION_BEGIN", TEXTDOC_ACTION_BEGIN},
    {"TEXTDOC_ACTION_END", TEXTDOC_ACTION_END},
    {"TEXTDOC_ACTION_BACKSPACE", TEXTDOC_ACTION_BACKSPACE},
    {"TEXTDOC_ACTION_SCROLL_UP", TEXTDOC_ACTION_SCROLL_UP},
    {"TEXTDOC_ACTION_SCROLL_DOWN", TEXTDOC_ACTION_SCROLL_DOWN},
    {"TEXTDOC_ACTION_UNDO", TEXTDOC_ACTION_UNDO},
    {"TEXTDOC_ACTION_REDO", TEXTDOC_ACTION_REDO},
    {"TEXTDOC_ACTION_COPY", TEXTDOC_ACTION_COPY},
    {"TEXTDOC_ACTION_BEGIN_UNDO_GROUP", TEXTDOC_ACTION_BEGIN_UNDO_GROUP},
    {"TEXTDOC_ACTION_END_UNDO_GROUP", TEXTDOC_ACTION_END_UNDO_GROUP},
};

const native_args::NativeRow kTextDocNatives[] = {
    {"TextDoc_New", TextDoc_New, 0, 0, TYPE_POINTER},
    {"TextDoc_Create", TextDoc_Create, 1, 1, TYPE_POINTER},
    {"TextDoc_Load", TextDoc_Load, 2, 2, TYPE_POINTER},
    {"TextDoc_Delete", TextDoc_Delete, 1, 1, TYPE_VOID},
    {"TextDoc_AddVariable", TextDoc_AddVariable, 2, 2, TYPE_VOID},
    {"TextDoc_Draw", TextDoc_Draw, 3, 3, TYPE_VOID},
    {"TextDoc_SetSize", TextDoc_SetSize, 3, 3, TYPE_VOID},
    {"TextDoc_SetStyle", TextDoc_SetStyle, 8, 8, TYPE_VOID},
    {"TextDoc_SetStyleWithFont", TextDoc_SetStyleWithFont, 5, 5, TYPE_VOID},
    {"TextDoc_GetStyle", TextDoc_GetStyle, 2, 2, TYPE_LIST_VALUES},
    {"TextDoc_ConvertScreenToPos", TextDoc_ConvertScreenToPos, 3, 3, TYPE_UINT},
    {"TextDoc_GetStyleFromPos", TextDoc_GetStyleFromPos, 2, 2, TYPE_LIST_VALUES},
    {"TextDoc_ApplyStyleFromPos", TextDoc_ApplyStyleFromPos, 4, 4, TYPE_VOID},
    {"TextDoc_GetItemFromPos", TextDoc_GetItemFromPos, 2, 2, TYPE_LIST_VALUES},
    {"TextDoc_ConvertPosToScreen", TextDoc_ConvertPosToScreen, 2, 2, TYPE_LIST_VALUES},
    {"TextDoc_GetLinePos", TextDoc_GetLinePos, 2, 2, TYPE_INT},
    {"TextDoc_GetLineNumItems", TextDoc_GetLineNumItems, 2, 2, TYPE_INT},
    {"TextDoc_GetLineFromPos", TextDoc_GetLineFromPos, 2, 2, TYPE_INT},
    {"TextDoc_GetStat", TextDoc_GetStat, 2, 2, TYPE_FLOAT},
    {"TextDoc_SetProperty", TextDoc_SetProperty, 3, 3, TYPE_BOOL},
    {"TextDoc_GetProperty", TextDoc_GetProperty, 2, 2, TYPE_VALUE},
    {"TextDoc_SetHTMLText", TextDoc_SetHTMLText, 2, 2, TYPE_BOOL},
    {"TextDoc_SetText", TextDoc_SetText, 2, 3, TYPE_BOOL},
    {"TextDoc_GetText", TextDoc_GetText, 3, 4, TYPE_STRING},
    {"TextDoc_GetHTMLText", TextDoc_GetHTMLText, 3, 3, TYPE_STRING},
    {"TextDoc_InsertText", TextDoc_InsertText, 3, 3, TYPE_BOOL},
    {"TextDoc_InsertHTMLText", TextDoc_InsertHTMLText, 3, 3, TYPE_BOOL},
    {"TextDoc_DeleteText", TextDoc_DeleteText, 3, 3, TYPE_BOOL},
    {"TextDoc_FindText", TextDoc_FindText, 9, 9, TYPE_INT},
    {"TextDoc_DoAction", TextDoc_DoAction, 2, 2, TYPE_BOOL},
    {"TextDoc_SetLineIcon", TextDoc_SetLineIcon, 4, 4, TYPE_BOOL},
    {"TextDoc_SetIconSym", TextDoc_SetIconSym, 3, 3, TYPE_BOOL},
    {"TextDoc_AddEvent", TextDoc_AddEvent, 4, 4, TYPE_VOID},
    {"TextDoc_RemoveEvent", TextDoc_RemoveEvent, 3, 3, TYPE_VOID},
};

}  // namespace

}  // namespace textdoc_natives

void RegisterTextDocNatives(NativeLibrary* library) {
  using namespace textdoc_natives;
  native_args::RegisterRows(library, kTextDocNatives);
  native_args::RegisterConstants(library, kTextDocConstants);
}
