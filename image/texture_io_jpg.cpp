// JPEG reader and writer over libjpeg. libjpeg reports errors by longjmp, so the
// functions holding a setjmp frame keep plain data only; buffers live in a
// context record released after the frame has returned.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

constexpr uint32_t kSourceChunk = 4096;
// The least data a picture needs: one bit for the DC of each 8x8 block of a
// component sampled a quarter in each direction, 1024 pixels a bit.
constexpr uint64_t kJpegPixelsPerByte = 8 * 1024;

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  Refusal* why;  // null for the writer
};

// Keeps libjpeg's message for the refusal line and unwinds.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (err->why) {
    char text[JMSG_LENGTH_MAX];
    err->pub.format_message(cinfo, text);
    err->why->Set("libjpeg: %s", text);
  }
  longjmp(err->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// Source manager over the engine File, read in chunks. The end of the data
// before the picture ends is an error, not a grey remainder.
struct FileSource {
  jpeg_source_mgr pub;
  File* file;
  JOCTET* buffer;
};

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FileSource*>(cinfo->src);
  uint32_t got = src->file->ReadBytes(src->buffer, kSourceChunk);
  if (got == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<FileSource*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    SourceFill(cinfo);
  }
  if (count > 0) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
  }
}

struct JpegReadContext {
  jpeg_decompress_struct cinfo;
  JpegError err;
  FileSource source;
  bool created;
  TextureIOImage* image;
  File* file;
  const uint8_t* memory;  // whole-picture input of the second-picture mode
  uint32_t memorySize;
  uint64_t inputBytes;  // all the picture can come from
  uint8_t* cmykLine;    // one decoded line of a four-channel picture
};

// Pictures written with the Adobe marker store the ink amounts inverted
// (255 is no ink), which is what the others are turned into first; then each
// colour is what its ink and the black leave of the paper.
void CmykToRgb(const uint8_t* cmyk, uint32_t width, bool inverted, uint8_t* rgb) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgb[0] = static_cast<uint8_t>((c * k + 127) / 255);
    rgb[1] = static_cast<uint8_t>((m * k + 127) / 255);
    rgb[2] = static_cast<uint8_t>((y * k + 127) / 255);
  }
}

// Holds the setjmp frame of the reader.
bool DecodeJpeg(JpegReadContext* ctx) {
  j_decompress_ptr cinfo = &ctx->cinfo;
  TextureIOImage* image = ctx->image;
  cinfo->err = jpeg_std_error(&ctx->err.pub);
  ctx->err.pub.error_exit = JpegErrorExit;
  ctx->err.pub.output_message = JpegQuiet;
  if (setjmp(ctx->err.jump)) return false;
  jpeg_create_decompress(cinfo);
  ctx->created = true;
  cinfo->mem->max_memory_to_use = static_cast<long>(kTextureIOMaxBytes);
  if (ctx->memory) {
    jpeg_mem_src(cinfo, ctx->memory, ctx->memorySize);
  } else {
    ctx->source.pub.init_source = SourceInit;
    ctx->source.pub.fill_input_buffer = SourceFill;
    ctx->source.pub.skip_input_data = SourceSkip;
    ctx->source.pub.resync_to_restart = jpeg_resync_to_restart;
    ctx->source.pub.term_source = SourceTerm;
    ctx->source.file = ctx->file;
    cinfo->src = &ctx->source.pub;
  }
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return ctx->err.why->Set("no picture in the data");
  // Four-channel pictures come out as CMYK (the library turns YCCK into it)
  // and are folded into RGB line by line.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  const uint64_t pixels = uint64_t{cinfo->image_width} * cinfo->image_height;
  if (!DataCanHold(ctx->inputBytes, pixels, kJpegPixelsPerByte) || CheckedSize(pixels, 3) == 0)
    return ctx->err.why->Set("%ux%u pixels cannot come from %llu bytes", cinfo->image_width, cinfo->image_height,
                             static_cast<unsigned long long>(ctx->inputBytes));
  // Grey pictures are expanded to three equal channels by the library.
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  image->width = cinfo->image_width;
  image->height = cinfo->image_height;
  image->sourceBits = 24;
  image->pixelFormat = 24;
  image->hasAlpha = 0;
  image->layout = TEXTUREIO_LAYOUT_RGB;
  if (!AllocatePixels(image, image->width * 3, image->height)) return ctx->err.why->Set("no memory for the pixels");
  if (!jpeg_start_decompress(cinfo) || cinfo->output_components != (cmyk ? 4 : 3))
    return ctx->err.why->Set("no RGB output for this picture");
  if (cmyk) {
    ctx->cmykLine = static_cast<uint8_t*>(MemAlloc(uint64_t{image->width} * 4));
    if (!ctx->cmykLine) return ctx->err.why->Set("no memory for a line");
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* out = image->pixels + uint64_t{cinfo->output_scanline} * image->pitch;
    JSAMPROW row = cmyk ? ctx->cmykLine : out;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return ctx->err.why->Set("a line could not be decoded");
    if (cmyk) CmykToRgb(ctx->cmykLine, image->width, cinfo->saw_Adobe_marker, out);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// --- The second-picture mode: the marker walk runs twice from the start, each
// time up to the next frame, scan or image-boundary marker, and the picture
// read is the one whose start marker comes after that. Tables met on the way
// still apply, so they are put in front of the second picture's own.

bool IsBoundaryMarker(uint8_t m) {
  bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
  return frame || m == 0xDA || m == 0xD8 || m == 0xD9;
}

bool HasNoLength(uint8_t m) { return (m >= 0xD0 && m <= 0xD7) || m == 0x01; }

struct MarkerWalk {
  const uint8_t* data;
  uint32_t size;
  uint32_t at;
  uint8_t* tables;  // DQT, DHT and DRI segments met, as stored
  uint32_t tablesSize;
};

bool WalkToBoundary(MarkerWalk* w) {
  for (;;) {
    while (w->at < w->size && w->data[w->at] != 0xFF) ++w->at;
    while (w->at < w->size && w->data[w->at] == 0xFF) ++w->at;
    if (w->at >= w->size) return false;
    uint8_t m = w->data[w->at++];
    if (IsBoundaryMarker(m)) return true;
    if (HasNoLength(m)) continue;
    if (w->size - w->at < 2) return false;
    uint32_t length = static_cast<uint32_t>(w->data[w->at] << 8 | w->data[w->at + 1]);
    if (length < 2 || length > w->size - w->at) return false;
    if (m == 0xDB || m == 0xC4 || m == 0xDD) {
      w->tables[w->tablesSize++] = 0xFF;
      w->tables[w->tablesSize++] = m;
      std::memcpy(w->tables + w->tablesSize, w->data + w->at, length);
      w->tablesSize += length;
    }
    w->at += length;
  }
}

// Builds start marker + carried tables + the rest of the second picture.
uint8_t* SecondPicture(const uint8_t* data, uint32_t size, uint32_t* outSize) {
  MarkerWalk w = {data, size, 0, nullptr, 0};
  // Every carried segment is a copy of input bytes, so size bytes are enough.
  w.tables = static_cast<uint8_t*>(MemAlloc(size));
  if (!w.tables) return nullptr;
  uint8_t* out = nullptr;
  if (WalkToBoundary(&w) && WalkToBoundary(&w)) {
    uint32_t soi = w.at;
    while (soi + 1 < size && !(data[soi] == 0xFF && data[soi + 1] == 0xD8)) ++soi;
    if (soi + 1 < size) {
      uint32_t rest = size - (soi + 2);
      *outSize = 2 + w.tablesSize + rest;
      out = static_cast<uint8_t*>(MemAlloc(*outSize));
      if (out) {
        out[0] = 0xFF, out[1] = 0xD8;
        std::memcpy(out + 2, w.tables, w.tablesSize);
        std::memcpy(out + 2 + w.tablesSize, data + soi + 2, rest);
      }
    }
  }
  MemFree(w.tables);
  return out;
}

// Destination that doubles its block whenever it fills: no picture is too large
// to fit. The block stays reachable from the context on every path.
struct GrowingDestination {
  jpeg_destination_mgr pub;
  uint8_t* block;
  size_t capacity;
  size_t used;
};

void DestinationInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->block;
  dest->pub.free_in_buffer = dest->capacity;
}

boolean DestinationEmpty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  size_t grown = dest->capacity * 2;
  if (grown > kTextureIOMaxBytes) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  auto* block = static_cast<uint8_t*>(MemRealloc(dest->block, grown));
  if (!block) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  dest->block = block;
  dest->pub.next_output_byte = block + dest->capacity;
  dest->pub.free_in_buffer = grown - dest->capacity;
  dest->capacity = grown;
  return TRUE;
}

void DestinationTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  dest->used = dest->capacity - dest->pub.free_in_buffer;
}

struct JpegWriteContext {
  jpeg_compress_struct cinfo;
  JpegError err;
  bool created;
  const TextureIOImage* image;
  GrowingDestination dest;
};

// Holds the setjmp frame of the writer.
bool EncodeJpeg(JpegWriteContext* ctx) {
  j_compress_ptr cinfo = &ctx->cinfo;
  const TextureIOImage* image = ctx->image;
  cinfo->err = jpeg_std_error(&ctx->err.pub);
  ctx->err.pub.error_exit = JpegErrorExit;
  ctx->err.pub.output_message = JpegQuiet;
  if (setjmp(ctx->err.jump)) return false;
  jpeg_create_compress(cinfo);
  ctx->created = true;
  ctx->dest.pub.init_destination = DestinationInit;
  ctx->dest.pub.empty_output_buffer = DestinationEmpty;
  ctx->dest.pub.term_destination = DestinationTerm;
  cinfo->dest = &ctx->dest.pub;
  const int channels = image->pixelFormat / 8;
  cinfo->image_width = image->width;
  cinfo->image_height = image->height;
  cinfo->input_components = channels;
  cinfo->in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 100, TRUE);
  cinfo->comp_info[0].h_samp_factor = 2;
  cinfo->comp_info[0].v_samp_factor = 2;
  jpeg_start_compress(cinfo, TRUE);
  const uint64_t stride = uint64_t{image->width} * static_cast<uint32_t>(channels);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = image->pixels + cinfo->next_scanline * stride;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool TextureIO::LoadJPG(TextureIOImage* image, File* file, int flag) {
  auto* ctx = static_cast<JpegReadContext*>(MemAlloc(sizeof(JpegReadContext)));
  if (!ctx) return false;
  std::memset(ctx, 0, sizeof(*ctx));
  Refusal why;
  ctx->image = image;
  ctx->file = file;
  ctx->err.why = &why;
  uint8_t* whole = nullptr;
  uint8_t* second = nullptr;
  bool ok = true;
  if (flag) {
    uint32_t size = 0;
    whole = ReadRest(file, &size);
    second = whole ? SecondPicture(whole, size, &ctx->memorySize) : nullptr;
    ctx->memory = second;
    ctx->inputBytes = ctx->memorySize;
    ok = second != nullptr || why.Set("no second picture in the data");
  } else {
    ctx->inputBytes = BytesLeft(file);
    ctx->source.buffer = static_cast<JOCTET*>(MemAlloc(kSourceChunk));
    ok = ctx->source.buffer != nullptr || why.Set("no memory for the input buffer");
  }
  ok = ok && DecodeJpeg(ctx);
  if (ctx->created) jpeg_destroy_decompress(&ctx->cinfo);
  MemFree(ctx->source.buffer);
  MemFree(ctx->cmykLine);
  MemFree(second);
  MemFree(whole);
  MemFree(ctx);
  return why.Verdict("TextureIO::LoadJPG", ok);
}

bool TextureIO::SaveJPG(const TextureIOImage* image, File* file) {
  if (image->pixelFormat != 24 && image->pixelFormat != 32) return false;
  if (!image->pixels || image->width == 0 || image->height == 0) return false;
  auto* ctx = static_cast<JpegWriteContext*>(MemAlloc(sizeof(JpegWriteContext)));
  if (!ctx) return false;
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->image = image;
  // At least 1024 bytes to start with, like the work buffer of 3 x width x height.
  uint64_t start = uint64_t{image->width} * image->height * 3;
  ctx->dest.capacity = start < 1024 ? 1024 : (start > (1u << 24) ? (1u << 24) : start);
  ctx->dest.block = static_cast<uint8_t*>(MemAlloc(ctx->dest.capacity));
  bool ok = ctx->dest.block && EncodeJpeg(ctx);
  if (ctx->created) jpeg_destroy_compress(&ctx->cinfo);
  if (ok) {
    WriteTracker out(file);
    out.Bytes(ctx->dest.block, ctx->dest.used);
    ok = out.Finish();
  }
  MemFree(ctx->dest.block);
  MemFree(ctx);
  return ok;
}
