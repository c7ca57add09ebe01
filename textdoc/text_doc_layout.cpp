// TextDoc layout and drawing. The layout pass is the only place that decides
// where lines break; the drawing pass follows the line tables it filled, so the
// two can never disagree about which item starts a line.
#include <algorithm>
#include <string>

#include "render/render.h"
#include "render/font/render_font.h"
#include "textdoc/text_doc.h"

namespace {

// Working values of one pass that follow the current style.
struct Pen {
  TextDocStyle* style = nullptr;
  uint32_t fg = 0, bg = 0;
  float space = 0.0f;       // advance of a space
  float lineHeight = 0.0f;  // the style's line height
};

uint32_t MulAlpha(uint32_t color, float alpha) {
  const uint32_t a = static_cast<uint32_t>(static_cast<float>(color >> 24) * alpha) & 255u;
  return (color & 0xFFFFFFu) | (a << 24);
}

bool EndsRun(const QEN_TextItem* item, bool password) {
  switch (item->kind) {
    case TEXTDOC_ITEM_TYPE_SPACE:
      return !password;
    case TEXTDOC_ITEM_TYPE_TAB:
    case TEXTDOC_ITEM_TYPE_RETURN:
    case TEXTDOC_ITEM_TYPE_IMAGE:
    case TEXTDOC_ITEM_TYPE_COLOR:
    case TEXTDOC_ITEM_TYPE_EOF:
      return true;
    default:
      return false;
  }
}

// Shared by both passes: style metrics, item sizes and the run printer.
class TextDocWalker {
 public:
  TextDocWalker(TextDoc& d, TextDocStyle* s0) : doc(d), style0(s0) {}

  void ApplyStyle(TextDocStyle* s) {
    RestoreFont();
    pen.style = s;
    float spaceW = s->fontWidth;
    if (s->font) {
      s->fontWidth = s->font->width;
      s->fontHeight = s->font->height;
      s->font->SetSize(s->fontWidth * doc.scale, s->fontHeight * doc.scale, false);
      float h = 0.0f;
      spaceW = 0.0f;
      s->font->GetCharSize(' ', &spaceW, &h);
      pen.lineHeight = s->font->GetLineHeight();
    } else {
      pen.lineHeight = s->fontHeight;
    }
    pen.space = doc.spaceWidth * spaceW;
    const bool swapped = (s->fontFlags & TEXTDOC_FONT_FLAG_BLINK) && doc.textBlinkPhase;
    pen.fg = swapped ? s->colorBG : s->colorFG;
    pen.bg = swapped ? s->colorFG : s->colorBG;
  }

  void RestoreFont() {
    if (pen.style && pen.style->font) pen.style->font->SetSize(pen.style->fontWidth, pen.style->fontHeight, false);
  }

  void FollowStyle(const QEN_TextItem* item) {
    TextDocStyle* s = item->style ? item->style : style0;
    if (s != pen.style) {
      FlushRun();
      ApplyStyle(s);
    }
  }

  void CharSize(uint32_t code, float* w, float* h) const {
    if (pen.style->font) {
      *w = *h = 0.0f;
      pen.style->font->GetCharSize(code, w, h);
    } else {
      *w = pen.style->fontWidth;
      *h = pen.style->fontHeight;
    }
  }

  // Advance, height and the columns an item spans.
  void Measure(const QEN_TextItem* item, int column, float* w, float* h, int* columns) const {
    *columns = 1;
    switch (item->kind) {
      case TEXTDOC_ITEM_TYPE_CHAR:
      case TEXTDOC_ITEM_TYPE_CHAREX:
        CharSize(doc.passwordMode ? '*' : item->GetCharCode(), w, h);
        break;
      case TEXTDOC_ITEM_TYPE_SPACE:
        if (doc.passwordMode) {
          CharSize('*', w, h);
        } else {
          *w = pen.space;
          *h = pen.lineHeight;
        }
        break;
      case TEXTDOC_ITEM_TYPE_TAB: {
        const int stop = doc.tabWidth ? static_cast<int>(doc.tabWidth) : 1;
        *columns = stop - (column % stop);
        *w = static_cast<float>(*columns) * pen.space;
        *h = pen.lineHeight;
        break;
      }
      case TEXTDOC_ITEM_TYPE_IMAGE: {
        const auto* image = static_cast<const QEN_TextItem_Image*>(item);
        *w = image->tagWidth * doc.scale;
        *h = image->tagHeight * doc.scale;
        break;
      }
      case TEXTDOC_ITEM_TYPE_LINK:
        *w = 0.0f;
        *h = pen.lineHeight;
        break;
      case TEXTDOC_ITEM_TYPE_COLOR:
        *w = *h = 0.0f;
        break;
      default:  // line break and end item
        *w = pen.space;
        *h = pen.lineHeight;
        break;
    }
  }

  // --- Pending run of characters (drawing only)
  void AddToRun(uint16_t code, float x, float top, int line, bool selected) {
    if (run.empty()) {
      runX = x;
      runTop = top;
      runLine = line;
      runSelected = selected;
    }
    run.push_back(static_cast<char16_t>(code));
  }

  void FlushRun() {
    if (run.empty()) return;
    QEN_Font* font = pen.style ? pen.style->font : nullptr;
    if (font) {
      uint32_t color = pen.fg;
      if (runSelected) {
        if (doc.selectionTextColor >> 24) color = doc.selectionTextColor;
      } else if ((doc.cursorLineTextColor >> 24) && (doc.cursorLineColor >> 24) && runLine == doc.cursorLine) {
        color = doc.cursorLineTextColor;
      }
      color = MulAlpha(color, doc.alpha);
      const QEN_String text = TextDocUnitsToString(run);
      const float y = runTop + doc.GetLineHeight(runLine) - pen.lineHeight;
      if (doc.multiline)
        font->Print(runX, y, text, color, DT_NOUSECOMMANDS | DT_TEXTDOC);
      else
        font->PrintRect(runX, y, doc.GetTextAreaWidth(), doc.viewHeight, text, color,
                        DT_NOUSECOMMANDS | DT_TEXTDOC | DT_VCENTER);
    }
    run.clear();
  }

  TextDoc& doc;
  TextDocStyle* style0;
  Pen pen;
  std::u16string run;
  float runX = 0.0f, runTop = 0.0f;
  int runLine = 0;
  bool runSelected = false;
};

}  // namespace

void TextDoc::Relayout() {
  const float keepX = cursorX, keepY = cursorY;
  int noHitTest = 0;
  Draw(0.0f, 0.0f, true, 0.0f, 0.0f, &noHitTest);
  cursorX = keepX;
  cursorY = keepY;
}

void TextDoc::Draw(float x, float y, bool measure, float hitX, float hitY, int* hitIndex) {
  TextDocStyle* style0 = GetStyleById(0);
  if (!style0) return;
  if (textBlinkPeriod != 0) {
    if (textBlinkCountdown <= 0.0f) {
      textBlinkCountdown = static_cast<float>(textBlinkPeriod);
      textBlinkPhase = !textBlinkPhase;
    } else {
      textBlinkCountdown -= host->FrameTime();
    }
  }
  TextDocWalker walk(*this, style0);
  walk.ApplyStyle(style0);
  const float area = GetTextAreaWidth();

  if (measure) {
    contentWidth = contentHeight = 0.0f;
    lineStarts.assign(1, 0);
    lineWidths.clear();
    lineHeights.clear();
    lineStyles.clear();
    firstVisibleLine = lastVisibleLine = -1;
    reportedCursorX = reportedCursorY = -1.0f;
    reportedCursorLine = -1;
    const float lineStartX = x + scrollX;
    float penX = lineStartX, top = y + scrollY, lineH = 0.0f;
    int line = 0, column = 0, candidate = -1;
    const bool hitTest = hitIndex && *hitIndex == -1;
    auto closeLine = [&](int nextStart) {
      lineWidths.push_back(penX - lineStartX);
      lineHeights.push_back(lineH);
      lineStyles.push_back(walk.pen.style);
      lineStarts.push_back(nextStart);
      top += lineH;
      lineH = 0.0f;
      ++line;
      penX = lineStartX;
      column = 0;
    };
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
      QEN_TextItem* item = items[static_cast<size_t>(i)];
      walk.FollowStyle(item);
      float w = 0.0f, h = 0.0f;
      int columns = 1;
      walk.Measure(item, column, &w, &h, &columns);
      // An item that would end past the text area starts the next line,
      // unless it is the first on its line.
      if (multiline && wordWrap && penX - lineStartX + w > area && i > lineStarts.back()) closeLine(i);
      lineH = std::max(lineH, h);
      item->width = w;
      item->height = h;
      if (firstVisibleLine < 0) {
        if (multiline && top >= y) firstVisibleLine = line;
        if (!multiline && penX >= x) firstVisibleLine = i;
      }
      if (i == cursorPos) {
        cursorX = penX;
        cursorHeight = h;
      }
      if (!multiline && lastVisibleLine < 0 && penX - lineStartX + w > area) lastVisibleLine = i;
      const bool lineBreak = multiline && item->kind == TEXTDOC_ITEM_TYPE_RETURN;
      if (hitTest && *hitIndex == -1) {
        if (hitX >= penX && hitX <= penX + w && hitY >= top && hitY <= top + h)
          *hitIndex = i;
        else if (hitY >= top && hitY <= top + h)
          candidate = lineBreak ? i : i + 1;
        else if (hitY + h < top)
          *hitIndex = candidate;
      }
      if (lineBreak) {
        closeLine(i + 1);
      } else {
        penX += w;
        column += columns;
      }
    }
    if (hitTest && *hitIndex == -1) *hitIndex = candidate;
    lineWidths.push_back(penX - lineStartX);
    lineHeights.push_back(lineH);
    lineStyles.push_back(walk.pen.style);
    contentHeight = top - (y + scrollY) + lineH;
    for (float width : lineWidths) contentWidth = std::max(contentWidth, width);
    lastVisibleLine = multiline ? firstVisibleLine + line : firstVisibleLine;
    walk.RestoreFont();
    return;
  }

  // --- Drawing pass
  const int selLo = std::min(selectionBegin, selectionEnd), selHi = std::max(selectionBegin, selectionEnd);
  const bool gutter = lineNumbersVisible && lineNumberStyle;
  const float gutterWidth = gutter ? scale * 20.0f + GutterCharWidth() * 5.0f : 0.0f;
  const float baseX = x;
  int start = 0, line = 0;
  if (multiline) {
    line = firstVisibleLine;
    start = GetLineStart(line);
    x += gutterWidth;
    auto visible = [&](int l) {
      return (firstVisibleLine < 0 || l >= firstVisibleLine) && (lastVisibleLine < 0 || l <= lastVisibleLine);
    };
    if ((cursorLineColor >> 24) && visible(cursorLine) && cursorLine < GetLineCount()) {
      float bandY = y;
      for (int l = std::max(firstVisibleLine, 0); l < cursorLine; ++l) bandY += GetLineHeight(l);
      render->Draw().Box(x, bandY, area, GetLineHeight(cursorLine), MulAlpha(cursorLineColor, alpha), 0, 1.0f, 0);
    }
  }
  const float lineStartX = x + scrollX;
  auto lineX = [&](int l) {
    if (!(align & 1)) return lineStartX;
    const float width = l >= 0 && l < static_cast<int>(lineWidths.size()) ? lineWidths[static_cast<size_t>(l)] : 0.0f;
    return x + (area - width) * 0.5f;
  };
  float top = y + scrollY;
  const float bottom = top + viewHeight;
  float penX = lineX(line);
  int column = 0;
  float cursorAdvance = 0.0f;
  float linkX = 0.0f, linkTop = 0.0f;
  QEN_TextItem_Link* openLink = nullptr;
  const int count = GetItemCount();
  for (int i = start; i < count; ++i) {
    if (multiline && line + 1 < GetLineCount() && i == lineStarts[static_cast<size_t>(line + 1)]) {
      walk.FlushRun();
      top += GetLineHeight(line);
      ++line;
      penX = lineX(line);
      column = 0;
      if (top > bottom) break;
    }
    QEN_TextItem* item = items[static_cast<size_t>(i)];
    walk.FollowStyle(item);
    float w = 0.0f, h = 0.0f;
    int columns = 1;
    walk.Measure(item, column, &w, &h, &columns);
    if (!multiline && penX - x > area) {
      if (i < cursorPos) cursorX = penX + area;
      break;
    }
    const bool selected = i >= selLo && i < selHi;
    if (selected != walk.runSelected) walk.FlushRun();
    if (EndsRun(item, passwordMode)) walk.FlushRun();
    const float lineH = GetLineHeight(line);
    const float iconSize = walk.pen.lineHeight;
    if (showSpecialChars) {
      QEN_Texture* icon = item->kind == TEXTDOC_ITEM_TYPE_RETURN ? specialCharIcons[TEXTDOC_ICONSYM_RETURN]
                          : item->kind == TEXTDOC_ITEM_TYPE_TAB  ? specialCharIcons[TEXTDOC_ICONSYM_TAB]
                                                                 : nullptr;
      if (icon) render->Draw().Tex(icon, penX, top, 0, iconSize, iconSize, 0xFFFFFFFFu, 0, 1.0f, 0, 0, 1, 1, 1, 0, 0);
    }
    if (item->kind == TEXTDOC_ITEM_TYPE_LINK) {
      auto* link = static_cast<QEN_TextItem_Link*>(item);
      if (link->open) {
        openLink = link;
        linkX = penX;
        linkTop = top;
      } else if (openLink) {
        const float rowH = walk.pen.lineHeight;
        float width = penX - linkX + 1.0f;
        if (width < 0.0f) width = area - linkX;
        bool over = host->IsMouseInRect(linkX, linkTop, width, rowH);
        for (float rowTop = linkTop + rowH; !over && rowTop < top; rowTop += rowH)
          over = host->IsMouseInRect(lineStartX, rowTop, area, rowH);
        if (!over && top > linkTop) over = host->IsMouseInRect(lineStartX, top, penX, rowH);
        auto fireLink = [&](int event, const QEN_TextItem_Link* which) {
          if (eventsEnabled) host->FireTextEvent(this, event, which->url);
        };
        if (over && hoveredLink != openLink) {
          // Leaving another link for this one: that one is left first.
          if (hoveredLink) fireLink(TEXTDOC_EVENT_LINK_LEAVE, static_cast<QEN_TextItem_Link*>(hoveredLink));
          hoveredLink = openLink;
          fireLink(TEXTDOC_EVENT_LINK_ENTER, openLink);
        } else if (!over && hoveredLink == openLink) {
          fireLink(TEXTDOC_EVENT_LINK_LEAVE, openLink);
          hoveredLink = nullptr;
        }
        openLink = nullptr;
      }
    }
    if (item->kind == TEXTDOC_ITEM_TYPE_COLOR) {
      const auto* color = static_cast<QEN_TextItem_Color*>(item);
      if (color->hasForeground) walk.pen.fg = color->foreground;
      if (color->hasBackground) walk.pen.bg = color->background;
    }
    if (i == cursorPos) {
      cursorX = penX;
      cursorHeight = h;
      cursorAdvance = w;
    }
    const uint32_t background = selected ? selectionColor : walk.pen.bg;
    if ((background >> 24) && w > 0.0f && h > 0.0f)
      render->Draw().Box(penX, top + lineH - h, w + 2.0f, h, MulAlpha(background, alpha), 0, 1.0f, 0);
    if (item->kind == TEXTDOC_ITEM_TYPE_IMAGE) {
      const auto* image = static_cast<QEN_TextItem_Image*>(item);
      const uint32_t white = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0xFFFFFFu;
      if (image->texture)
        render->Draw().Tex(image->texture, penX + static_cast<float>(image->offsetX),
                           top + static_cast<float>(image->offsetY), 0, w, h, white, 0, 1.0f, 0, 0, 1, 1, 1, 0, 0);
    }
    if (item->IsChar())
      walk.AddToRun(passwordMode ? '*' : item->GetCharCode(), penX, top, line, selected);
    else if (passwordMode && item->kind == TEXTDOC_ITEM_TYPE_SPACE)
      walk.AddToRun('*', penX, top, line, selected);
    if (!(multiline && item->kind == TEXTDOC_ITEM_TYPE_RETURN)) {
      penX += w;
      column += columns;
    }
  }
  walk.FlushRun();
  walk.RestoreFont();

  // Line-number gutter.
  const bool cursorInGutterRange = !gutter || cursorX >= baseX - 20.0f * scale + gutterWidth;
  if (gutter) {
    float rowTop = y;
    for (int l = std::max(firstVisibleLine, 0); l < GetLineCount() && rowTop < bottom; ++l) {
      const float h = GetLineHeight(l);
      if (lineNumberStyle->colorBG >> 24)
        render->Draw().Box(baseX - 20.0f * scale, rowTop, gutterWidth + 20.0f * scale, h,
                           MulAlpha(lineNumberStyle->colorBG, alpha), 0, 1.0f, 0);
      if (lineNumberStyle->font) {
        QEN_String number(l + 1);
        lineNumberStyle->font->PrintRect(baseX - 20.0f * scale, rowTop, gutterWidth, viewHeight, number,
                                         MulAlpha(lineNumberStyle->colorFG, alpha), DT_RIGHT);
      }
      if (QEN_Texture* icon = GetLineIcon(l))
        render->Draw().Tex(icon, baseX, rowTop + static_cast<float>(icon->height) * 0.5f, 0,
                           static_cast<float>(icon->width), static_cast<float>(icon->height), 0xFFFFFFFFu, 0, 1.0f, 0,
                           0, 1, 1, 1, 0, 0);
      rowTop += h;
    }
  }

  // Cursor bar.
  const bool cursorVisibleLine = (firstVisibleLine < 0 || cursorLine >= firstVisibleLine) &&
                                 (lastVisibleLine < 0 || cursorLine <= lastVisibleLine);
  if (cursorVisible && cursorVisibleLine) {
    if (multiline) {
      cursorY = y;
      for (int l = std::max(firstVisibleLine, 0); l < cursorLine; ++l) cursorY += GetLineHeight(l);
    } else {
      cursorY = y + (viewHeight - GetLineHeight(0)) * 0.5f;
    }
    if (cursorBlinkOn && cursorInGutterRange) DrawCursorBar(cursorX, cursorY, cursorHeight);
  }

  // Cursor event, once per change of place.
  if ((cursorX != reportedCursorX || cursorLine != reportedCursorLine) && !inCursorEvent) {
    reportedCursorX = cursorX;
    reportedCursorY = cursorY;
    reportedCursorLine = cursorLine;
    QEN_String argument;
    argument.Format("@I%u|@F%f|@F%f|@F%f", GetHandle(),
                    cursorX - x + cursorAdvance + static_cast<float>(cursorSize), cursorY - y, cursorHeight);
    inCursorEvent = 1;
    Fire(TEXTDOC_EVENT_CURSOR_MOVE, argument.CStr());
    inCursorEvent = 0;
  }
}

void TextDoc::DrawCursorBar(float x, float y, float height) {
  if (!render) return;
  float width = static_cast<float>(cursorSize) * scale;
  const float sx = render->Screen().screenScaleX > 0.0f ? render->Screen().screenScaleX : 1.0f;
  if (width * sx < 2.0f) width = 2.0f / sx;
  render->Draw().Box(x, y, width, height, cursorColor, 0, 1.0f, 0);
}

void TextDoc::SetSize(float width, float height) {
  if (!(width > 0.0f && height > 0.0f)) return;
  viewWidth = width;
  viewHeight = height;
  const float sx = scrollX, sy = scrollY, nx = scrollNX, ny = scrollNY, cx = cursorX, cy = cursorY;
  const int pos = cursorPos, line = cursorLine, first = firstVisibleLine, last = lastVisibleLine;
  Relayout();
  scrollX = sx, scrollY = sy, scrollNX = nx, scrollNY = ny, cursorX = cx, cursorY = cy;
  cursorPos = pos, cursorLine = line, firstVisibleLine = first, lastVisibleLine = last;
}

QEN_TextItem* TextDoc::ConvertScreenToPos(unsigned x, unsigned y, int* pos) {
  *pos = -1;
  if (static_cast<float>(x) >= viewWidth || static_cast<float>(y) >= viewHeight) return nullptr;
  if (lineNumbersVisible && lineNumberStyle) {
    const unsigned gutter = static_cast<unsigned>((GutterCharWidth() * 5.0f + 20.0f) * scale);
    x = x > gutter ? x - gutter : 0;
  }
  if (multiline && firstVisibleLine < 0) return nullptr;
  float y0 = 0.0f;
  if (multiline) {
    y0 = -scrollY;
    for (int l = 0; l < firstVisibleLine; ++l) y0 -= GetLineHeight(l);
  }
  const float cx = cursorX, cy = cursorY;
  const int first = firstVisibleLine, last = lastVisibleLine;
  int hit = -1;
  Draw(0.0f, y0, true, static_cast<float>(x), static_cast<float>(y), &hit);
  cursorX = cx, cursorY = cy, firstVisibleLine = first, lastVisibleLine = last;
  if (hit < 0 || hit >= GetItemCount()) hit = GetItemCount() - 1;
  *pos = hit;
  return GetItem(hit);
}

void TextDoc::ConvertPosToScreen(int pos, float* x, float* y) {
  const int keepPos = cursorPos, first = firstVisibleLine, last = lastVisibleLine;
  const uint8_t keepVisible = cursorVisible;
  const float cx = cursorX, cy = cursorY;
  cursorPos = std::clamp(pos, 0, std::max(GetItemCount() - 1, 0));
  cursorVisible = 0;
  int noHitTest = 0;
  Draw(0.0f, 0.0f, true, 0.0f, 0.0f, &noHitTest);
  *x = cursorX;
  // The y of the position's own line, relative to the first visible line.
  const int line = GetLineFromPos(cursorPos);
  const int top = std::max(first, 0);
  float ly = 0.0f;
  if (!multiline) {
    ly = (viewHeight - GetLineHeight(0)) * 0.5f;
  } else {
    for (int l = top; l < line; ++l) ly += GetLineHeight(l);
    for (int l = line; l < top; ++l) ly -= GetLineHeight(l);
  }
  *y = ly;
  cursorPos = keepPos, cursorVisible = keepVisible, cursorX = cx, cursorY = cy;
  firstVisibleLine = first, lastVisibleLine = last;
}
