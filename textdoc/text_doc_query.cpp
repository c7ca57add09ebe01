// TextDoc's script-facing surface apart from editing: numbered properties,
// statistics, plain text, search and replace, line queries and styles by position.
#include <algorithm>
#include <string>

#include "render/render.h"
#include "textdoc/text_doc.h"
#include "script/runtime/qen_script_value.h"

namespace {

uint16_t LowerAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + 32) : c; }

uint16_t UnitAt(const QEN_String& text, int i) {
  return text.IsWide() ? static_cast<uint16_t>(text.WCStr()[i]) : static_cast<uint8_t>(text.CStr()[i]);
}

}  // namespace

bool TextDoc::SetProperty(unsigned property, const QEN_ScriptValue& v) {
  switch (property) {
    case TEXTDOC_CURSOR_POS: return MoveCursor(static_cast<int>(v.GetUInt()));
    case TEXTDOC_CURSOR_LINE: MoveCursorToLine(v.GetInt(), 0); return true;
    case TEXTDOC_CURSOR_COL: MoveCursor(GetLineStart(cursorLine) + v.GetInt()); return true;
    case TEXTDOC_CURSOR_SIZE: cursorSize = v.GetUInt(); return true;
    case TEXTDOC_CURSOR_BLINK:
      cursorBlinkTime = static_cast<int32_t>(v.GetUInt());
      host->SetCursorTimerPeriod(this, cursorBlinkTime);
      return true;
    case TEXTDOC_CURSOR_COLOR: cursorColor = v.GetUInt(); return true;
    case TEXTDOC_CURSOR_VISIBLE:
      cursorVisible = v.GetBool() ? 1 : 0;
      if (cursorVisible)
        host->StartCursorTimer(this, cursorBlinkTime);
      else
        host->StopCursorTimer(this);
      return true;
    case TEXTDOC_SCROLL_NX: SetScrollNX(v.GetFloat()); return true;
    case TEXTDOC_SCROLL_NY: SetScrollNY(v.GetFloat()); return true;
    case TEXTDOC_SELECTION_BEGIN: selectionBegin = static_cast<int32_t>(v.GetUInt()); return true;
    case TEXTDOC_SELECTION_END: selectionEnd = static_cast<int32_t>(v.GetUInt()); return true;
    case TEXTDOC_SELECTION_COLOR_FG: selectionTextColor = v.GetUInt(); return true;
    case TEXTDOC_SELECTION_COLOR_BG: selectionColor = v.GetUInt(); return true;
    case TEXTDOC_ALPHA: alpha = static_cast<float>(v.GetUInt() & 255u) / 255.0f; return true;
    case TEXTDOC_SPACE_WIDTH: spaceWidth = v.GetFloat(); return true;
    case TEXTDOC_TAB_WIDTH: tabWidth = v.GetUInt(); return true;
    case TEXTDOC_CURSOR_LINE_COLOR: cursorLineColor = v.GetUInt(); return true;
    case TEXTDOC_CURSOR_LINE_TEXT_COLOR: cursorLineTextColor = v.GetUInt(); return true;
    case TEXTDOC_MULTILINE: SetMultiline(v.GetBool()); return true;
    case TEXTDOC_WORDWRAP: SetWordWrap(v.GetUInt()); return true;
    case TEXTDOC_MAXLEN: SetMaxLen(v.GetInt()); return true;
    case TEXTDOC_SCALE_FACTOR: {
      const float s = v.GetFloat();
      if (s == scale) return true;
      scale = s;
      Relayout();
      lastVisibleLine = -1;
      MoveCursor(cursorPos);
      SetScrollNX(scrollNX);
      SetScrollNY(scrollNY);
      return true;
    }
    case TEXTDOC_PASSWORD_MODE: passwordMode = v.GetBool() ? 1 : 0; return true;
    case TEXTDOC_ALIGN: align = v.GetUInt(); return true;
    case TEXTDOC_NUM_LINES_VISIBLE: lineNumbersVisible = v.GetBool() ? 1 : 0; return true;
    case TEXTDOC_NUM_LINES_STYLE: lineNumberStyle = GetStyleById(v.GetInt()); return true;
    case TEXTDOC_SCROLL_DELTA: scrollStep = v.GetFloat() * 0.5f; return true;
    case TEXTDOC_SHOW_SPECIAL_CHARS: showSpecialChars = v.GetBool() ? 1 : 0; return true;
    case TEXTDOC_BLINK_TIME: textBlinkPeriod = v.GetInt(); return true;
    default: return false;  // read-only or unknown
  }
}

bool TextDoc::GetProperty(unsigned property, QEN_ScriptValue& out) {
  switch (property) {
    case TEXTDOC_CURSOR_POS: out.SetInt(cursorPos); break;
    case TEXTDOC_CURSOR_LINE: out.SetInt(cursorLine); break;
    case TEXTDOC_CURSOR_COL: out.SetInt(GetCursorColumn(cursorPos)); break;
    case TEXTDOC_CURSOR_SIZE: out.SetUInt(cursorSize); break;
    case TEXTDOC_CURSOR_BLINK: out.SetUInt(static_cast<uint32_t>(cursorBlinkTime)); break;
    case TEXTDOC_CURSOR_COLOR: out.SetUInt(cursorColor); break;
    case TEXTDOC_CURSOR_VISIBLE: out.SetUInt(cursorVisible); break;
    case TEXTDOC_CURSOR_XF: out.SetFloat(cursorX); break;
    case TEXTDOC_CURSOR_YF: out.SetFloat(cursorY); break;
    case TEXTDOC_CURSOR_HF: out.SetFloat(cursorHeight); break;
    case TEXTDOC_SCROLL_X: out.SetFloat(scrollX); break;
    case TEXTDOC_SCROLL_Y: out.SetFloat(scrollY); break;
    case TEXTDOC_SCROLL_NX: out.SetFloat(scrollNX); break;
    case TEXTDOC_SCROLL_NY: out.SetFloat(scrollNY); break;
    case TEXTDOC_SELECTION_BEGIN: out.SetInt(selectionBegin); break;
    case TEXTDOC_SELECTION_END: out.SetInt(selectionEnd); break;
    case TEXTDOC_SELECTION_COLOR_FG: out.SetUInt(selectionTextColor); break;
    case TEXTDOC_SELECTION_COLOR_BG: out.SetUInt(selectionColor); break;
    case TEXTDOC_ALPHA: out.SetInt(static_cast<int32_t>(alpha * 255.0f) & 255); break;
    case TEXTDOC_SPACE_WIDTH: out.SetFloat(spaceWidth); break;
    case TEXTDOC_TAB_WIDTH: out.SetUInt(tabWidth); break;
    case TEXTDOC_CURSOR_LINE_COLOR: out.SetUInt(cursorLineColor); break;
    case TEXTDOC_CURSOR_LINE_TEXT_COLOR: out.SetUInt(cursorLineTextColor); break;
    case TEXTDOC_MULTILINE: out.SetBool(multiline); break;
    case TEXTDOC_WORDWRAP: out.SetUInt(wordWrap); break;
    case TEXTDOC_MAXLEN: out.SetInt(maxLength); break;
    case TEXTDOC_SCALE_FACTOR: out.SetFloat(scale); break;
    case TEXTDOC_PASSWORD_MODE: out.SetBool(passwordMode); break;
    case TEXTDOC_ALIGN: out.SetUInt(align); break;
    case TEXTDOC_NUM_LINES_VISIBLE: out.SetBool(lineNumbersVisible); break;
    case TEXTDOC_NUM_LINES_STYLE: out.SetInt(lineNumberStyle ? lineNumberStyle->id : -1); break;
    case TEXTDOC_CURSOR_LINE_POS: out.SetInt(GetLineStart(cursorLine)); break;
    case TEXTDOC_SCROLL_DELTA: out.SetFloat(scrollStep * 2.0f); break;
    case TEXTDOC_SHOW_SPECIAL_CHARS: out.SetBool(showSpecialChars); break;
    case TEXTDOC_BLINK_TIME: out.SetInt(textBlinkPeriod); break;
    default: return false;
  }
  return true;
}

float TextDoc::GetStat(unsigned stat) const {
  auto countKind = [&](uint8_t kind) {
    return static_cast<float>(std::count_if(items.begin(), items.end(), [&](const QEN_TextItem* i) { return i->kind == kind; }));
  };
  switch (stat) {
    case TEXTDOC_STAT_NUM_CHARS:
      return static_cast<float>(std::count_if(items.begin(), items.end(), [](const QEN_TextItem* i) { return i->IsCharacter(); }));
    case TEXTDOC_STAT_NUM_WORDS: return static_cast<float>(CountWords());
    case TEXTDOC_STAT_NUM_LINES: return static_cast<float>(GetLineCount());
    case TEXTDOC_STAT_NUM_RETURNS: return countKind(TEXTDOC_ITEM_TYPE_RETURN);
    case TEXTDOC_STAT_NUM_SPACES: return countKind(TEXTDOC_ITEM_TYPE_SPACE);
    case TEXTDOC_STAT_NUM_TABS_: return countKind(TEXTDOC_ITEM_TYPE_TAB);
    case TEXTDOC_STAT_NUM_IMAGES_: return countKind(TEXTDOC_ITEM_TYPE_IMAGE);
    case TEXTDOC_STAT_NUM_ITEMS:
    case TEXTDOC_STAT_SIZE: return static_cast<float>(GetItemCount());
    case TEXTDOC_STAT_NUM_UNDOS: return static_cast<float>(undoRoot.commands.size());
    case TEXTDOC_STAT_MAX_WIDTH: return contentWidth;
    case TEXTDOC_STAT_MAX_HEIGHT: return contentHeight;
    case TEXTDOC_STAT_CUR_LINE: return static_cast<float>(cursorLine);
    case TEXTDOC_STAT_WIDTH: return viewWidth;
    case TEXTDOC_STAT_HEIGHT: return viewHeight;
    case TEXTDOC_STAT_MINLINEVISIBLE: return static_cast<float>(firstVisibleLine);
    case TEXTDOC_STAT_MAXLINEVISIBLE: return static_cast<float>(lastVisibleLine);
    case TEXTDOC_STAT_NUMLINES_WIDTH: return GetLineNumberWidth();
    default: return 0.0f;
  }
}

// Every word ends where a word character is followed by anything else
// (space, line break, tab, image, end item).
int TextDoc::CountWords() const {
  int count = 0;
  bool inWord = false;
  for (const QEN_TextItem* item : items) {
    const bool word = item->IsWordChar();
    if (inWord && !word) ++count;
    inWord = word;
  }
  return count + (inWord ? 1 : 0);
}

bool TextDoc::GetText(QEN_String& out, int position, int count, int) const {
  const int total = GetItemCount();
  if (position < 0 || position >= total) return false;
  if (count < 0 || count > total) count = total;
  std::u16string text;
  for (int i = position; i < total && count > 0; ++i) {
    const QEN_TextItem* item = items[static_cast<size_t>(i)];
    if (item->IsCharacter() || item->IsTextual()) {
      text.push_back(static_cast<char16_t>(item->GetCharCode()));
      --count;
    }
  }
  // The result keeps the width of the string it replaces.
  QEN_String result = TextDocUnitsToString(text, out.IsWide() ? 2 : 1);
  out = result;
  return true;
}

int TextDoc::FindText(const QEN_String& text, int start, int end, bool matchCase, bool wholeWord, bool, int mode,
                      const QEN_String& replacement) {
  const int len = text.GetLength();
  if (len == 0) return -1;
  if (start < 0) start = 0;
  if (end < 0) end = GetItemCount() - 1;
  QEN_TextUndoCommand_Group* group = nullptr;
  if (recordUndo && mode != 0) {
    group = new QEN_TextUndoCommand_Group(this);
    undoRoot.Push(group);
  }
  const bool backward = end < start;
  int lo = std::min(start, end), hi = std::max(start, end);
  const int replLen = replacement.GetLength();

  auto itemMatches = [&](int at, int k) {
    const QEN_TextItem* item = items[static_cast<size_t>(at)];
    if (!item->IsCharacter() || (wholeWord && !item->IsWordChar())) return false;
    const uint16_t code = item->GetCharCode();
    const uint16_t want = static_cast<uint8_t>(UnitAt(text, k));
    if (matchCase) return code == want;
    return LowerAscii(code & 255) == LowerAscii(want);
  };
  auto replaceAt = [&](int found) {
    std::vector<QEN_TextItem*> removed;
    const bool record = mode == 2 && group;
    RemoveItems(found, found + len - 1, record ? &removed : nullptr);
    if (record) {
      auto* insert = new QEN_TextUndoCommand_Insert(this);
      insert->text = replacement;
      insert->position = found + len;
      insert->count = replLen;
      group->Push(insert);
      auto* del = new QEN_TextUndoCommand_Delete(this);
      del->first = found;
      del->last = found + len - 1;
      del->removed = std::move(removed);
      group->Push(del);
    }
    for (int k = 0; k < replLen; ++k) {
      insertIndex = found + k;
      InsertItem(new QEN_TextItem_Char(static_cast<uint8_t>(UnitAt(replacement, k) & 255)));
    }
  };

  // Every start is tried, so a partial match never hides a real one.
  int found = -1, matches = 0;
  for (int s = lo; s + len - 1 <= hi && s + len - 1 < GetItemCount();) {
    bool ok = !(wholeWord && s > lo && items[static_cast<size_t>(s - 1)]->IsWordChar());
    for (int k = 0; ok && k < len; ++k) ok = itemMatches(s + k, k);
    const int e = s + len - 1;
    if (ok && wholeWord && e < hi && e + 1 < GetItemCount() && items[static_cast<size_t>(e + 1)]->IsWordChar())
      ok = false;
    if (!ok) {
      ++s;
      continue;
    }
    ++matches;
    found = s;
    if (mode == 2) {
      replaceAt(found);
      hi += replLen - len;
      s = found + replLen;  // right after the replacement: adjacent matches are kept
      continue;
    }
    if (!backward) break;
    ++s;
  }
  if (mode == 1 && found >= 0) replaceAt(found);
  if (mode != 0 && matches > 0) Relayout();
  return mode == 2 ? matches : found;
}

int TextDoc::GetLineFromPos(int position) const {
  if (lineStarts.empty()) return -1;
  if (position < 0) return -1;
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), position);
  return static_cast<int>(it - lineStarts.begin()) - 1;
}

int TextDoc::GetLineNumItems(int line) const {
  const int s = GetLineStart(line);
  int n = 0;
  for (int i = s; i < GetItemCount() && items[static_cast<size_t>(i)]->kind != TEXTDOC_ITEM_TYPE_RETURN; ++i) ++n;
  return n;
}

int TextDoc::GetCursorColumn(int position) const {
  position = std::min(position, GetItemCount());
  int from = 0;
  for (int i = position - 1; i >= 0; --i)
    if (items[static_cast<size_t>(i)]->kind == TEXTDOC_ITEM_TYPE_RETURN) {
      from = i + 1;
      break;
    }
  const int stop = tabWidth ? static_cast<int>(tabWidth) : 1;
  int column = 0;
  for (int i = from; i < position; ++i) {
    if (items[static_cast<size_t>(i)]->kind == TEXTDOC_ITEM_TYPE_TAB)
      column = (column / stop + 1) * stop;
    else
      ++column;
  }
  return column;
}

namespace {

// Cursor, scroll and visible range, kept across a query that moves the cursor.
struct ViewState {
  explicit ViewState(TextDoc& d)
      : doc(d), pos(d.cursorPos), line(d.cursorLine), first(d.firstVisibleLine), last(d.lastVisibleLine),
        sx(d.scrollX), sy(d.scrollY), nx(d.scrollNX), ny(d.scrollNY), events(d.eventsEnabled) {
    d.eventsEnabled = 0;
  }
  ~ViewState() {
    doc.cursorPos = pos, doc.cursorLine = line, doc.firstVisibleLine = first, doc.lastVisibleLine = last;
    doc.scrollX = sx, doc.scrollY = sy, doc.scrollNX = nx, doc.scrollNY = ny;
    doc.eventsEnabled = events;
  }
  TextDoc& doc;
  int pos, line, first, last;
  float sx, sy, nx, ny;
  uint8_t events;
};

}  // namespace

TextDocStyle* TextDoc::GetStyleFromPos(int position) {
  ViewState keep(*this);
  if (position >= 0) MoveCursor(position);
  TextDocStyle* result = cursorLine >= 0 && cursorLine < static_cast<int>(lineStyles.size())
                             ? lineStyles[static_cast<size_t>(cursorLine)]
                             : nullptr;
  if (position >= 0 && position < GetItemCount()) {
    const QEN_TextItem* first = GetItem(GetLineStart(cursorLine));
    result = first ? first->style : nullptr;
  }
  return result;
}

void TextDoc::ApplyStyleFromPos(int position, int count, int styleId) {
  TextDocStyle* style = GetStyleById(styleId);
  if (!style) return;
  ViewState keep(*this);
  if (position < 0) position = cursorPos;
  if (count < 0) count = GetItemCount();
  for (int i = position; i < GetItemCount() && i < position + count; ++i) items[static_cast<size_t>(i)]->style = style;
}
