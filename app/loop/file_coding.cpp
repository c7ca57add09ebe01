#include "app/loop/file_coding.h"

#include <cstdio>
#include <vector>

#include "foundation/core/log.h"
#include "platform/fs.h"

bool FileCoding(const char* input, const char* output, int32_t key) {
  FILE* in = plat::OpenFile(input ? input : "", "rb");
  if (!in) {
    Log("Fail!");
    return false;
  }
  FILE* out = plat::OpenFile(output ? output : "", "wb");
  if (!out) {
    fclose(in);
    Log("Fail!");
    return false;
  }
  const uint8_t k = static_cast<uint8_t>(key & 0xFF);
  std::vector<uint8_t> block(64 * 1024);
  bool ok = true;
  size_t n;
  while ((n = fread(block.data(), 1, block.size(), in)) > 0) {
    for (size_t i = 0; i < n; ++i) block[i] ^= k;
    if (fwrite(block.data(), 1, n, out) != n) ok = false;
  }
  if (ferror(in)) ok = false;
  if (fputc(k, out) == EOF) ok = false;
  fclose(in);
  if (fclose(out) != 0) ok = false;
  // A short write must not pass for a finished pack.
  if (!ok) {
    Log("Fail!");
    return false;
  }
  Log("Completed!");
  return true;
}
