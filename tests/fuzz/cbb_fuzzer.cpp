// Fuzz target for the .cbb unpacker: the input is a packed block, unpacked
// with and without its header into an output of a bounded size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/codecs/cbb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  // The first byte picks the room the caller gives, so both "fits" and
  // "too large" are reached.
  std::vector<uint8_t> output(static_cast<size_t>(data[0]) << 8 | 0xff);
  CbbDepack(output.data(), static_cast<uint32_t>(output.size()), data + 1, static_cast<uint32_t>(size - 1), true);
  CbbDepack(output.data(), static_cast<uint32_t>(output.size()), data + 1, static_cast<uint32_t>(size - 1), false);
  return 0;
}
