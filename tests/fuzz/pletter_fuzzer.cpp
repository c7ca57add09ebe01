// Fuzz target for the Pletter unpacker: the input is a packed stream,
// unpacked into an output of a bounded size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/codecs/pletter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::vector<uint8_t> output(static_cast<size_t>(data[0]) << 8 | 0xff);
  PletterUnpack(data + 1, static_cast<uint32_t>(size - 1), output.data(), static_cast<uint32_t>(output.size()));
  return 0;
}
