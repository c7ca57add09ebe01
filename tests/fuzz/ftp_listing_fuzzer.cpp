// Fuzz target for FTP listings: the input is a listing as a server sends it,
// cut into lines as the session cuts it and read both as MLSD fact lines and
// as "ls -l" lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ftp_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string listing(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    plat::FtpEntry entry;
    plat::FtpParseMlsdLine(line, &entry);
    plat::FtpEntry listed;
    plat::FtpParseListLine(line, 2026, &listed);
    start = end + 1;
  }
  return 0;
}
