// MSX CAS images: records that each follow the 8-byte CAS header. Every record
// becomes a KansasBlock in the MSX 1200-baud encoding, so the BIOS reads the
// tape as it reads a real cassette.
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

constexpr uint8_t kCasHeader[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};

// 1200 baud: a 0 bit is one 1200 Hz cycle (two pulses of 1458 T), a 1 bit
// two 2400 Hz cycles (four pulses of 729 T); one start bit 0, eight data bits
// least significant first, two stop bits 1. The pilot is a 2400 Hz tone.
constexpr uint16_t kCasZeroPulse = 1458;
constexpr uint16_t kCasOnePulse = 729;
constexpr uint8_t kCasPulsesPerBit = 0x24;
constexpr uint8_t kCasFraming = 0x54;
// Pilot pulses as the block states them; the block plays a quarter as pairs:
// 16000 cycles before a file's first record, 4000 before the others.
constexpr uint16_t kCasLongPilot = 64000;
constexpr uint16_t kCasShortPilot = 16000;
// Silence after a file's last record; none between the records of one file.
constexpr uint16_t kCasFileGapMs = 1000;

enum class CasType { kAscii, kBinary, kBasic, kCustom };

CasType TypeOf(const uint8_t* bytes) {
  for (uint8_t marker : {uint8_t(0xEA), uint8_t(0xD0), uint8_t(0xD3)}) {
    bool all = true;
    for (int i = 0; i < 10; ++i) all = all && bytes[i] == marker;
    if (all) return marker == 0xEA ? CasType::kAscii : marker == 0xD0 ? CasType::kBinary : CasType::kBasic;
  }
  return CasType::kCustom;
}

struct CasRecord {
  std::vector<uint8_t> bytes;
  bool first_of_file;
};

}  // namespace

int ZX_Tape::LoadCAS(const QEN_String& name) {
  Release();
  halted_ = 1;
  file_name_ = "";
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return 1;
  const int64_t file_size = file->GetSize();
  std::vector<uint8_t> image;
  bool read = file_size >= 0 && file_size <= kZKMaxImageBytes;
  if (read) {
    image.resize(size_t(file_size));
    read = image.empty() || file->ReadBytes(image.data(), uint32_t(image.size())) == image.size();
  }
  FileSystemClose(file);
  if (!read) {
    Log("CAS :: File corrupt");
    return 1;
  }
  const size_t size = image.size();
  size_t base = 0;
  while (base < size && image[base] == 0x1A) ++base;
  // Headers sit on 8-byte steps from the first one; a record runs up to the
  // next header or the end of the file.
  std::vector<size_t> headers;
  for (size_t at = base; at + 8 <= size; at += 8)
    if (std::memcmp(image.data() + at, kCasHeader, 8) == 0) headers.push_back(at);
  for (size_t at = base; at + 8 <= size && (headers.empty() || at < headers.front()); at += 8)
    Log("CAS :: NO HEADER FOUND!");

  std::vector<CasRecord> records;
  int result = 0;
  // What the next records are: a file's header, or the body of the file named.
  enum { kHeader, kAsciiBody, kBinaryBody, kBasicBody } expect = kHeader;
  for (size_t i = 0; i < headers.size() && result == 0; ++i) {
    const size_t from = headers[i] + 8;
    const size_t to = i + 1 < headers.size() ? headers[i + 1] : size;
    const uint8_t* p = image.data() + from;
    const size_t n = to - from;
    switch (expect) {
      case kHeader: {
        if (n < 10) {
          Log("CAS :: File corrupt");
          result = 1;
          break;
        }
        const CasType type = TypeOf(p);
        if (type == CasType::kCustom) {
          Log("CAS CUSTOM DATA!");
          records.push_back({std::vector<uint8_t>(p, p + n), true});
          break;
        }
        // Ten type bytes and the six-character name.
        records.push_back({std::vector<uint8_t>(p, p + (n < 16 ? n : 16)), true});
        expect = type == CasType::kAscii ? kAsciiBody : type == CasType::kBinary ? kBinaryBody : kBasicBody;
        break;
      }
      case kAsciiBody:
        // 256-byte records until the one that holds the end-of-text mark.
        records.push_back({std::vector<uint8_t>(p, p + n), false});
        if (std::memchr(p, 0x1A, n)) expect = kHeader;
        break;
      case kBinaryBody: {
        // Start, end and run address, then end - start + 1 program bytes.
        if (n < 6) {
          Log("CAS :: File corrupt");
          result = 1;
          break;
        }
        const uint32_t start = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        const uint32_t end = uint32_t(p[2]) | uint32_t(p[3]) << 8;
        if (end < start || end - start + 1 > n - 6) {
          Log("CAS :: File corrupt");
          result = 1;
          break;
        }
        records.push_back({std::vector<uint8_t>(p, p + 6 + (end - start + 1)), false});
        expect = kHeader;
        break;
      }
      case kBasicBody:
        records.push_back({std::vector<uint8_t>(p, p + n), false});
        expect = kHeader;
        break;
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const bool last_of_file = i + 1 == records.size() || records[i + 1].first_of_file;
    auto* block = new KansasBlock(this);
    block->Set(last_of_file ? kCasFileGapMs : 0, kCasOnePulse,
               records[i].first_of_file ? kCasLongPilot : kCasShortPilot, kCasZeroPulse, kCasOnePulse, kCasPulsesPerBit,
               kCasFraming, std::move(records[i].bytes));
    AppendBlock(block);
  }
  StartChain();
  if (result == 0) file_name_ = name;
  return result;
}
