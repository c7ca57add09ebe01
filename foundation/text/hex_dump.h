// The log's hex dump of a byte block: 16 bytes a line, offset, hex pairs and
// the bytes as characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The lines for count bytes from start (or up to size, whichever ends first).
// A short last line is padded so that its character column stays aligned.
std::vector<std::string> HexDumpLines(const uint8_t* data, size_t size, size_t start, size_t count);
// Writes those lines to the log.
void LogHexDump(const uint8_t* data, size_t size, size_t start, size_t count);
