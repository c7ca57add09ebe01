// Fuzz target for the JSON reader: the input is a document, read, printed,
// and the printed text read back. The first byte picks the text's form: bit 0
// set reads the rest as UTF-16LE units (names and strings above 255 take the
// escaped path), clear as bytes up to the first zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/containers/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  QEN_String text;
  if (data[0] & 1) {
    std::u16string wide;
    for (size_t i = 1; i + 1 < size; i += 2) {
      const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
      if (!unit) break;
      wide += unit;
    }
    text = QEN_String(wide.c_str());
  } else {
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    text = QEN_String(bytes.c_str());
  }
  JSONReader reader;
  if (!reader.Parse(text)) return 0;
  QEN_String printed;
  reader.ToString(printed);
  JSONReader again;
  again.Parse(printed);
  QEN_String reprinted;
  again.ToString(reprinted);
  return 0;
}
