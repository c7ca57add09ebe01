// TextDoc editing: insertion and deletion with undo records, cursor moves that
// keep the cursor in view, scrolling by fractions, the clipboard and undo groups.
#include <algorithm>

#include "foundation/core/engine_time.h"
#include "textdoc/text_doc.h"

bool TextDoc::InsertText(const QEN_String& text, int position, bool escapes, bool tags) {
  if (text.IsEmpty()) return true;
  const int first = firstVisibleLine, last = lastVisibleLine;
  if (position < 0) position = cursorPos;
  position = std::clamp(position, 0, GetItemCount());
  const int before = GetItemCount();
  const bool ok = ParseString(text, position, escapes, tags);
  const int added = GetItemCount() - before;
  if (ok && recordUndo) {
    QEN_TextUndoCommand_Group* target = GetUndoTarget();
    QEN_TextUndoCommand_Insert* merge = nullptr;
    if (!target->commands.empty() && target->commands.back()->kind == 0) {
      auto* c = static_cast<QEN_TextUndoCommand_Insert*>(target->commands.back());
      // Typing merges: the previous insert ended in a character right before here.
      const QEN_TextItem* lastItem = GetItem(c->position + c->count - 1);
      if (lastItem && lastItem->IsChar() && position == c->position + c->count && c->tags == tags &&
          c->escapes == escapes && target->position == static_cast<int32_t>(target->commands.size()))
        merge = c;
    }
    if (merge) {
      merge->text += text;
      merge->count += added;
    } else {
      auto* c = new QEN_TextUndoCommand_Insert(this);
      c->text = text;
      c->tags = tags;
      c->escapes = escapes;
      c->position = position;
      c->count = added;
      target->Push(c);
    }
  }
  firstVisibleLine = first;
  lastVisibleLine = last;
  if (ok) MoveCursor(std::min(position, GetItemCount() - 1));
  return ok;
}

bool TextDoc::DeleteText(int position, unsigned count) {
  const int total = GetItemCount();
  if (total <= 1 || count == 0) return false;
  const int first = firstVisibleLine, lastVisible = lastVisibleLine;
  if (position < 0) position = cursorPos;
  int64_t last = static_cast<int64_t>(position) + count - 1;
  if (last >= total - 1) last = total - 2;  // the end item stays
  if (last >= position) {
    if (recordUndo) {
      auto* c = new QEN_TextUndoCommand_Delete(this);
      c->first = position;
      c->last = static_cast<int32_t>(last);
      RemoveItems(position, static_cast<int>(last), &c->removed);
      GetUndoTarget()->Push(c);
    } else {
      RemoveItems(position, static_cast<int>(last), nullptr);
    }
  }
  Relayout();
  firstVisibleLine = first;
  lastVisibleLine = lastVisible;
  MoveCursor(position);
  return true;
}

bool TextDoc::MoveCursor(int position) {
  NotifyVisualUpdate();
  const int total = GetItemCount();
  if (total == 0) {
    cursorPos = 0;
    return false;
  }
  if (position < 0 || position >= total) position = total - 1;
  cursorPos = position;
  cursorLine = std::max(GetLineFromPos(position), 0);
  const int lines = GetLineCount();

  if (multiline && lines > 0) {
    const int oldFirst = firstVisibleLine;
    if (cursorLine < firstVisibleLine) {
      firstVisibleLine = cursorLine;
      float sum = 0.0f;
      lastVisibleLine = lines - 1;
      for (int l = cursorLine; l < lines; ++l) {
        sum += GetLineHeight(l);
        if (sum >= viewHeight) {
          lastVisibleLine = std::max(l - 1, cursorLine);
          break;
        }
      }
    } else if (cursorLine >= lastVisibleLine) {
      lastVisibleLine = cursorLine;
      float sum = 0.0f;
      firstVisibleLine = 0;
      for (int l = cursorLine; l >= 0; --l) {
        sum += GetLineHeight(l);
        if (viewHeight - sum < 0.0f) {
          firstVisibleLine = std::min(l + 1, cursorLine);
          break;
        }
      }
    }
    if (firstVisibleLine != oldFirst) {
      float above = 0.0f;
      for (int l = 0; l < firstVisibleLine; ++l) above += GetLineHeight(l);
      const float range = contentHeight - viewHeight;
      scrollNY = range > 0.0f ? above / range : 0.0f;
      FireWithHandle(TEXTDOC_EVENT_SCROLLV);
    }
  }

  const float oldScrollX = scrollX;
  float p = scrollX + static_cast<float>(cursorSize);
  for (int i = GetLineStart(cursorLine); i < cursorPos && i < total; ++i) p += items[static_cast<size_t>(i)]->width;
  const float a = GetTextAreaWidth();
  const float lineWidth =
      cursorLine < static_cast<int>(lineWidths.size()) ? lineWidths[static_cast<size_t>(cursorLine)] : 0.0f;
  if (p >= a) {
    scrollX = std::max(scrollX - (p - a), -lineWidth);
  } else if (backspacing && scrollX != 0.0f) {
    scrollX = std::min(scrollX + items[static_cast<size_t>(cursorPos)]->width, 0.0f);
  } else if (p <= 0.0f) {
    scrollX = std::min(scrollX - p + static_cast<float>(cursorSize), 0.0f);
  }
  if (scrollX != oldScrollX) {
    const float range = contentWidth - a;
    scrollNX = range != 0.0f ? -(scrollX / range) : 0.0f;
    FireWithHandle(TEXTDOC_EVENT_SCROLLH);
  }
  cursorBlinkOn = 1;
  cursorMoveTime = static_cast<int32_t>(GetEngineTicks());
  return true;
}

bool TextDoc::MoveCursorToLine(int line, int column) {
  const int lines = GetLineCount();
  if (line < 0) line = 0;
  if (line >= lines) line = lines - 1;
  const int s = GetLineStart(line);
  const int e = line + 1 < lines ? GetLineStart(line + 1) : GetItemCount();
  if (column >= 0 && s + column < e) {
    MoveCursor(s + column);
    return true;
  }
  MoveCursor(e < 1 ? 0 : e - 1);
  return false;
}

void TextDoc::SetScrollNX(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  scrollNX = f;
  scrollX = -(contentWidth - GetTextAreaWidth()) * f;
}

void TextDoc::SetScrollNY(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  scrollNY = f;
  const float d = (contentHeight - viewHeight) * f;
  const int lines = GetLineCount();
  float sum = 0.0f;
  int l = 0;
  while (l < lines && sum < d) sum += GetLineHeight(l++);
  firstVisibleLine = l;
  while (l < lines && sum < d + viewHeight) sum += GetLineHeight(l++);
  lastVisibleLine = l;
}

void TextDoc::Copy() {
  const int from = std::min(selectionBegin, selectionEnd);
  const int n = std::abs(selectionEnd - selectionBegin) + 1;
  clipboard.Clear();
  GetText(clipboard, from, n);
}

void TextDoc::Paste() { InsertText(clipboard, cursorPos, false, false); }

void TextDoc::SetMultiline(bool on) {
  multiline = on ? 1 : 0;
  Relayout();
}

void TextDoc::SetWordWrap(uint32_t wrap) {
  wordWrap = wrap;
  Relayout();
}

void TextDoc::SetMaxLen(int max) {
  // The end item stays: every editing operation relies on it being last.
  const int total = GetItemCount();
  if (max >= 0 && max < total) {
    const int keep = std::max(max - 1, 0);
    if (keep < total - 1) RemoveItems(keep, total - 2, nullptr);
    cursorPos = std::min(cursorPos, GetItemCount() - 1);
  }
  maxLength = max;
  Relayout();
}

namespace {

bool IsWordAt(const TextDoc& d, int i) {
  const QEN_TextItem* item = d.GetItem(i);
  return item && item->IsWordChar();
}

}  // namespace

bool TextDoc::DoAction(int action) {
  if (action < 0 || action > 20) return false;
  const int lines = GetLineCount();
  auto keepColumn = [&] {
    if (!stickyColumnSet) {
      stickyColumn = cursorPos - GetLineStart(cursorLine);
      stickyColumnSet = 1;
    }
  };
  const int page = lastVisibleLine - firstVisibleLine + 1;
  switch (action) {
    case TEXTDOC_ACTION_LEFT:
      stickyColumnSet = 0;
      if (cursorPos <= 0) return false;
      MoveCursor(cursorPos - 1);
      break;
    case TEXTDOC_ACTION_RIGHT:
      stickyColumnSet = 0;
      MoveCursor(std::min(cursorPos + 1, GetItemCount() - 1));
      break;
    case TEXTDOC_ACTION_UP:
      if (!multiline) break;
      keepColumn();
      if (cursorLine >= 1) MoveCursorToLine(cursorLine - 1, stickyColumn);
      break;
    case TEXTDOC_ACTION_DOWN:
      if (!multiline) break;
      keepColumn();
      if (cursorLine < lines - 1) MoveCursorToLine(cursorLine + 1, stickyColumn);
      break;
    case TEXTDOC_ACTION_PAGE_UP:
      if (!multiline) break;
      keepColumn();
      MoveCursorToLine(cursorLine - page, stickyColumn);
      break;
    case TEXTDOC_ACTION_PAGE_DOWN:
      if (!multiline) break;
      keepColumn();
      MoveCursorToLine(cursorLine + page, stickyColumn);
      break;
    case TEXTDOC_ACTION_WORD_LEFT: {
      int i = cursorPos - 1;
      while (i >= 0 && !IsWordAt(*this, i)) --i;
      while (i >= 0 && IsWordAt(*this, i)) --i;
      MoveCursor(std::max(i + 1, 0));
      break;
    }
    case TEXTDOC_ACTION_WORD_RIGHT: {
      int i = cursorPos;
      const int total = GetItemCount();
      while (i < total && !IsWordAt(*this, i)) ++i;
      if (i >= total) break;  // no word follows
      while (i < total && IsWordAt(*this, i)) ++i;
      MoveCursor(i);
      break;
    }
    case TEXTDOC_ACTION_END_OF_LINE:
      if (!multiline) {
        MoveCursor(GetItemCount() - 1);
        break;
      }
      stickyColumnSet = 0;
      MoveCursor(cursorLine + 1 < lines ? GetLineStart(cursorLine + 1) - 1 : GetItemCount() - 1);
      break;
    case TEXTDOC_ACTION_BEGIN_OF_LINE:
      if (!multiline) {
        MoveCursor(0);
        break;
      }
      stickyColumnSet = 0;
      MoveCursor(GetLineStart(cursorLine));
      break;
    case TEXTDOC_ACTION_BEGIN:
      MoveCursor(0);
      break;
    case TEXTDOC_ACTION_END:
      MoveCursor(GetItemCount() - 1);
      break;
    case TEXTDOC_ACTION_BACKSPACE: {
      backspacing = 1;
      const bool moved = DoAction(TEXTDOC_ACTION_LEFT);
      backspacing = 0;
      if (!moved) return false;
      DeleteText(cursorPos, 1);
      break;
    }
    case TEXTDOC_ACTION_SCROLL_UP:
      ScrollUp();
      break;
    case TEXTDOC_ACTION_SCROLL_DOWN:
      ScrollDown();
      break;
    case TEXTDOC_ACTION_UNDO:
      Undo();
      break;
    case TEXTDOC_ACTION_REDO:
      Redo();
      break;
    case TEXTDOC_ACTION_COPY:
      Copy();
      break;
    case TEXTDOC_ACTION_PASTE_:
      Paste();
      break;
    case TEXTDOC_ACTION_BEGIN_UNDO_GROUP:
      if (!openGroup) openGroup = new QEN_TextUndoCommand_Group(this);
      ++openGroup->depth;
      break;
    case TEXTDOC_ACTION_END_UNDO_GROUP:
      if (openGroup && --openGroup->depth <= 0) {
        QEN_TextUndoCommand_Group* group = openGroup;
        openGroup = nullptr;
        undoRoot.Push(group);
      }
      break;
    default:
      break;
  }
  NotifyVisualUpdate();
  return true;
}
