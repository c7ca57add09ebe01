// TextDoc's shared state: construction and clearing, the style table, the
// program-wide text variables, the undo stack and the item and line accessors.
#include "textdoc/text_doc.h"

#include <algorithm>

#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "render/texture/qen_texture.h"
#include "render/font/render_font.h"

namespace {

TextDocHost& DefaultHost() {
  static TextDocHost host;
  return host;
}

struct TextVariable {
  QEN_String name, value;
};

std::vector<TextVariable>& Variables() {
  static std::vector<TextVariable> table;
  return table;
}

}  // namespace

QEN_String TextDocUnitsToString(const std::u16string& units, int width) {
  bool narrow = true;
  for (char16_t c : units)
    if (c > 255) narrow = false;
  QEN_String out;
  const int n = static_cast<int>(units.size());
  if (n == 0) {
    if (width == 2) out.ToWide();
    return out;
  }
  if (width == 1 || (width == 0 && narrow)) {
    char* buffer = out.Allocate(n + 1);
    if (!buffer) return out;
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(units[static_cast<size_t>(i)] & 255);
    buffer[n] = 0;
  } else {
    char16_t* buffer = out.AllocateWide(n + 1);
    if (!buffer) return out;
    for (int i = 0; i < n; ++i) buffer[i] = units[static_cast<size_t>(i)];
    buffer[n] = 0;
  }
  return out;
}

QEN_String QEN_TextItem_Char::GetText() const {
  if (code < 256) return QEN_String(static_cast<char>(code));
  const char16_t wide[2] = {static_cast<char16_t>(code), 0};
  return QEN_String(wide);
}

// --- Undo stack

QEN_TextUndoCommand_Delete::~QEN_TextUndoCommand_Delete() {
  // Items held here are no longer in the document: their texture references
  // would otherwise never be given back.
  for (QEN_TextItem* item : removed) {
    if (document) document->ReleaseItemTexture(item);
    delete item;
  }
}

void QEN_TextUndoCommand_Group::Push(QEN_TextUndoCommand* command) {
  for (size_t i = static_cast<size_t>(position); i < commands.size(); ++i) delete commands[i];
  commands.resize(static_cast<size_t>(std::min<int32_t>(position, static_cast<int32_t>(commands.size()))));
  commands.push_back(command);
  position = static_cast<int32_t>(commands.size());
}

void QEN_TextUndoCommand_Group::Undo() {
  if (position < 1) return;
  --position;
  document->UndoCommand(commands[static_cast<size_t>(position)]);
}

void QEN_TextUndoCommand_Group::Redo() {
  if (position >= static_cast<int32_t>(commands.size())) return;
  ++position;
  document->RedoCommand(commands[static_cast<size_t>(position - 1)]);
}

void QEN_TextUndoCommand_Group::Clear() {
  for (QEN_TextUndoCommand* c : commands) delete c;
  commands.clear();
  position = 0;
}

// --- Construction

TextDoc::TextDoc(Render* r, TextDocHost* h) : render(r), host(h ? h : &DefaultHost()) {
  if (render) {
    viewWidth = static_cast<float>(render->Screen().virtualWidth);
    viewHeight = static_cast<float>(render->Screen().virtualHeight);
  }
  handle = HandleRegister(this, kTypeMask);
  Reset();
  SetDefaultStyles();
}

TextDoc::~TextDoc() {
  host->DeleteCursorTimer(this);
  Clear();
  ClearStyles();
  HandleUnregister(handle);
}

void TextDoc::ReleaseItemTexture(QEN_TextItem* item) {
  if (item->kind != TEXTDOC_ITEM_TYPE_IMAGE) return;
  auto* image = static_cast<QEN_TextItem_Image*>(item);
  if (image->texture && render) render->ReleaseResource(image->texture);
  image->texture = nullptr;
}

void TextDoc::Clear() {
  delete openGroup;
  openGroup = nullptr;
  undoRoot.Clear();
  for (QEN_TextItem* item : items) DeleteItem(item);
  items.clear();
}

void TextDoc::Reset() {
  Clear();
  cursorPos = cursorLine = 0;
  scrollX = scrollY = scrollNX = scrollNY = 0.0f;
  cursorX = cursorY = cursorHeight = 0.0f;
  items.push_back(new QEN_TextItem_EOF());
}

void TextDoc::DeleteItem(QEN_TextItem* item) {
  if (!item) return;
  ReleaseItemTexture(item);
  if (hoveredLink == item) hoveredLink = nullptr;
  delete item;
}

// --- Styles

TextDocStyle* TextDoc::GetStyleById(int id) const {
  for (TextDocStyle* s : styles)
    if (s->id == id) return s;
  return nullptr;
}

void TextDoc::SetStyle(int id, const QEN_String& fontName, float width, float height, int flags, uint32_t colorFG,
                       uint32_t colorBG) {
  TextDocStyle* s = GetStyleById(id);
  if (!s) {
    NewStyle(id, fontName, width, height, flags, colorFG, colorBG);
    return;
  }
  if (!fontName.IsEmpty() && height != 0.0f) {
    if (s->font) host->DeleteFont(s->font);
    s->font = nullptr;
    s->fontName = fontName;
    s->font = host->NewFont(fontName, width, height, flags);
    if (!s->font) Log("TextDoc::SetStyle -> Font <%s> can't be loaded", fontName.CStr());
  } else if (fontName.IsEmpty()) {
    if (s->font) host->DeleteFont(s->font);
    s->font = nullptr;
  }
  if (s->font) {
    s->fontWidth = s->font->width;
    s->fontHeight = s->font->height;
  } else {
    s->fontWidth = width;
    s->fontHeight = height;
  }
  s->fontFlags = flags;
  s->colorFG = colorFG;
  s->colorBG = colorBG;
  Relayout();
}

void TextDoc::SetStyleWithFont(int id, QEN_Font* font, uint32_t colorFG, uint32_t colorBG) {
  TextDocStyle* s = GetStyleById(id);
  if (!s) {
    NewStyleWithFont(id, font, colorFG, colorBG);
    return;
  }
  if (font) {
    font->refCount++;  // taken before the old one goes, so the same font survives
    if (s->font) host->DeleteFont(s->font);
    s->font = font;
    s->fontName = font->name;
    s->fontWidth = font->width;
    s->fontHeight = font->height;
    s->fontFlags = font->loadFlags;
  }
  s->colorFG = colorFG;
  s->colorBG = colorBG;
  Relayout();
}

TextDocStyle* TextDoc::NewStyle(int id, const QEN_String& fontName, float width, float height, int flags,
                                uint32_t colorFG, uint32_t colorBG) {
  TextDocStyle* s = GetStyleById(id);
  if (!s) {
    s = new TextDocStyle();
    s->id = id;
    styles.push_back(s);
  }
  SetStyle(id, fontName, width, height, flags, colorFG, colorBG);
  return s;
}

TextDocStyle* TextDoc::NewStyleWithFont(int id, QEN_Font* font, uint32_t colorFG, uint32_t colorBG) {
  TextDocStyle* s = GetStyleById(id);
  if (!s) {
    s = new TextDocStyle();
    s->id = id;
    styles.push_back(s);
  }
  SetStyleWithFont(id, font, colorFG, colorBG);
  return s;
}

TextDocStyle* TextDoc::FindStyle(const QEN_String& fontName, float width, float height, int flags,
                                 uint32_t colorFG, uint32_t colorBG) const {
  for (TextDocStyle* s : styles) {
    if (s->fontName.CompareNoCase(fontName) == 0 && s->fontWidth == width && s->fontHeight == height &&
        s->fontFlags == flags && s->colorFG == colorFG && s->colorBG == colorBG)
      return s;
  }
  return nullptr;
}

void TextDoc::GetStyle(int id, TextDocStyle& out) const {
  const TextDocStyle* s = GetStyleById(id);
  if (!s) return;
  out.colorFG = s->colorFG;
  out.colorBG = s->colorBG;
  out.fontName = s->fontName;
  out.fontWidth = s->fontWidth;
  out.fontHeight = s->fontHeight;
  out.fontFlags = s->fontFlags;
  out.font = s->font;
}

// Items, lines and undo records point at style records: once the records are
// freed those pointers mean style 0.
void TextDoc::ForgetStyles() {
  for (QEN_TextItem* item : items) item->style = nullptr;
  std::vector<QEN_TextUndoCommand*> pending(undoRoot.commands.begin(), undoRoot.commands.end());
  if (openGroup) pending.push_back(openGroup);
  while (!pending.empty()) {
    QEN_TextUndoCommand* c = pending.back();
    pending.pop_back();
    if (c->kind == 1) {
      for (QEN_TextItem* item : static_cast<QEN_TextUndoCommand_Delete*>(c)->removed) item->style = nullptr;
    } else if (c->kind == 2) {
      for (QEN_TextUndoCommand* inner : static_cast<QEN_TextUndoCommand_Group*>(c)->commands) pending.push_back(inner);
    }
  }
  std::fill(lineStyles.begin(), lineStyles.end(), nullptr);
  currentStyle = nullptr;
  lineNumberStyle = nullptr;
}

void TextDoc::ClearStyles() {
  ForgetStyles();
  for (TextDocStyle* s : styles) {
    if (s->font) host->DeleteFont(s->font);
    delete s;
  }
  styles.clear();
}

void TextDoc::SetDefaultStyles() {
  ClearStyles();
  NewStyle(0, QEN_String("Arial"), 0, 12, 0, 0xFF000000u, 0xFFFFFFFFu);
  nextStyleId = 1;
  currentStyle = GetStyleById(0);
}

// --- Text variables

void TextDoc::AddVariable(const QEN_String& name, const QEN_String& value) { Variables().push_back({name, value}); }

QEN_String TextDoc::GetVariable(const QEN_String& name) {
  for (const TextVariable& v : Variables())
    if (v.name.CompareNoCase(name) == 0) return v.value;
  return QEN_String();
}

void TextDoc::FreeVariables() { Variables().clear(); }

// --- Undo and redo of one command

void TextDoc::UndoCommand(QEN_TextUndoCommand* command) {
  char argument[96];
  switch (command->kind) {
    case 0: {
      auto* c = static_cast<QEN_TextUndoCommand_Insert*>(command);
      recordUndo = 0;
      DeleteText(c->position, static_cast<unsigned>(c->count));
      recordUndo = 1;
      MoveCursor(c->position);
      snprintf(argument, sizeof argument, "@I0|@I%d|@I%u", c->position, static_cast<unsigned>(c->count));
      Fire(TEXTDOC_EVENT_UNDO, argument);
      break;
    }
    case 1: {
      auto* c = static_cast<QEN_TextUndoCommand_Delete*>(command);
      const int n = static_cast<int>(c->removed.size());
      const int first = std::clamp(c->first, 0, GetItemCount());
      items.insert(items.begin() + first, c->removed.begin(), c->removed.end());
      c->removed.clear();  // the document owns them again
      MoveCursor(first + n);
      Relayout();
      snprintf(argument, sizeof argument, "@I1|@I%d|@I%u", c->first, static_cast<unsigned>(n));
      Fire(TEXTDOC_EVENT_UNDO, argument);
      break;
    }
    case 2: {
      auto* g = static_cast<QEN_TextUndoCommand_Group*>(command);
      while (g->position > 0) {
        --g->position;
        UndoCommand(g->commands[static_cast<size_t>(g->position)]);
      }
      break;
    }
    default:
      break;
  }
}

void TextDoc::RedoCommand(QEN_TextUndoCommand* command) {
  char argument[96];
  switch (command->kind) {
    case 0: {
      auto* c = static_cast<QEN_TextUndoCommand_Insert*>(command);
      recordUndo = 0;
      InsertText(c->text, c->position, c->escapes, c->tags);
      recordUndo = 1;
      MoveCursor(c->position + c->text.GetLength());
      snprintf(argument, sizeof argument, "@I0|@I%d|@I%u", c->position, static_cast<unsigned>(c->count));
      Fire(TEXTDOC_EVENT_REDO, argument);
      break;
    }
    case 1: {
      auto* c = static_cast<QEN_TextUndoCommand_Delete*>(command);
      const int count = GetItemCount();
      const int first = c->first;
      int last = c->last;
      if (last >= count - 1) last = count - 2;
      c->removed.clear();
      if (count > 1 && first >= 0 && last >= first) {
        RemoveItems(first, last, &c->removed);
        c->last = last;
      }
      Relayout();
      MoveCursor(first);
      snprintf(argument, sizeof argument, "@I1|@I%d|@I%u", first, static_cast<unsigned>(c->removed.size()));
      Fire(TEXTDOC_EVENT_REDO, argument);
      break;
    }
    case 2: {
      auto* g = static_cast<QEN_TextUndoCommand_Group*>(command);
      while (g->position < static_cast<int32_t>(g->commands.size())) {
        RedoCommand(g->commands[static_cast<size_t>(g->position)]);
        ++g->position;
      }
      break;
    }
    default:
      break;
  }
}

// --- Items and lines

void TextDoc::InsertItem(QEN_TextItem* item) {
  const int at = std::clamp(insertIndex, 0, GetItemCount());
  items.insert(items.begin() + at, item);
  insertIndex = at + 1;
}

// Takes items first..last out of the list; into keep when given, else deleted.
void TextDoc::RemoveItems(int first, int last, std::vector<QEN_TextItem*>* keep) {
  first = std::max(first, 0);
  last = std::min(last, GetItemCount() - 1);
  if (last < first) return;
  for (int i = first; i <= last; ++i) {
    if (keep)
      keep->push_back(items[static_cast<size_t>(i)]);
    else
      DeleteItem(items[static_cast<size_t>(i)]);
  }
  items.erase(items.begin() + first, items.begin() + last + 1);
}

QEN_TextItem* TextDoc::GetItem(int index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return items[static_cast<size_t>(index)];
}

int TextDoc::GetLineStart(int line) const {
  if (line < 0 || line >= GetLineCount()) return GetItemCount();
  return lineStarts[static_cast<size_t>(line)];
}

float TextDoc::GetLineHeight(int line) const {
  if (line < 0 || line >= static_cast<int>(lineHeights.size())) return 0.0f;
  return lineHeights[static_cast<size_t>(line)];
}

bool TextDoc::SetLineIcon(int line, int, QEN_Texture* icon) {
  if (line < 0) lineIcons.clear();
  lineIcons.erase(line);
  if (icon) lineIcons[line] = icon;
  return true;
}

QEN_Texture* TextDoc::GetLineIcon(int line) const {
  auto it = lineIcons.find(line);
  return it == lineIcons.end() ? nullptr : it->second;
}

bool TextDoc::SetIconSym(int symbol, QEN_Texture* icon) {
  if (symbol < 0 || symbol > 3) return false;
  specialCharIcons[symbol] = icon;
  return true;
}

float TextDoc::GutterCharWidth() const {
  if (!lineNumberStyle) return 0.0f;
  if (lineNumberStyle->font) return lineNumberStyle->font->width * lineNumberStyle->font->cellScale;
  return lineNumberStyle->fontWidth;
}

float TextDoc::GetLineNumberWidth() const {
  if (!lineNumbersVisible || !lineNumberStyle) return 0.0f;
  return scale * 20.0f + GutterCharWidth() * 5.0f * scale;
}

void TextDoc::NotifyVisualUpdate() {
  const int frame = render ? render->GetFrameCount() : 0;
  if (frame == lastUpdateFrame) return;
  FireWithHandle(TEXTDOC_EVENT_VISUAL_UPDATE);
  lastUpdateFrame = frame;
}

void TextDoc::OnCursorTimer() {
  cursorBlinkOn = !cursorBlinkOn;
  NotifyVisualUpdate();
}

void TextDoc::Fire(int event, const char* argument) {
  if (eventsEnabled) host->FireEvent(this, event, argument);
}

void TextDoc::FireWithHandle(int event) {
  char argument[32];
  snprintf(argument, sizeof argument, "@I%u", handle);
  Fire(event, argument);
}
