// JPEG 2000 reader over OpenJPEG: the whole file is decoded from memory into a
// 32-bit red, green, blue, alpha buffer. Grey and grey-with-alpha pictures are
// expanded; deeper samples are scaled down to 8 bits.
#include <openjpeg.h>

#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

struct MemoryStream {
  const uint8_t* data;
  uint64_t size;
  uint64_t at;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (m->at >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  uint64_t take = n < m->size - m->at ? n : m->size - m->at;
  std::memcpy(buffer, m->data + m->at, take);
  m->at += take;
  return take;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (n < 0 || static_cast<uint64_t>(n) > m->size - m->at) return -1;
  m->at += static_cast<uint64_t>(n);
  return n;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T to, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (to < 0 || static_cast<uint64_t>(to) > m->size) return OPJ_FALSE;
  m->at = static_cast<uint64_t>(to);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// 1024 tiles of 128x128 pixels are 16 million pixels, more than the memory of
// one picture allows in most component counts.
constexpr uint32_t kMaxTiles = 1024;

// The codec from the first bytes: the JP2 signature box or a bare codestream.
int CodecOf(const uint8_t* d, uint32_t size) {
  static const uint8_t kJp2[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (size >= sizeof(kJp2) && std::memcmp(d, kJp2, sizeof(kJp2)) == 0) return OPJ_CODEC_JP2;
  if (size >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51) return OPJ_CODEC_J2K;
  return -1;
}

// One 8-bit sample of a component at picture position (x, y); components may be
// smaller than the picture (subsampled), so positions are scaled.
uint8_t Sample(const opj_image_comp_t& c, uint64_t x, uint64_t y, uint32_t width, uint32_t height) {
  uint64_t cx = x * c.w / width, cy = y * c.h / height;
  int32_t v = c.data[cy * c.w + cx];
  if (c.sgnd && c.prec > 0 && c.prec < 32) v += 1 << (c.prec - 1);
  if (c.prec > 8) v >>= (c.prec - 8);
  return static_cast<uint8_t>(v & 0xFF);
}

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

// Products and sums that stop at the top instead of wrapping: the headers'
// 32-bit fields multiply past 64 bits.
uint64_t Mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
uint64_t Add(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }
uint64_t CeilShift(uint64_t v, uint32_t shift) {
  return shift >= 64 ? (v != 0) : (v + (uint64_t{1} << shift) - 1) >> shift;
}

// What the headers say a decode will hold. OpenJPEG sizes its records by these
// fields before it has seen any data (a record per tile while it reads the main
// header, every code-block record of a tile before its packets), so they are
// bounded here, before the library reads a byte.
struct StreamShape {
  uint32_t width = 0, height = 0;
  uint32_t tileWidth = 0, tileHeight = 0;  // one tile, clipped to the picture
  uint64_t tiles = 0;
  uint64_t bytes = 0;       // of the codestream
  uint32_t components = 0;  // decoded ones: a palette may add some
  // The worst coding style of any tile: most wavelet levels and layers,
  // smallest code-blocks (after precinct clipping) and precincts.
  uint32_t levels = 0, layers = 1;
  uint32_t blockLog2W = 15, blockLog2H = 15;
  uint32_t precinctLog2W = 15, precinctLog2H = 15;
};

// One coding style (COD or COC body from its SPcod/SPcoc field).
void NoteStyle(StreamShape* s, const uint8_t* sp, uint32_t spLength, bool precincts) {
  if (spLength < 5) return;
  const uint32_t levels = sp[0] < 32 ? sp[0] : 32;
  s->levels = s->levels > levels ? s->levels : levels;
  uint32_t bw = (sp[1] & 15) + 2, bh = (sp[2] & 15) + 2;
  for (uint32_t r = 0; r <= levels; ++r) {
    uint32_t pw = 15, ph = 15;
    if (precincts && 5 + r < spLength) pw = sp[5 + r] & 15, ph = sp[5 + r] >> 4;
    s->precinctLog2W = pw < s->precinctLog2W ? pw : s->precinctLog2W;
    s->precinctLog2H = ph < s->precinctLog2H ? ph : s->precinctLog2H;
    // Past the lowest resolution a band's precinct is half the resolution's.
    const uint32_t bandPw = r > 0 && pw > 0 ? pw - 1 : pw, bandPh = r > 0 && ph > 0 ? ph - 1 : ph;
    s->blockLog2W = bandPw < s->blockLog2W ? bandPw : s->blockLog2W;
    s->blockLog2H = bandPh < s->blockLog2H ? bandPh : s->blockLog2H;
  }
  s->blockLog2W = bw < s->blockLog2W ? bw : s->blockLog2W;
  s->blockLog2H = bh < s->blockLog2H ? bh : s->blockLog2H;
}

// Walks the marker segments of the main header and of every tile-part header
// for coding styles. A walk that runs into damage stops there.
void WalkMarkers(StreamShape* s, const uint8_t* d, uint64_t at, uint64_t end, uint32_t csiz) {
  uint64_t tilePart = 0;  // where the current tile-part starts; 0 before the first
  while (at + 4 <= end && d[at] == 0xFF) {
    const uint32_t marker = Be16(d + at);
    if (marker == 0xFFD9) return;
    if (marker == 0xFF93) {  // data follows up to the tile-part's end
      if (tilePart == 0) return;
      const uint32_t psot = Be32(d + tilePart + 6);
      if (psot < 14 || tilePart + psot <= at) return;
      at = tilePart + psot;
      continue;
    }
    const uint32_t length = Be16(d + at + 2);
    if (length < 2 || at + 2 + length > end) return;
    const uint8_t* body = d + at + 4;
    const uint32_t bodyLength = length - 2;
    if (marker == 0xFF90) {
      if (bodyLength < 8) return;
      tilePart = at;
    } else if (marker == 0xFF52 && bodyLength >= 10) {
      const uint32_t layers = Be16(body + 2);
      s->layers = layers > s->layers ? layers : s->layers;
      NoteStyle(s, body + 5, bodyLength - 5, body[0] & 1);
    } else if (marker == 0xFF53) {
      const uint32_t skip = csiz < 257 ? 1 : 2;
      if (bodyLength >= skip + 6) NoteStyle(s, body + skip + 1, bodyLength - skip - 1, body[skip] & 1);
    }
    at += 2 + length;
  }
}

// Reads the picture, tile grid and components from the size segment at `at`.
bool ReadSize(StreamShape* s, const uint8_t* d, uint64_t at, uint64_t end) {
  if (end < at + 4 + 41 || Be32(d + at) != 0xFF4FFF51) return false;
  const uint8_t* z = d + at + 4;
  const uint32_t length = Be16(z);
  const uint32_t csiz = Be16(z + 36);
  if (length != 38 + 3 * csiz || at + 4 + length > end || csiz == 0) return false;
  const uint32_t x1 = Be32(z + 4), y1 = Be32(z + 8), x0 = Be32(z + 12), y0 = Be32(z + 16);
  const uint32_t tw = Be32(z + 20), th = Be32(z + 24), tx0 = Be32(z + 28), ty0 = Be32(z + 32);
  if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0) return false;
  s->width = x1 - x0, s->height = y1 - y0;
  s->bytes = end - at;
  s->tileWidth = tw < s->width ? tw : s->width;
  s->tileHeight = th < s->height ? th : s->height;
  s->tiles = Mul((x1 - tx0 + uint64_t{tw} - 1) / tw, (y1 - ty0 + uint64_t{th} - 1) / th);
  s->components = s->components > csiz ? s->components : csiz;
  WalkMarkers(s, d, at + 4 + length, end, csiz);
  return true;
}

// Finds the codestream (the whole input, or a JP2 file's first codestream
// box) and reads its shape; a palette in the JP2 header sets how many
// components the decode makes.
bool ReadShape(StreamShape* s, const uint8_t* d, uint64_t size, int codecKind) {
  if (codecKind == OPJ_CODEC_J2K) return ReadSize(s, d, 0, size);
  for (uint64_t at = 0; at + 8 <= size;) {
    uint64_t length = Be32(d + at), header = 8;
    const uint32_t type = Be32(d + at + 4);
    if (length == 1) {
      if (at + 16 > size) return false;
      length = uint64_t{Be32(d + at + 8)} << 32 | Be32(d + at + 12), header = 16;
    } else if (length == 0) {
      length = size - at;
    }
    if (length < header || length > size - at) return false;
    // The codestream box ('jp2c'), and the header box ('jp2h') for a palette ('pclr').
    if (type == 0x6A703263) return ReadSize(s, d, at + header, at + length);
    if (type == 0x6A703268) {
      for (uint64_t in = at + header; in + 11 <= at + length;) {
        const uint32_t inner = Be32(d + in);
        if (inner < 8 || inner > at + length - in) break;
        if (Be32(d + in + 4) == 0x70636C72) s->components = d[in + 10];
        in += inner;
      }
    }
    at += length;
  }
  return false;
}

// The bytes a decode of `s` holds at its peak, from the library's records as
// measured (a few kilobytes per tile and per tile component, a few hundred
// bytes per code-block), its 32-bit samples of the picture (and of the tile
// being decoded, when there are several) and this reader's 32-bit pixels.
// Packets of the whole stream: one per tile, layer, component, resolution and
// precinct, each at least a byte of header even when empty.
uint64_t Packets(const StreamShape& s) {
  uint64_t precincts = 0;
  for (uint32_t r = 0; r <= s.levels; ++r) {
    const uint64_t resW = CeilShift(s.tileWidth, s.levels - r), resH = CeilShift(s.tileHeight, s.levels - r);
    precincts = Add(precincts, Mul(CeilShift(resW, s.precinctLog2W), CeilShift(resH, s.precinctLog2H)));
  }
  return Mul(Mul(s.tiles, s.layers), Mul(s.components, precincts));
}

uint64_t DecodeMemory(const StreamShape& s) {
  constexpr uint64_t kPerTile = 8192, kPerTileComponent = 2048, kPerBlock = 448;
  const uint64_t comps = s.components;
  const uint64_t tileArea = uint64_t{s.tileWidth} * s.tileHeight;
  uint64_t blocks = 0, precincts = 0;
  for (uint32_t r = 0; r <= s.levels; ++r) {
    // Bands at this resolution, each a grid of code-blocks plus a partial row and column.
    const uint32_t bandShift = r == 0 ? s.levels : s.levels - r + 1;
    const uint64_t bandW = CeilShift(s.tileWidth, bandShift), bandH = CeilShift(s.tileHeight, bandShift);
    const uint64_t grid = Mul(CeilShift(bandW, s.blockLog2W) + 1, CeilShift(bandH, s.blockLog2H) + 1);
    blocks = Add(blocks, Mul(r == 0 ? 1 : 3, grid));
    const uint64_t resW = CeilShift(s.tileWidth, s.levels - r), resH = CeilShift(s.tileHeight, s.levels - r);
    const uint64_t here = Mul(CeilShift(resW, s.precinctLog2W) + 1, CeilShift(resH, s.precinctLog2H) + 1);
    precincts = here > precincts ? here : precincts;
  }
  uint64_t bytes = Mul(s.tiles, kPerTile + comps * kPerTileComponent);
  bytes = Add(bytes, Mul(uint64_t{s.width} * s.height, 4 * comps + 4));
  if (s.tiles > 1) bytes = Add(bytes, Mul(tileArea, 4 * comps));
  bytes = Add(bytes, Mul(blocks, kPerBlock * comps));
  // The packet order's inclusion marks: one 16-bit mark per layer, resolution, component and precinct.
  bytes = Add(bytes, Mul(Mul(s.layers, (s.levels + 1) * comps), Mul(precincts, 2)));
  return bytes;
}

bool ComponentsUsable(const opj_image_t* img) {
  if (img->numcomps < 1 || img->numcomps > 4) return false;
  for (uint32_t i = 0; i < img->numcomps; ++i) {
    const opj_image_comp_t& c = img->comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31) return false;
  }
  return true;
}

void FillPixels(TextureIOImage* image, const opj_image_t* img) {
  const uint32_t n = img->numcomps;
  // Channel sources for red, green, blue, alpha; -1 means opaque.
  int src[4];
  if (n <= 2) {
    src[0] = src[1] = src[2] = 0, src[3] = n == 2 ? 1 : -1;
  } else {
    src[0] = 0, src[1] = 1, src[2] = 2, src[3] = n == 4 ? 3 : -1;
  }
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* d = image->pixels + uint64_t{y} * image->pitch;
    for (uint32_t x = 0; x < image->width; ++x, d += 4)
      for (int k = 0; k < 4; ++k)
        d[k] = src[k] < 0 ? 255 : Sample(img->comps[src[k]], x, y, image->width, image->height);
  }
}

bool DecodeJp2(TextureIOImage* image, const uint8_t* data, uint32_t size, Refusal* why) {
  int codecKind = CodecOf(data, size);
  if (codecKind < 0) return why->Set("neither a JP2 file nor a JPEG 2000 codestream");
  StreamShape shape;
  if (!ReadShape(&shape, data, size, codecKind)) return why->Set("no readable codestream header");
  if (shape.components > 4) return why->Set("%u components that cannot be shown", shape.components);
  // Every tile starts with a tile-part header of at least 14 bytes; past that,
  // the library's work per tile (records made, copied and freed while it reads
  // the header) makes the tile count the cost of a load.
  if (shape.tiles > shape.bytes / 14)
    return why->Set("%llu tiles cannot come from %llu bytes", static_cast<unsigned long long>(shape.tiles),
                    static_cast<unsigned long long>(shape.bytes));
  if (shape.tiles > kMaxTiles)
    return why->Set("%llu tiles, more than the %u a picture may have", static_cast<unsigned long long>(shape.tiles),
                    kMaxTiles);
  // The decoder walks every packet, data or not: the count is the time of a load.
  const uint64_t packets = Packets(shape);
  if (packets > shape.bytes)
    return why->Set("%llu packets cannot come from %llu bytes", static_cast<unsigned long long>(packets),
                    static_cast<unsigned long long>(shape.bytes));
  if (DecodeMemory(shape) > kTextureIOMaxBytes)
    return why->Set("%ux%u pixels in %u components and %llu tiles exceed the memory of one picture", shape.width,
                    shape.height, shape.components, static_cast<unsigned long long>(shape.tiles));
  MemoryStream memory = {data, size, 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(codecKind));
  opj_image_t* img = nullptr;
  bool ok = stream && codec;
  if (ok) {
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, StreamRead);
    opj_stream_set_skip_function(stream, StreamSkip);
    opj_stream_set_seek_function(stream, StreamSeek);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    ok = (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &img) && img) ||
         why->Set("unreadable header");
  } else {
    why->Set("OpenJPEG cannot start");
  }
  if (ok) {
    // The library read the header just bounded, or the bound means nothing.
    uint32_t width = img->x1 > img->x0 ? img->x1 - img->x0 : 0;
    uint32_t height = img->y1 > img->y0 ? img->y1 - img->y0 : 0;
    ok = (width == shape.width && height == shape.height && img->numcomps <= shape.components) ||
         why->Set("a header of %ux%u pixels read as %ux%u", shape.width, shape.height, width, height);
    image->width = width;
    image->height = height;
  }
  ok = ok && ((opj_decode(codec, stream, img) && opj_end_decompress(codec, stream)) || why->Set("undecodable data"));
  ok = ok && (ComponentsUsable(img) || why->Set("%u components that cannot be shown", img->numcomps));
  if (ok) {
    image->sourceBits = static_cast<uint8_t>(8 * img->numcomps);
    image->pixelFormat = 32;
    image->layout = TEXTUREIO_LAYOUT_RGBA;
    ok = AllocatePixels(image, image->width * 4, image->height) || why->Set("no memory for the pixels");
  }
  if (ok) FillPixels(image, img);
  if (img) opj_image_destroy(img);
  if (codec) opj_destroy_codec(codec);
  if (stream) opj_stream_destroy(stream);
  return ok;
}

}  // namespace

bool TextureIO::LoadJP2(TextureIOImage* image, File* file) {
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  Refusal why;
  bool ok = data ? DecodeJp2(image, data, size, &why) : why.Set("empty or unreadable file");
  MemFree(data);
  return why.Verdict("TextureIO::LoadJP2", ok);
}
