// Fuzz target for the file object's readers over memory and the text codecs:
// the first byte picks the encoding and the reads, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 16)) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  const auto n = static_cast<uint32_t>(bytes.size());

  File file;
  if (!file.OpenMemory(bytes.data(), n, mode & 3, false)) return 0;
  switch ((mode >> 2) & 3) {
    case 0: {
      char line[64];
      while (file.ReadLine(line, sizeof line)) {
      }
      break;
    }
    case 1: {
      char16_t line[64];
      while (file.ReadLineWide(line, 64)) {
      }
      break;
    }
    case 2: {
      QEN_String text;
      for (int i = 0; i < 256 && file.ReadText(text, 48, (mode & 0x10) != 0) > 0; ++i) {
      }
      break;
    }
    default: {
      // Typed values and sized strings, as the engine's own records read them.
      QEN_String text;
      char buffer[32];
      for (int i = 0; i < 64 && !file.IsEOF(); ++i) {
        file.ReadInt();
        file.ReadDouble();
        file.ReadString(text);
        file.ReadSizedString(text);
        file.ReadCString(buffer, sizeof buffer);
        file.ReadSizedCString(buffer, sizeof buffer);
      }
      break;
    }
  }
  file.Close();

  const char* text = reinterpret_cast<const char*>(bytes.data());
  const int count = static_cast<int>(n);
  QEN_String s;
  s.FromUTF8(text, count);
  s.ToUTF8();
  // The escaped-text reader takes a terminated text; count is its output room.
  const std::string terminated(text, n);
  s.DecodeHTML(terminated.c_str(), count);
  s.EncodeHTML();
  s.SetHex(bytes.data(), count);
  QEN_String(s.CStr()).DecodeHex();
  QEN_String raw;
  raw.FromUTF8(text, count);
  raw.DecodeHex();
  raw.DecodeBase64();
  return 0;
}
