// Drawing and measuring text with a font: glyph fonts queue one textured quad
// per glyph (escapes, effects, tabs, wrapping, centring and the ellipsis
// modes); device fonts hand the whole text to the device's text drawer.
#include <algorithm>
#include <cmath>

#include "render/render.h"
#include "render/font/render_font.h"

namespace {

constexpr uint32_t kDeviceFlagsCleared = DT_NOUSECOMMANDS | DT_TEXTDOC;
constexpr uint32_t kAlignFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM;
constexpr float kTabStep = 100.0f;

// Characters are 16-bit codes; narrow text is read as unsigned bytes.
uint32_t CharAt(const QEN_String& text, int i) {
  return text.IsWide() ? static_cast<uint32_t>(text.GetWideText()[i])
                       : static_cast<uint32_t>(static_cast<uint8_t>(text.GetText()[i]));
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

float RoundHalfAway(float v) { return std::round(v); }

// Runs a measurement or drawing on a clone's base font at the clone's size
// (and, for drawing, with the clone's appearance), then puts the base back.
class CloneScope {
 public:
  CloneScope(QEN_Font* clone, bool appearance) : clone_(clone), base_(clone->baseFont) {
    if (!base_) return;
    savedW_ = base_->width;
    savedH_ = base_->height;
    if (appearance) {
      withAppearance_ = true;
      saved_ = Copy(*base_);
      Paste(*base_, Copy(*clone_));
    }
    base_->SetSize(clone_->width, clone_->height, false);
  }
  ~CloneScope() {
    if (!base_) return;
    clone_->lastX = base_->lastX;
    clone_->lastY = base_->lastY;
    if (withAppearance_) Paste(*base_, saved_);
    base_->SetSize(savedW_, savedH_, false);
  }
  QEN_Font* Target() const { return base_ ? base_ : clone_; }

 private:
  struct Look {
    float orientation;
    uint32_t effect, effectRange, effectColor;
    float hSpacing, vSpacing;
    uint32_t colorEntries[10];
  };
  static Look Copy(const QEN_Font& f) {
    Look l{f.orientation, f.effect, f.effectRange, f.effectColor, f.hSpacing, f.vSpacing, {}};
    std::copy(std::begin(f.colorEntries), std::end(f.colorEntries), l.colorEntries);
    return l;
  }
  static void Paste(QEN_Font& f, const Look& l) {
    f.orientation = l.orientation;
    f.effect = l.effect;
    f.effectRange = l.effectRange;
    f.effectColor = l.effectColor;
    f.hSpacing = l.hSpacing;
    f.vSpacing = l.vSpacing;
    std::copy(std::begin(l.colorEntries), std::end(l.colorEntries), f.colorEntries);
  }
  QEN_Font* clone_;
  QEN_Font* base_;
  float savedW_ = 0.0f, savedH_ = 0.0f;
  bool withAppearance_ = false;
  Look saved_{};
};

}  // namespace

const QEN_FontGlyph* QEN_Font::GlyphOf(uint32_t code) const {
  if (!charTable || !infoChar || code >= kCharCount) return nullptr;
  uint16_t index = charTable[code];
  return index < glyphCount ? &infoChar[index] : nullptr;
}

float QEN_Font::AdvanceOf(uint32_t code) const {
  const QEN_FontGlyph* g = GlyphOf(code);
  return g ? g->advance : 0.0f;
}

// --- Entry points

void QEN_Font::Print(float x, float y, const QEN_String& text, uint32_t color, uint32_t flags) {
  if (baseFont) {
    CloneScope scope(this, true);
    scope.Target()->Print(x, y, text, color, flags);
    return;
  }
  const float vw = static_cast<float>(render->Screen().virtualWidth),
              vh = static_cast<float>(render->Screen().virtualHeight);
  if (HasGlyphTables()) {
    if (flags & DT_ANY_ELLIPSIS) {
      QEN_String fitted = FitText(text, vw, vh, flags);
      DrawText(x, y, 0.0f, 0.0f, fitted, color, flags | DT_GLYPH_PRINT);
    } else {
      DrawText(x, y, 0.0f, 0.0f, text, color, flags | DT_GLYPH_PRINT);
    }
    return;
  }
  if (!deviceFont) return;
  float w = vw, h = vh;
  GetTextSize(text, &w, &h, nullptr, flags);
  if (flags & DT_CENTER) x -= w / 2.0f;
  if (flags & DT_RIGHT) x -= w;
  if (flags & DT_VCENTER) y -= h / 2.0f;
  if (flags & DT_BOTTOM) y -= h;
  render->Draw().FontText(deviceFont, x, y, w, h, text, color, flags & ~kDeviceFlagsCleared);
}

void QEN_Font::PrintRect(float x, float y, float w, float h, const QEN_String& text, uint32_t color,
                         uint32_t flags) {
  if (baseFont) {
    CloneScope scope(this, true);
    scope.Target()->PrintRect(x, y, w, h, text, color, flags);
    return;
  }
  if (!(flags & DT_SINGLELINE)) flags |= DT_WORDBREAK;
  if (deviceFont && !HasGlyphTables()) {
    render->Draw().FontText(deviceFont, x, y, w, h, text, color, flags & ~kDeviceFlagsCleared);
    return;
  }
  if (!HasGlyphTables()) return;
  if (flags & DT_ANY_ELLIPSIS)
    DrawText(x, y, w, h, FitText(text, w, h, flags), color, flags);
  else
    DrawText(x, y, w, h, text, color, flags);
}

void QEN_Font::DrawText(float X, float Y, float W, float H, const QEN_String& text, uint32_t color,
                        uint32_t flags) {
  if (text.GetLength() <= 0 || !currentPages) {
    lastX = X;
    lastY = Y;
    return;
  }
  if (render->Options().round2D) {
    X = RoundHalfAway(X);
    Y = RoundHalfAway(Y);
  }
  // The placement box is measured once: every pass lays out the same text.
  float bw = W != 0.0f ? W : static_cast<float>(render->Screen().virtualWidth);
  float bh = H != 0.0f ? H : static_cast<float>(render->Screen().virtualHeight);
  if (flags & kAlignFlags) GetTextSize(text, &bw, &bh, nullptr, flags);
  if (!(flags & DT_EFFECT_PASS) && (effect == FONT_EFFECT_SHADOW || effect == FONT_EFFECT_BORDER)) {
    uint32_t alpha = ((effectColor >> 24) * (color >> 24)) / 255;
    uint32_t passColor = (effectColor & 0x00ffffffu) | (alpha << 24);
    const int32_t range = static_cast<int32_t>(effectRange);
    if (effect == FONT_EFFECT_SHADOW) {
      effectOffset = range;
      effectGrow = 0;
      DrawTextPass(X, Y, W, H, bw, bh, text, passColor, flags | DT_EFFECT_PASS);
    } else {
      effectGrow = range;
      effectOffset = -range;
      DrawTextPass(X, Y, W, H, bw, bh, text, passColor, flags | DT_EFFECT_PASS);
      effectOffset = range;
      DrawTextPass(X, Y, W, H, bw, bh, text, passColor, flags | DT_EFFECT_PASS);
    }
    effectOffset = effectGrow = 0;
  }
  DrawTextPass(X, Y, W, H, bw, bh, text, color, flags);
}

// One pass over the text: placement in the measured box bw × bh, then one
// quad per glyph.
void QEN_Font::DrawTextPass(float X, float Y, float W, float H, float bw, float bh, const QEN_String& text,
                            uint32_t color, uint32_t flags) {
  const int n = text.GetLength();
  const float vw = static_cast<float>(render->Screen().virtualWidth),
              vh = static_cast<float>(render->Screen().virtualHeight);

  float x0 = X, y0 = Y, lineOffset = 0.0f;
  if (flags & DT_CENTER) {
    x0 = RoundHalfAway((W - bw) / 2.0f) + X;
    lineOffset = -static_cast<float>(static_cast<int>(W - bw) / 2);
  } else if (flags & DT_RIGHT) {
    x0 = W - bw + X;
    lineOffset = -(W - bw);
  }
  if (flags & DT_VCENTER)
    y0 = RoundHalfAway((H - bh) / 2.0f) + Y;
  else if (flags & DT_BOTTOM)
    y0 = H - bh + Y;

  const float sx = width * cellScale, sy = height * cellScale;
  const float lineStep = vSpacing + sy;
  float dx = sx, dy = 0.0f;
  const bool turned = orientation != 0.0f;
  if (turned) {
    dx = std::cos(orientation) * sx;
    dy = std::sin(orientation) * sx;
    float k = sx / 2.0f + lineOffset / 2.0f;
    y0 += std::sin(orientation) * k;
    x0 += std::sin(orientation) * k;
  }
  const bool effectPass = (flags & DT_EFFECT_PASS) != 0;
  const bool commands = !(flags & DT_NOUSECOMMANDS);
  const bool wrap = (flags & DT_WORDBREAK) != 0;
  // A box width of 0 (Print) leaves a single line unbounded.
  const bool stopAtEdge = (flags & DT_SINGLELINE) && W > 0.0f;

  float px = x0, py = y0, lineStart = x0, tab = 0.0f;
  bool wordStart = true, newLine = true;
  uint32_t current = color;
  auto newLineAt = [&]() {
    px = lineStart;
    py += lineStep;
    wordStart = newLine = true;
  };
  auto move = [&](float units) {
    px += units * dx;
    py += units * dy;
  };

  for (int i = 0; i < n; ++i) {
    uint32_t c = CharAt(text, i);
    if (stopAtEdge && px >= X + W) break;
    if (c == 10) {
      newLineAt();
      continue;
    }
    if (c == 32) {
      wordStart = true;
      move(AdvanceOf(32) + hSpacing);
      continue;
    }
    if (c == '\\' && commands && i + 1 < n) {
      uint32_t next = CharAt(text, i + 1);
      if (IsDigit(next)) {
        ++i;
        int d = static_cast<int>(next - '0');
        if (icons[d]) {
          if (!effectPass)
            render->Draw().Tex(icons[d], px, py, turned ? orientation : 0.0f, sx, sy,
                               (current & 0xff000000u) | 0xffffffu, render->Options().depth2D, render->Options().rhw2D,
                               0.0f, 0.0f, 1.0f, 1.0f, 1, 0.0f, 0.0f);
          move(1.0f);
        }
        if (!effectPass) current = colorEntries[d];
        wordStart = true;
        continue;
      }
      if (next == 'n' || next == 'r') {
        ++i;
        newLineAt();
        continue;
      }
      if (next == 't') {
        ++i;
        px = lineStart + tab;
        tab += kTabStep;
        continue;
      }
      // Any other escape: the backslash is drawn as a character.
    } else if (c < 33) {
      continue;
    }

    if (wordStart && wrap) {
      float x = px;
      if (flags & DT_FULLRECT) {
        x += (AdvanceOf(c) + hSpacing) * sx;
      } else {
        for (int j = i; j < n; ++j) {
          uint32_t cj = CharAt(text, j);
          if (cj < 33) break;
          x += (AdvanceOf(cj) + hSpacing) * sx;
        }
        wordStart = false;
      }
      // A centred line is placed below from its own start, so its first word
      // stays on it; the pen still stands where the last line was placed.
      if (x > X + W + 1.0f && !(newLine && (flags & DT_CENTER))) {
        py += lineStep;
        px = lineStart;
        newLine = true;
      }
    }
    if (newLine && (flags & DT_CENTER)) {
      // With wrapping the line ends where the wrap will break it, so every
      // wrapped line is centred on its own width.
      int end = wrap ? WrappedLineEnd(text, i, W, sx, flags) : n;
      for (int j = i; j < end; ++j) {
        uint32_t cj = CharAt(text, j);
        if (cj == 10) {
          end = j;
          break;
        }
        if (cj == '\\' && commands && j + 1 < end && (CharAt(text, j + 1) == 'n' || CharAt(text, j + 1) == 'r')) {
          end = j;
          break;
        }
      }
      float lw = W != 0.0f ? W : vw, lh = vh;
      GetTextSize(text.Mid(i, end - i), &lw, &lh, nullptr, wrap ? flags & ~DT_WORDBREAK : flags);
      px = lineStart = RoundHalfAway((W - lw) / 2.0f) + X;
      newLine = false;
    }

    const QEN_FontGlyph* g = GlyphOf(c);
    if (!g) continue;
    move(g->leftBearing);
    const float quadW = sx * g->blackWidth + static_cast<float>(effectGrow);
    const float quadH = g->cellHeight * sy + static_cast<float>(effectGrow);
    const float quadY = g->cellTop * sy + py + static_cast<float>(effectOffset);
    const float quadX = px + static_cast<float>(effectOffset);
    if (quadY >= vh) break;
    if (g->du > 0.0f && g->page < currentPages->size()) {
      float pivotX = turned ? sx * g->blackWidth / 2.0f : 0.0f;
      float pivotY = turned ? g->cellTop * sy / 2.0f : 0.0f;
      render->Draw().Tex((*currentPages)[g->page], quadX, quadY, turned ? orientation : 0.0f, quadW, quadH, current,
                         render->Options().depth2D, render->Options().rhw2D, g->u, g->v, g->du, g->dv, 1, pivotX,
                         pivotY);
    }
    move(g->rightBearing + g->blackWidth + hSpacing);
  }
  lastX = px;
  lastY = py;
}

// The end (exclusive) of the line that starts at index i when the text wraps
// in a box W wide: whole words (single characters with DT_FULLRECT) while they
// fit, the first one always, up to a line break; spaces after the last word
// are left out so that they do not push the line off centre.
int QEN_Font::WrappedLineEnd(const QEN_String& text, int i, float W, float sx, uint32_t flags) const {
  const int n = text.GetLength();
  const bool commands = !(flags & DT_NOUSECOMMANDS);
  float run = 0.0f;
  int end = i;
  for (int j = i; j < n;) {
    uint32_t c = CharAt(text, j);
    if (c == 10) break;
    if (c == 32) {
      run += (AdvanceOf(32) + hSpacing) * sx;
      ++j;
      continue;
    }
    if (c == '\\' && commands && j + 1 < n) {
      uint32_t next = CharAt(text, j + 1);
      if (next == 'n' || next == 'r') break;
      if (IsDigit(next) || next == 't') {
        if (IsDigit(next) && icons[next - '0']) run += sx;
        j += 2;
        end = j;
        continue;
      }
    } else if (c < 33) {
      ++j;
      continue;
    }
    int k = j;
    float word = 0.0f;
    do {
      word += (AdvanceOf(CharAt(text, k)) + hSpacing) * sx;
      ++k;
    } while (!(flags & DT_FULLRECT) && k < n && CharAt(text, k) >= 33);
    if (end > i && run + word > W + 1.0f) break;
    run += word;
    j = end = k;
  }
  return end;
}

// --- Measuring

void QEN_Font::GetTextSize(const QEN_String& text, float* w, float* h, int* lines, uint32_t flags) {
  if (baseFont) {
    CloneScope scope(this, false);
    scope.Target()->GetTextSize(text, w, h, lines, flags);
    return;
  }
  if (HasGlyphTables()) {
    GlyphTextSize(text, w, h, lines, flags);
  } else if (deviceFont) {
    DeviceTextSize(text, w, h, flags);
  } else {
    if (w) *w = 0.0f;
    if (h) *h = 0.0f;
  }
}

void QEN_Font::GlyphTextSize(const QEN_String& text, float* w, float* h, int* lines, uint32_t flags) {
  const int n = text.GetLength();
  if (n <= 0) {
    if (w) *w = 0.0f;
    if (h) *h = 0.0f;
    if (lines) *lines = 0;
    return;
  }
  const float wb = w ? *w : 0.0f;
  const bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) && wb != 0.0f;
  const bool commands = !(flags & DT_NOUSECOMMANDS);
  const float sx = width * cellScale, lineHeight = height * cellScale;
  int count = 1;
  float current = 0.0f, widest = 0.0f, total = 0.0f;
  bool wordStart = true;
  auto endLine = [&]() {
    widest = std::max(widest, current);
    current = 0.0f;
    ++count;
    total += vSpacing + lineHeight;
    wordStart = true;
  };
  auto printableFollows = [&](int from) {
    for (int j = from; j < n; ++j)
      if (CharAt(text, j) > 31) return true;
    return false;
  };
  for (int i = 0; i < n; ++i) {
    uint32_t c = CharAt(text, i);
    if (c == 10) {
      if (printableFollows(i + 1)) endLine();
      continue;
    }
    if (c == 32) {
      current += (AdvanceOf(32) + hSpacing) * sx;
      wordStart = true;
      continue;
    }
    if (c == '\\' && commands && i + 1 < n) {
      uint32_t next = CharAt(text, i + 1);
      if (IsDigit(next)) {
        ++i;
        if (icons[next - '0']) current += sx;
        wordStart = true;
        continue;
      }
      if (next == 'n' || next == 'r') {
        ++i;
        if (flags & DT_CENTER) break;
        endLine();
        continue;
      }
    } else if (c < 33) {
      continue;
    }
    if (wordStart && wrap) {
      float l = current;
      if (flags & DT_FULLRECT) {
        l += (AdvanceOf(c) + hSpacing) * sx;
      } else {
        for (int j = i; j < n; ++j) {
          uint32_t cj = CharAt(text, j);
          if (cj < 33) break;
          l += (AdvanceOf(cj) + hSpacing) * sx;
        }
        wordStart = false;
      }
      if (l > wb) {
        bool keepWordStart = wordStart;
        endLine();
        wordStart = keepWordStart;
      }
    }
    current += (AdvanceOf(c) + hSpacing) * sx;
  }
  if (w) *w = count == 1 ? current : std::max(current, widest);
  if (h) *h = total + lineHeight;
  if (lines) *lines = count;
}

void QEN_Font::DeviceTextSize(const QEN_String& text, float* w, float* h, uint32_t flags) {
  const float scaleX = render->Screen().screenScaleX, scaleY = render->Screen().screenScaleY;
  gfx::Rect rect{0, 0, static_cast<int>((w ? *w : 0.0f) * scaleX), static_cast<int>((h ? *h : 0.0f) * scaleY)};
  uint32_t format = (flags & ~(DT_GLYPH_PRINT | kDeviceFlagsCleared)) | DT_CALCRECT;
  // A trailing space would not count: it is measured as an "A".
  QEN_String measured = text;
  int n = measured.GetLength();
  if (n > 0 && CharAt(measured, n - 1) == 32) measured = measured.Left(n - 1) + "A";
  if (measured.IsWide())
    deviceFont->DrawText(measured.GetWideText(), measured.GetLength(), true, &rect, format, 0xffffffffu);
  else
    deviceFont->DrawText(measured.GetText(), measured.GetLength(), false, &rect, format, 0xffffffffu);
  if (w) *w = static_cast<float>(rect.right - rect.left) / scaleX;
  if (h) *h = static_cast<float>(rect.bottom - rect.top) / scaleY;
}

bool QEN_Font::FitsIn(const QEN_String& text, float wb, float hb, uint32_t flags) {
  float w = wb, h = hb;
  GetTextSize(text, &w, &h, nullptr, flags);
  return (flags & DT_SINGLELINE) ? wb >= w : hb >= h;
}

QEN_String QEN_Font::FitText(const QEN_String& text, float wb, float hb, uint32_t flags) {
  if (FitsIn(text, wb, hb, flags)) return text;
  // Without a mode nothing can be dropped.
  if (!(flags & DT_ANY_ELLIPSIS)) return text;
  QEN_String s = text;
  for (;;) {
    if (FitsIn(s + "...", wb, hb, flags)) break;
    int n = s.GetLength();
    if (n < 2) return QEN_String("...");
    if (flags & DT_END_ELLIPSIS)
      s = s.Left(n - 1);
    else if (flags & DT_START_ELLIPSIS)
      s = s.Mid(1);
    else
      s = s.Left(n / 2) + s.Mid(n / 2 + 1);
  }
  if (flags & DT_END_ELLIPSIS) return s + "...";
  if (flags & DT_START_ELLIPSIS) return "..." + s;
  int half = s.GetLength() / 2;
  return s.Left(half) + "..." + s.Mid(half);
}

void QEN_Font::GetTextRect(const QEN_String& text, float x, float y, QEN_TextRect* out, uint32_t flags) {
  if (!out) return;
  float w = static_cast<float>(render->Screen().virtualWidth), h = static_cast<float>(render->Screen().virtualHeight);
  GetTextSize(text, &w, &h, nullptr, flags);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y), iw = static_cast<int>(w), ih = static_cast<int>(h);
  float left = x, top = y;
  if (flags & DT_CENTER)
    left = static_cast<float>(ix - iw / 2);
  else if (flags & DT_RIGHT)
    left = static_cast<float>(ix - iw);
  if (flags & DT_VCENTER)
    top = static_cast<float>(iy - ih / 2);
  else if (flags & DT_BOTTOM)
    top = static_cast<float>(iy - ih);
  out->left = static_cast<int>(left);
  out->top = static_cast<int>(top);
  out->right = static_cast<int>(left + w - 1.0f);
  out->bottom = static_cast<int>(top + h - 1.0f);
}

void QEN_Font::GetCharSize(uint32_t c, float* w, float* h) {
  if (baseFont) {
    CloneScope scope(this, false);
    scope.Target()->GetCharSize(c, w, h);
    return;
  }
  if (HasGlyphTables()) {
    if (w) *w = (AdvanceOf(c) + hSpacing) * width * cellScale;
    if (h) *h = height * cellScale;
    return;
  }
  if (!deviceFont) return;
  char16_t unit[2] = {static_cast<char16_t>(c <= 32 ? u'A' : c), 0};
  gfx::Rect rect{0, 0, 0, 0};
  deviceFont->DrawText(unit, 1, true, &rect, DT_CALCRECT, 0xffffffffu);
  if (w) *w = static_cast<float>(rect.right - rect.left) / render->Screen().screenScaleX;
  if (h) *h = height * cellScale;
}
