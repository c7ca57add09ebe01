// MKI (MAKI01) and MAG readers: the 16- and 256-colour picture formats of
// Japanese home computers, decoded into 24-bit red, green, blue. Both work on
// the whole file in memory; every read and every copy is bounded, and data
// beyond the file or before the first decoded byte reads as 0.
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

struct Bytes {
  const uint8_t* data;
  uint32_t size;
  uint8_t At(uint64_t at) const { return at < size ? data[at] : 0; }
  uint16_t At16(uint64_t at) const { return static_cast<uint16_t>(At(at) | At(at + 1) << 8); }
  uint32_t At32(uint64_t at) const { return At16(at) | static_cast<uint32_t>(At16(at + 2)) << 16; }
};

// A read position that yields 0 once past the end.
struct Cursor {
  const Bytes* bytes;
  uint64_t at;
  uint8_t Next() { return bytes->At(at++); }
};

bool SetUpRGB(TextureIOImage* image, uint32_t width, uint32_t height) {
  image->width = width;
  image->height = height;
  image->sourceBits = 24;
  image->pixelFormat = 24;
  image->hasAlpha = 0;
  image->mipLevels = 0;
  image->layout = TEXTUREIO_LAYOUT_RGB;
  return AllocatePixels(image, width * 3, height);
}

// --- MKI

constexpr uint32_t kMkiWidth = 640, kMkiHeight = 400;
constexpr uint32_t kMkiRowBytes = kMkiWidth / 2;
constexpr uint32_t kMkiCells = kMkiWidth / 8;  // 4-bit cells per row
constexpr uint32_t kMkiFlagA = 96, kMkiFlagASize = 1000;

uint8_t MkiComponent(uint8_t c) { return c < 16 ? 0 : static_cast<uint8_t>((c & 0xF0) | 0x0F); }

void DecodeMki(TextureIOImage* image, const Bytes& file, uint8_t* cells, uint8_t* packed) {
  uint8_t palette[16][3];  // red, green, blue
  for (int i = 0; i < 16; ++i) {
    palette[i][1] = MkiComponent(file.At(48 + i * 3));
    palette[i][0] = MkiComponent(file.At(48 + i * 3 + 1));
    palette[i][2] = MkiComponent(file.At(48 + i * 3 + 2));
  }
  Cursor in = {&file, kMkiFlagA + kMkiFlagASize};
  for (uint32_t band = 0; band < kMkiHeight / 4; ++band)
    for (uint32_t x = 0; x < kMkiCells; ++x) {
      uint32_t bit = band * kMkiCells + x;
      if (!((file.At(kMkiFlagA + bit / 8) >> (7 - bit % 8)) & 1)) continue;
      uint8_t a = in.Next(), b = in.Next();
      cells[(band * 4) * kMkiCells + x] = a >> 4;
      cells[(band * 4 + 1) * kMkiCells + x] = a & 15;
      cells[(band * 4 + 2) * kMkiCells + x] = b >> 4;
      cells[(band * 4 + 3) * kMkiCells + x] = b & 15;
    }
  for (uint32_t r = 0; r < kMkiHeight; ++r)
    for (uint32_t x = 0; x < kMkiCells; ++x) {
      uint8_t cell = cells[r * kMkiCells + x];
      for (int k = 0; k < 4; ++k)
        packed[r * kMkiRowBytes + x * 4 + k] = (cell & (8 >> k)) ? in.Next() : 0;
    }
  const bool fourRows = file.size >= 8 && std::memcmp(file.data, "MAKI01B ", 8) == 0;
  const uint32_t distance = (fourRows ? 4 : 2) * kMkiRowBytes;
  for (uint32_t p = distance; p < kMkiRowBytes * kMkiHeight; ++p) packed[p] ^= packed[p - distance];
  uint8_t* d = image->pixels;
  for (uint32_t p = 0; p < kMkiRowBytes * kMkiHeight; ++p) {
    std::memcpy(d, palette[packed[p] >> 4], 3);
    std::memcpy(d + 3, palette[packed[p] & 15], 3);
    d += 6;
  }
}

// --- MAG

const uint8_t kCopyX[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
const uint8_t kCopyY[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

struct MagMachine {
  char name[5];
  uint8_t code;
};
const MagMachine kMachines[] = {{"X68K", 0x68}, {"XGE ", 0x68}, {"XPST", 0x68},
                                {"88VA", 0x88}, {"TIF2", 0x99}, {"BMP ", 0x99}};

struct MagHeader {
  uint32_t h;  // where the header starts
  uint8_t machine;
  uint8_t flag;
  uint8_t mode;
  uint16_t left, top, right, bottom;
  uint32_t flagA, flagB, pixels;  // absolute positions
};

bool ReadMagHeader(const Bytes& file, MagHeader* m) {
  uint32_t at = 12;
  while (at < file.size && file.data[at] != 0x1A) ++at;
  m->h = at < file.size ? at + 1 : file.size;
  const uint32_t h = m->h;
  m->machine = file.At(h + 1);
  m->flag = file.At(h + 2);
  m->mode = file.At(h + 3);
  m->left = file.At16(h + 4);
  m->top = file.At16(h + 6);
  m->right = file.At16(h + 8);
  m->bottom = file.At16(h + 10);
  m->flagA = h + file.At32(h + 12);
  m->flagB = h + file.At32(h + 16);
  m->pixels = h + file.At32(h + 24);
  if (m->machine != 0) return true;
  for (const MagMachine& known : kMachines)
    if (file.size >= 12 && std::memcmp(file.data + 8, known.name, 4) == 0) {
      m->machine = known.code;
      return true;
    }
  return false;
}

struct MagFormat {
  int depth;  // bits per palette component
  int yjk;    // 0: palette only; 1 to 3: YJK kinds
};

MagFormat FormatOf(const MagHeader& m) {
  if (m.machine == 3) {
    switch (m.flag) {
      case 0: case 4: case 84: return {4, 0};
      case 36: return {8, 1};
      case 52: return {8, 2};
      case 68: return {8, 3};
      default: return {8, 0};
    }
  }
  if (m.machine == 0x68) return {5, 0};
  if (m.machine == 0x99) return {8, 0};
  return {4, 0};
}

uint8_t Widen(uint8_t c, int d) {
  uint32_t v = c & (((1u << d) - 1) << (8 - d));
  return static_cast<uint8_t>(v + (v >> d) + (v >> (2 * d)));
}

// Fills out (rows x length bytes) from the flag and pixel streams.
void DecodeMagData(const Bytes& file, const MagHeader& m, uint32_t length, uint64_t total, uint8_t* flags,
                   uint8_t* out) {
  const uint32_t flagCount = length / 4;
  Cursor b = {&file, m.flagB}, p = {&file, m.pixels};
  uint32_t f = 0;
  for (uint64_t w = 0, step = 0; w < total; w += 4, ++step) {
    if ((file.At(uint64_t{m.flagA} + step / 8) >> (7 - step % 8)) & 1) flags[f] ^= b.Next();
    for (int unit = 0; unit < 2; ++unit) {
      uint8_t code = unit == 0 ? flags[f] >> 4 : flags[f] & 15;
      uint64_t dst = w + unit * 2;
      if (code == 0) {
        out[dst] = p.Next(), out[dst + 1] = p.Next();
        continue;
      }
      uint64_t back = kCopyX[code] * 2u + uint64_t{kCopyY[code]} * length;
      bool inside = back <= dst;
      out[dst] = inside ? out[dst - back] : 0;
      out[dst + 1] = inside ? out[dst - back + 1] : 0;
    }
    f = (f + 1) % flagCount;
  }
}

int32_t YJKWiden(uint32_t v) {
  int32_t s = static_cast<int32_t>((v * 511 + 31) / 63);
  return (s & 0x100) ? s - 512 : s;
}

uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One row of a YJK picture: J and K per group of four bytes, optionally blended
// across group boundaries (kind 3), then luminance per byte.
void DecodeYJKRow(const uint8_t* row, uint32_t length, int kind, const uint8_t (*palette)[3], uint8_t* d,
                  int32_t* js, int32_t* ks) {
  for (uint32_t g = 0; g < length / 4; ++g) {
    const uint8_t* b = row + g * 4;
    int32_t k = YJKWiden(((b[1] & 7u) << 3) | (b[0] & 7u));
    int32_t j = YJKWiden(((b[3] & 7u) << 3) | (b[2] & 7u));
    for (int i = 0; i < 4; ++i) js[g * 4 + i] = j, ks[g * 4 + i] = k;
  }
  if (kind == 3 && length > 6) {
    static const int kWeights[4][2] = {{7, 1}, {5, 3}, {3, 5}, {1, 7}};
    for (uint32_t g = 0; g + 1 < length / 4; ++g) {
      int32_t ja = js[g * 4], jb = js[g * 4 + 4], ka = ks[g * 4], kb = ks[g * 4 + 4];
      for (int i = 0; i < 4; ++i) {
        js[g * 4 + 2 + i] = (kWeights[i][0] * ja + kWeights[i][1] * jb) / 8;
        ks[g * 4 + 2 + i] = (kWeights[i][0] * ka + kWeights[i][1] * kb) / 8;
      }
    }
  }
  for (uint32_t x = 0; x < length; ++x, d += 3) {
    uint8_t v = row[x];
    if (kind != 3 && (v & 8)) {
      std::memcpy(d, palette[v >> 4], 3);
      continue;
    }
    int32_t y = ((v >> 3) * 255 + 15) / 31;
    d[0] = Clamp(y + js[x]);
    d[1] = Clamp(y + ks[x]);
    d[2] = Clamp((5 * y - 2 * js[x] - ks[x]) / 4);
  }
}

void ToPixels(TextureIOImage* image, const uint8_t* data, uint32_t length, const MagFormat& format, bool colors16,
              const uint8_t (*palette)[3], int32_t* js, int32_t* ks) {
  for (uint32_t r = 0; r < image->height; ++r) {
    const uint8_t* row = data + uint64_t{r} * length;
    uint8_t* d = image->pixels + uint64_t{r} * image->pitch;
    if (format.yjk) {
      DecodeYJKRow(row, length, format.yjk, palette, d, js, ks);
    } else if (colors16) {
      for (uint32_t x = 0; x < length; ++x, d += 6) {
        std::memcpy(d, palette[row[x] >> 4], 3);
        std::memcpy(d + 3, palette[row[x] & 15], 3);
      }
    } else {
      for (uint32_t x = 0; x < length; ++x, d += 3) std::memcpy(d, palette[row[x]], 3);
    }
  }
}

// One flag A bit steers four data bytes, so no byte of the file from flag A on
// stands for more than 32 bytes of picture data.
constexpr uint64_t kMagDataPerByte = 32;

bool DecodeMag(TextureIOImage* image, const Bytes& file, Refusal* why) {
  MagHeader m;
  if (!ReadMagHeader(file, &m)) return why->Set("unknown machine");
  const uint32_t count = (m.flagA - (m.h + 32)) / 3;
  if (count > 256) return why->Set("%u palette entries", count);
  const MagFormat format = FormatOf(m);
  uint8_t palette[256][3] = {};  // entries beyond those read stay black
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = uint64_t{m.h} + 32 + i * 3;
    palette[i][1] = Widen(file.At(at), format.depth);
    palette[i][0] = Widen(file.At(at + 1), format.depth);
    palette[i][2] = Widen(file.At(at + 2), format.depth);
  }
  const bool colors16 = (m.mode & 0x80) == 0;
  const int32_t perByte = colors16 ? 2 : 1;
  const int32_t length = ((m.right / perByte + 4) & 0xFFFC) - ((m.left / perByte) & 0xFFFC);
  const int32_t height = int32_t{m.bottom} - m.top + 1;
  if (length <= 0 || height <= 0) return why->Set("%d bytes per line and %d lines", length, height);
  const uint64_t total = CheckedSize(static_cast<uint32_t>(length), static_cast<uint32_t>(height), 3 * perByte);
  const uint64_t dataSize = uint64_t(length) * height;
  const uint64_t flagBytes = m.flagA < file.size ? file.size - m.flagA : 0;
  if (total == 0 || !DataCanHold(flagBytes, dataSize, kMagDataPerByte))
    return why->Set("%d lines of %d bytes cannot come from %llu bytes", height, length,
                    static_cast<unsigned long long>(flagBytes));
  const uint32_t width = format.yjk ? length : length * perByte;
  if (!SetUpRGB(image, width, static_cast<uint32_t>(height))) return why->Set("no memory for the pixels");
  auto* data = static_cast<uint8_t*>(MemAlloc(dataSize));
  auto* flags = static_cast<uint8_t*>(MemAlloc(length / 4));
  auto* jk = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * 2 * length));
  bool ok = (data && flags && jk) || why->Set("no memory for the work buffers");
  if (ok) {
    std::memset(flags, 0, length / 4);
    DecodeMagData(file, m, static_cast<uint32_t>(length), dataSize, flags, data);
    ToPixels(image, data, static_cast<uint32_t>(length), format, colors16, palette, jk, jk + length);
  }
  MemFree(jk);
  MemFree(flags);
  MemFree(data);
  return ok;
}

}  // namespace

bool TextureIO::LoadMKI(TextureIOImage* image, File* file) {
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  Bytes bytes = {data, size};
  auto* cells = static_cast<uint8_t*>(MemAlloc(kMkiHeight * kMkiCells));
  auto* packed = static_cast<uint8_t*>(MemAlloc(kMkiHeight * kMkiRowBytes));
  bool ok = cells && packed && SetUpRGB(image, kMkiWidth, kMkiHeight);
  if (ok) {
    std::memset(cells, 0, kMkiHeight * kMkiCells);
    DecodeMki(image, bytes, cells, packed);
  }
  MemFree(packed);
  MemFree(cells);
  MemFree(data);
  return ok;
}

bool TextureIO::LoadMAG(TextureIOImage* image, File* file) {
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  Bytes bytes = {data, size};
  Refusal why;
  bool ok = DecodeMag(image, bytes, &why);
  MemFree(data);
  return why.Verdict("TextureIO::LoadMAG", ok);
}
