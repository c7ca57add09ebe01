#include "foundation/text/hex_dump.h"

#include <cstdio>

#include "foundation/core/log.h"

std::vector<std::string> HexDumpLines(const uint8_t* data, size_t size, size_t start, size_t count) {
  std::vector<std::string> lines;
  if (!data || start >= size) return lines;
  const size_t end = count < size - start ? start + count : size;
  for (size_t line = start; line < end; line += 16) {
    char part[24];
    std::snprintf(part, sizeof part, "%08zx", line);
    std::string text = part;
    text += "| ";
    std::string characters;
    for (size_t i = 0; i < 16; ++i) {
      if (line + i < end) {
        const uint8_t b = data[line + i];
        std::snprintf(part, sizeof part, "%02x", b);
        text += part;
        characters += b < 32 ? '.' : static_cast<char>(b);
      } else {
        text += "  ";
      }
      if (i & 1) text += ' ';
    }
    text += "| ";
    text += characters;
    lines.push_back(std::move(text));
  }
  return lines;
}

void LogHexDump(const uint8_t* data, size_t size, size_t start, size_t count) {
  for (const std::string& line : HexDumpLines(data, size, start, count)) Log("%s", line.c_str());
}
