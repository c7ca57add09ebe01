// Fuzz target for TextDoc markup: the first byte picks escapes, tags or the
// HTML form; the rest is the text. The document is laid out, written back as
// HTML and read again, then edited and undone.
#include <cstddef>
#include <cstdint>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "textdoc/text_doc.h"

namespace {

class FuzzHost : public TextDocHost {
 public:
  bool HasHandler(TextDoc*, int) override { return true; }
  void FireEvent(TextDoc*, int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  LogSetMode(LOG_MODE_FILE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 14)) return 0;
  const uint8_t mode = data[0];
  QEN_String text;
  text.FromUTF8(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  FuzzHost host;
  TextDoc doc(nullptr, &host);
  // Fixed metrics: style 0 without a font.
  doc.SetStyle(0, QEN_String(""), 8, 12, 0, 0xFF000000u, 0xFFFFFFFFu);
  doc.SetSize(static_cast<float>(40 + (mode >> 4) * 16), 200.0f);
  if (mode & 1) {
    doc.SetHTMLText(text);
  } else {
    doc.ParseString(text, 0, (mode & 2) != 0, (mode & 4) != 0);
  }
  doc.Relayout();
  QEN_String html;
  if (doc.GetHTMLText(html, 0, -1)) {
    TextDoc again(nullptr, &host);
    again.SetStyle(0, QEN_String(""), 8, 12, 0, 0xFF000000u, 0xFFFFFFFFu);
    again.SetHTMLText(html);
  }
  QEN_String plain;
  doc.GetText(plain, 0, -1);
  int count = doc.GetItemCount();
  doc.InsertText(text, count / 2, (mode & 2) != 0, (mode & 8) != 0);
  doc.DeleteText(count / 3, static_cast<unsigned>(count / 2));
  doc.Relayout();
  doc.Undo();
  doc.Undo();
  doc.Relayout();
  return 0;
}
