// TextDoc markup: the reader that turns text with escapes and tags into items,
// and the writer that turns items back into tagged text.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "textdoc/text_doc.h"

namespace {

// Larger sources are refused: a document is edited in memory item by item.
constexpr int64_t kMaxSourceBytes = 64 * 1024 * 1024;

bool SameNoCase(const QEN_String& a, const char* b) { return a.CompareNoCase(QEN_String(b)) == 0; }

// The attributes of one tag; the first of repeated names is the one found.
class TagAttributes {
 public:
  void Add(QEN_String name, QEN_String value) { entries_.emplace_back(std::move(name), std::move(value)); }
  const QEN_String* Find(const char* name) const {
    for (const auto& e : entries_)
      if (SameNoCase(e.first, name)) return &e.second;
    return nullptr;
  }
  QEN_String Get(const char* name, const char* def) const {
    const QEN_String* v = Find(name);
    return v ? *v : QEN_String(def);
  }
  int32_t GetInt(const char* name, int32_t def) const {
    const QEN_String* v = Find(name);
    return v ? v->ToInt() : def;
  }
  float GetFloat(const char* name, float def) const {
    const QEN_String* v = Find(name);
    return v ? v->ToFloat() : def;
  }
  uint32_t GetColor(const char* name, uint32_t def) const {
    const QEN_String* v = Find(name);
    if (!v || v->IsEmpty()) return def;
    uint32_t color = 0;
    for (int pair = 0; pair < 4; ++pair)
      color = (color << 8) | static_cast<uint32_t>(v->Mid(pair * 2, 2).ParseHex() & 255);
    return color;
  }

 private:
  std::vector<std::pair<QEN_String, QEN_String>> entries_;
};

void AppendCode(std::u16string& out, uint32_t code) { out.push_back(static_cast<char16_t>(code)); }

// Only names inside the game's file system: no drive, no leading separator, no "..".
bool IsSafeRelativeName(const QEN_String& name) {
  if (name.IsEmpty() || name.IsWide()) return false;
  const char* s = name.CStr();
  if (s[0] == '/' || s[0] == '\\') return false;
  if (std::strchr(s, ':')) return false;
  const char* p = s;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

QEN_String FromUnits(const std::u16string& text) { return TextDocUnitsToString(text); }

}  // namespace

// --- Sources

uint32_t TextDoc::ReadChar() {
  const int unit = sourceWide ? 2 : 1;
  uint32_t c = 0;
  if (sourcePos >= 0 && sourcePos + unit <= sourceSize) {
    const uint8_t* p = sourceData.data() + sourcePos;
    c = sourceWide ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : p[0];
  }
  sourcePos += unit;
  return c;
}

void TextDoc::UnreadChar() {
  // Past the end there is nothing to step back over.
  if (sourcePos > sourceSize) return;
  sourcePos -= sourceWide ? 2 : 1;
  if (sourcePos < 0) sourcePos = 0;
}

bool TextDoc::ParseString(const QEN_String& text, int position, bool escapes, bool tags) {
  const int n = text.GetLength();
  sourceWide = text.IsWide() ? 1 : 0;
  sourceData.clear();
  if (sourceWide) {
    const char16_t* w = text.WCStr();
    for (int i = 0; i < n; ++i) {
      sourceData.push_back(static_cast<uint8_t>(w[i] & 255));
      sourceData.push_back(static_cast<uint8_t>(w[i] >> 8));
    }
  } else {
    sourceData.assign(text.CStr(), text.CStr() + n);
  }
  sourceSize = static_cast<int32_t>(sourceData.size());
  sourcePos = 0;
  insertIndex = position;
  const bool ok = ParseMarkup(escapes, tags);
  NotifyVisualUpdate();
  return ok;
}

bool TextDoc::SetText(const QEN_String& text, bool escapes) {
  Reset();
  return ParseString(text, 0, escapes, false);
}

bool TextDoc::SetHTMLText(const QEN_String& text) {
  Reset();
  return ParseString(text, 0, true, true);
}

bool TextDoc::Load(const QEN_String& folder, const QEN_String& name, bool escapes, bool tags) {
  if (!IsSafeRelativeName(name)) {
    Log("TextDoc::Load -> refused file name <%s>", name.CStr());
    return false;
  }
  File* file = FileSystemOpen(folder, name);
  if (!file) return false;
  const int64_t size = file->GetSize();
  std::vector<uint8_t> data;
  if (size > 0 && size <= kMaxSourceBytes) {
    data.resize(static_cast<size_t>(size));
    data.resize(file->ReadBytes(data.data(), static_cast<uint32_t>(size)));
  }
  FileSystemClose(file);
  if (size > kMaxSourceBytes) {
    Log("TextDoc::Load -> file <%s> is too large", name.CStr());
    return false;
  }
  sourceWide = 0;
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    sourceWide = 1;
    data.erase(data.begin(), data.begin() + 2);
  }
  sourceData = std::move(data);
  sourceSize = static_cast<int32_t>(sourceData.size());
  sourcePos = 0;
  insertIndex = 0;
  Reset();
  Relayout();
  return ParseMarkup(escapes, tags);
}

// --- Reader

bool TextDoc::ParseMarkup(bool escapes, bool tags) {
  bool linkOpen = false;
  if (sourceSize > 0) {
    do {
      const uint32_t c = ReadChar();
      if (c == '<' && tags) {
        ParseTag(linkOpen);
      } else if (c == 10) {
        InsertItem(new QEN_TextItem_Return());
      } else if (c == 13) {
        if (ReadChar() == 10)
          InsertItem(new QEN_TextItem_Return());
        else
          UnreadChar();
      } else if (c == 9) {
        InsertItem(new QEN_TextItem_Tab());
      } else if (c == ' ') {
        uint32_t next = c;
        while (next == ' ' && sourcePos <= sourceSize) {
          if (CanAddCharacter()) InsertItem(new QEN_TextItem_Space());
          next = ReadChar();
        }
        UnreadChar();
      } else if (c == '\\' && escapes) {
        const uint32_t e = ReadChar();
        if (e == 'n' || e == 'r') {
          InsertItem(new QEN_TextItem_Return());
        } else if (e == 't') {
          InsertItem(new QEN_TextItem_Tab());
        } else if (e >= '0' && e <= '9') {
          currentStyle = GetStyleById(static_cast<int>(e - '0'));
        }
      } else if (c == '\\') {
        if (CanAddCharacter()) InsertItem(new QEN_TextItem_Char('\\'));
      } else {
        uint32_t next = c;
        for (;;) {
          if (CanAddCharacter()) {
            auto* item = new QEN_TextItem_CharEx(static_cast<uint16_t>(next));
            item->style = currentStyle;
            InsertItem(item);
          }
          next = ReadChar();
          if (sourcePos > sourceSize) break;
          if (next == '\\' || next < 33 || (tags && next == '<')) {
            UnreadChar();
            break;
          }
        }
      }
    } while (sourcePos < sourceSize && CanAddCharacter());
  }
  sourceData.clear();
  Relayout();
  return true;
}

void TextDoc::ParseTag(bool& linkOpen) {
  uint32_t c = ReadChar();
  while (c == ' ' && sourcePos < sourceSize) c = ReadChar();
  std::u16string nameUnits;
  while (c != ' ' && c != '>' && sourcePos <= sourceSize) {
    AppendCode(nameUnits, c);
    c = ReadChar();
  }
  TagAttributes attributes;
  if (c != '>') {
    for (;;) {
      c = ReadChar();
      while (c == ' ' && sourcePos < sourceSize) c = ReadChar();
      if (c == '>' || sourcePos > sourceSize) break;
      std::u16string attrName, value;
      while (c != '=' && sourcePos <= sourceSize) {
        AppendCode(attrName, c);
        c = ReadChar();
      }
      while (c != '"' && !(c >= '0' && c <= '9') && sourcePos <= sourceSize) c = ReadChar();
      if (c == '"') {
        c = ReadChar();
        while (c != '"' && sourcePos <= sourceSize) {
          AppendCode(value, c);
          c = ReadChar();
        }
        c = ReadChar();
      } else {
        while (c >= '0' && c <= '9' && sourcePos <= sourceSize) {
          AppendCode(value, c);
          c = ReadChar();
        }
      }
      if (sourcePos <= sourceSize) attributes.Add(FromUnits(attrName), FromUnits(value));
      if (c == '>' || sourcePos > sourceSize) break;
    }
  }
  if (sourcePos > sourceSize) return;  // cut off: not acted on
  const QEN_String name = FromUnits(nameUnits);

  if (SameNoCase(name, "link")) {
    if (!host->HasHandler(this, TEXTDOC_EVENT_LINK_ENTER) && !host->HasHandler(this, TEXTDOC_EVENT_LINK_LEAVE))
      return;
    if (linkOpen) Log("Link was opened");
    InsertItem(new QEN_TextItem_Link(true, attributes.Get("url", "")));
    linkOpen = true;
  } else if (SameNoCase(name, "/link")) {
    if (!linkOpen) return;
    InsertItem(new QEN_TextItem_Link(false, QEN_String()));
    linkOpen = false;
  } else if (SameNoCase(name, "image")) {
    const QEN_String file = attributes.Get("file", "");
    QEN_Texture* texture = nullptr;
    // Markup may come from outside (chat, downloads): only names inside the game's files.
    if (IsSafeRelativeName(file) && render) texture = render->LoadTexture(file, 0, true);
    if (!texture) {
      Log("Image file not found: %s", file.CStr());
      return;
    }
    auto* image = new QEN_TextItem_Image();
    image->texture = texture;
    image->tagWidth =
        attributes.GetFloat("width", static_cast<float>(texture->askedWidth) * render->Screen().screenScaleX);
    image->tagHeight =
        attributes.GetFloat("height", static_cast<float>(texture->askedHeight) * render->Screen().screenScaleY);
    image->width = image->tagWidth;
    image->height = image->tagHeight;
    image->offsetX = attributes.GetInt("offsetx", 0);
    image->offsetY = attributes.GetInt("offsety", 0);
    InsertItem(image);
  } else if (SameNoCase(name, "style")) {
    ApplyStyleTag(&attributes);
  } else if (SameNoCase(name, "var")) {
    const QEN_String value = GetVariable(attributes.Get("id", ""));
    for (int i = 0; i < value.GetLength(); ++i) {
      if (!CanAddCharacter()) break;
      const uint16_t code = value.IsWide() ? static_cast<uint16_t>(value.WCStr()[i])
                                           : static_cast<uint16_t>(static_cast<uint8_t>(value.CStr()[i]));
      InsertItem(new QEN_TextItem_Char(code));
    }
  } else if (SameNoCase(name, "br")) {
    InsertItem(new QEN_TextItem_Return());
  } else if (SameNoCase(name, "color")) {
    auto* color = new QEN_TextItem_Color();
    color->hasForeground = attributes.Find("fg") != nullptr;
    color->hasBackground = attributes.Find("bg") != nullptr;
    color->foreground = attributes.GetColor("fg", 0);
    color->background = attributes.GetColor("bg", 0);
    InsertItem(color);
  }
}

void TextDoc::ApplyStyleTag(const void* raw) {
  const TagAttributes& a = *static_cast<const TagAttributes*>(raw);
  const int id = a.GetInt("id", -1);
  TextDocStyle* existing = id >= 0 ? GetStyleById(id) : nullptr;
  if (existing) {
    const QEN_String fontName = a.Get("fontname", "");
    const int fw = a.GetInt("fontw", -1), fh = a.GetInt("fonth", -1), flags = a.GetInt("fontflags", -1);
    const uint32_t fg = a.GetColor("colorFG", existing->colorFG);
    const uint32_t bg = a.GetColor("colorBG", existing->colorBG);
    const bool sameFont = existing->font && (fontName.IsEmpty() || fontName.CompareNoCase(existing->fontName) == 0) &&
                          (fw == -1 || static_cast<float>(fw) == existing->fontWidth) &&
                          (fh == -1 || static_cast<float>(fh) == existing->fontHeight) &&
                          (flags == -1 || flags == existing->fontFlags);
    if (sameFont)
      SetStyleWithFont(id, existing->font, fg, bg);
    else
      SetStyle(id, fontName, static_cast<float>(std::max(fw, 0)), static_cast<float>(std::max(fh, 0)),
               std::max(flags, 0), fg, bg);
    currentStyle = GetStyleById(id);
    return;
  }
  QEN_String fontName = a.Get("fontname", "");
  const float fw = static_cast<float>(a.GetInt("fontw", 0));
  float fh = static_cast<float>(a.GetInt("fonth", 0));
  const int flags = a.GetInt("fontflags", 0);
  const uint32_t fg = a.GetColor("colorFG", 0xFF000000u), bg = a.GetColor("colorBG", 0xFFFFFFFFu);
  TextDocStyle* found = FindStyle(fontName, fw, fh, flags, fg, bg);
  if (!found) {
    if (fontName.IsEmpty()) fontName = "Arial";
    if (fh == 0.0f) fh = 16.0f;
    found = NewStyle(nextStyleId++, fontName, fw, fh, flags, fg, bg);
  }
  currentStyle = found;
}

// --- Writer

QEN_String TextDoc::FormatColor(uint32_t color) {
  QEN_String out;
  out.Format("%02x%02x%02x%02x", (color >> 24) & 255, (color >> 16) & 255, (color >> 8) & 255, color & 255);
  return out;
}

namespace {

void AppendStyleTag(std::u16string& out, const TextDocStyle& s) {
  QEN_String tag;
  tag.Format("<style id=\"%d\" fontname=\"", s.id);
  QEN_String rest;
  rest.Format("\" fontw=\"%f\" fonth=\"%f\" fontflags=\"%u\" colorFG=\"%s\" colorBG=\"%s\">", s.fontWidth,
              s.fontHeight, static_cast<unsigned>(s.fontFlags), TextDoc::FormatColor(s.colorFG).CStr(),
              TextDoc::FormatColor(s.colorBG).CStr());
  for (int i = 0; i < tag.GetLength(); ++i) out.push_back(static_cast<uint8_t>(tag.CStr()[i]));
  if (s.fontName.IsWide())
    out.append(s.fontName.WCStr(), static_cast<size_t>(s.fontName.GetLength()));
  else
    for (int i = 0; i < s.fontName.GetLength(); ++i) out.push_back(static_cast<uint8_t>(s.fontName.CStr()[i]));
  for (int i = 0; i < rest.GetLength(); ++i) out.push_back(static_cast<uint8_t>(rest.CStr()[i]));
}

void AppendAscii(std::u16string& out, const QEN_String& text) {
  for (int i = 0; i < text.GetLength(); ++i) out.push_back(static_cast<uint8_t>(text.CStr()[i]));
}

}  // namespace

bool TextDoc::GetHTMLText(QEN_String& out, int position, int count) {
  const int total = GetItemCount();
  if (position < 0 || position >= total) return false;
  int toVisit = (count >= 0 && count <= total) ? count : total;
  std::u16string text;
  TextDocStyle* style0 = GetStyleById(0);
  if (position == 0 && style0) AppendStyleTag(text, *style0);
  const TextDocStyle* previous = nullptr;
  for (int i = position; i < total && toVisit > 0; ++i, --toVisit) {
    const QEN_TextItem* item = items[static_cast<size_t>(i)];
    switch (item->kind) {
      case TEXTDOC_ITEM_TYPE_RETURN:
        AppendAscii(text, QEN_String("<br>"));
        break;
      case TEXTDOC_ITEM_TYPE_IMAGE: {
        const auto* image = static_cast<const QEN_TextItem_Image*>(item);
        QEN_String tag;
        tag.Format("<image file=\"%s\" width=\"%f\" height=\"%f\" >", image->texture ? image->texture->name.CStr() : "",
                   image->tagWidth, image->tagHeight);
        AppendAscii(text, tag);
        break;
      }
      case TEXTDOC_ITEM_TYPE_CHAREX: {
        const TextDocStyle* s = item->style ? item->style : style0;
        if (s && s != previous) {
          AppendStyleTag(text, *s);
          previous = s;
        }
        text.push_back(static_cast<char16_t>(item->GetCharCode()));
        break;
      }
      case TEXTDOC_ITEM_TYPE_CHAR:
      case TEXTDOC_ITEM_TYPE_SPACE:
      case TEXTDOC_ITEM_TYPE_TAB:
        text.push_back(static_cast<char16_t>(item->GetCharCode()));
        break;
      default:
        break;
    }
  }
  out = FromUnits(text);
  return true;
}
