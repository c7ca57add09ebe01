// A TextDoc host for tests: records events, answers "has a handler" per event
// and places the mouse where the test says.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "textdoc/text_doc.h"

namespace tdtest {

class RecordingHost : public TextDocHost {
 public:
  bool HasHandler(TextDoc*, int event) override { return event >= 0 && event < 8 && handlers[event]; }
  void FireEvent(TextDoc*, int event, const char* argument) override { events.emplace_back(event, argument); }
  // Recorded as "<handle> [<text>]": the text stays one value.
  void FireTextEvent(TextDoc* doc, int event, const QEN_String& text) override {
    events.emplace_back(event, std::to_string(doc->GetHandle()) + " [" + text.CStr() + "]");
  }
  bool IsMouseInRect(float x, float y, float w, float h) override {
    return mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + h;
  }
  std::vector<std::string> Of(int event) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.first == event) out.push_back(e.second);
    return out;
  }

  bool handlers[8] = {};
  float mouseX = -1000.0f, mouseY = -1000.0f;
  std::vector<std::pair<int, std::string>> events;
};

// Style 0 without a font: every character is 8 wide and 12 high, so layouts
// are exact numbers.
inline void UseFixedMetrics(TextDoc& doc) { doc.SetStyle(0, QEN_String(""), 8, 12, 0, 0xFF000000u, 0xFFFFFFFFu); }

// The item kinds of a document, one letter each (the character itself for
// characters; R return, T tab, I image, L link, C colour, E end).
inline std::string Kinds(const TextDoc& doc) {
  std::string out;
  for (const QEN_TextItem* item : doc.items) {
    switch (item->kind) {
      case TEXTDOC_ITEM_TYPE_RETURN: out += 'R'; break;
      case TEXTDOC_ITEM_TYPE_IMAGE: out += 'I'; break;
      case TEXTDOC_ITEM_TYPE_SPACE: out += ' '; break;
      case TEXTDOC_ITEM_TYPE_TAB: out += 'T'; break;
      case TEXTDOC_ITEM_TYPE_LINK: out += 'L'; break;
      case TEXTDOC_ITEM_TYPE_COLOR: out += 'C'; break;
      case TEXTDOC_ITEM_TYPE_EOF: out += 'E'; break;
      default: out += static_cast<char>(item->GetCharCode()); break;
    }
  }
  return out;
}

}  // namespace tdtest
