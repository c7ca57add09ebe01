// PNG reader and writer over libpng. libpng reports errors by longjmp, so the
// functions that hold a setjmp frame keep only plain data: every buffer lives in
// a context record that is released after the frame returns.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

struct PngContext {
  png_structp png;
  png_infop info;
  File* file;
  TextureIOImage* image;
  const TextureIOImage* source;
  png_bytep* rows;
  png_colorp palette;
};

// Deflate at its best: 258 bytes from a match of about two bits, 1032 to 1.
constexpr uint64_t kPngBytesPerByte = 1032;
// The longest side the other readers' size fields allow.
constexpr png_uint_32 kPngMaxSide = 1u << 16;
// Largest ancillary chunk libpng may hold, and how many it may keep.
constexpr png_alloc_size_t kPngChunkMax = 8u << 20;
constexpr png_uint_32 kPngChunkCount = 256;

// No single block beyond the readers' cap, whatever a chunk's length claims.
png_voidp PngAlloc(png_structp, png_alloc_size_t size) {
  return size && size <= kTextureIOMaxBytes ? MemAlloc(size) : nullptr;
}
// libpng sizes a text chunk's buffer from its length field before reading it,
// whatever its chunk limit: a reader needs no block beyond a chunk and a row.
constexpr png_alloc_size_t kPngReadBlockMax = 2 * kPngChunkMax;
png_voidp PngReadAlloc(png_structp png, png_alloc_size_t size) {
  return size <= kPngReadBlockMax ? PngAlloc(png, size) : nullptr;
}
void PngFree(png_structp, png_voidp block) { MemFree(block); }
void PngQuiet(png_structp, png_const_charp) {}
// Unwinds at once, so libpng's default handler never prints the message; the
// reader keeps it for its refusal line.
void PngQuietError(png_structp png, png_const_charp message) {
  if (auto* why = static_cast<Refusal*>(png_get_error_ptr(png))) why->Set("libpng: %s", message ? message : "error");
  png_longjmp(png, 1);
}

void PngRead(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu || ctx->file->ReadBytes(data, static_cast<uint32_t>(length)) != length)
    png_error(png, "read error");
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu || ctx->file->Write(data, 1, static_cast<uint32_t>(length)) != length)
    png_error(png, "write error");
}

void PngFlush(png_structp png) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (ctx->file->GetMode() == FILE_MODE_DISK) ctx->file->Flush();
}

// Asks libpng for 8-bit red, green, blue, alpha rows whatever the file holds.
void RequestRGBA(png_structp png, png_infop info, int colorType, int bitDepth) {
  png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Holds the setjmp frame; no object with a destructor lives here.
bool DecodePng(PngContext* ctx) {
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  TextureIOImage* image = ctx->image;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, ctx, PngRead);
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(png, kPngChunkMax);
  png_set_chunk_cache_max(png, kPngChunkCount);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  // The filtered rows, one filter byte each, must fit what is left of the file.
  const uint64_t bitsPerPixel = uint64_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
  const uint64_t rawBytes = uint64_t{height} * (1 + (uint64_t{width} * bitsPerPixel + 7) / 8);
  if (!DataCanHold(BytesLeft(ctx->file), rawBytes, kPngBytesPerByte) || CheckedSize(width, height, 4) == 0)
    png_error(png, "picture larger than its data can hold");
  RequestRGBA(png, info, colorType, png_get_bit_depth(png, info));
  if (png_get_rowbytes(png, info) != uint64_t{width} * 4) png_error(png, "rows are not 8-bit RGBA");
  image->width = width;
  image->height = height;
  image->hasAlpha = (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY) ? 0 : 1;
  image->sourceBits = 32;
  image->pixelFormat = 32;
  image->layout = TEXTUREIO_LAYOUT_RGBA;
  if (!AllocatePixels(image, width * 4, height)) png_error(png, "no memory for the pixels");
  ctx->rows = static_cast<png_bytep*>(MemAlloc(sizeof(png_bytep) * height));
  if (!ctx->rows) png_error(png, "no memory for the rows");
  for (uint32_t r = 0; r < height; ++r) ctx->rows[r] = image->pixels + uint64_t{r} * image->pitch;
  png_read_image(png, ctx->rows);
  png_read_end(png, nullptr);
  return true;
}

int ColorTypeFor(int32_t bits) {
  switch (bits) {
    case 8: return PNG_COLOR_TYPE_PALETTE;
    case 24: return PNG_COLOR_TYPE_RGB;
    case 32: return PNG_COLOR_TYPE_RGB_ALPHA;
    default: return -1;
  }
}

// Holds the setjmp frame of the writer; plain data only.
bool EncodePng(PngContext* ctx, int colorType) {
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  const TextureIOImage* image = ctx->source;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, ctx, PngWrite, PngFlush);
  png_set_IHDR(png, info, image->width, image->height, 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image->paletteCount != 0) {
    // Always 256 entries; those the image lacks stay black.
    ctx->palette = static_cast<png_colorp>(MemAlloc(sizeof(png_color) * 256));
    if (!ctx->palette) png_error(png, "no memory");
    std::memset(ctx->palette, 0, sizeof(png_color) * 256);
    for (uint32_t i = 0; i < 256 && i < image->paletteCount && image->palette; ++i) {
      const uint8_t* e = image->palette + i * 4;
      ctx->palette[i].red = e[2], ctx->palette[i].green = e[1], ctx->palette[i].blue = e[0];
    }
    png_set_PLTE(png, info, ctx->palette, 256);
  }
  png_write_info(png, info);
  if (image->layout == TEXTUREIO_LAYOUT_BGR) png_set_bgr(png);
  if (image->height > 0x3FFFFFFFu) png_error(png, "Image is too tall to process in memory");
  if (!image->pixels) png_error(png, "no pixels");
  const uint64_t stride = uint64_t{static_cast<uint32_t>(image->pixelFormat)} * image->width / 8;
  ctx->rows = static_cast<png_bytep*>(MemAlloc(sizeof(png_bytep) * (image->height ? image->height : 1)));
  if (!ctx->rows) png_error(png, "no memory");
  for (uint32_t r = 0; r < image->height; ++r) ctx->rows[r] = image->pixels + r * stride;
  png_write_image(png, ctx->rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool TextureIO::LoadPNG(TextureIOImage* image, File* file) {
  PngContext ctx = {};
  ctx.file = file;
  ctx.image = image;
  Refusal why;
  ctx.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &why, PngQuietError, PngQuiet, nullptr, PngReadAlloc, PngFree);
  if (!ctx.png) return why.Verdict("TextureIO::LoadPNG", why.Set("libpng cannot start"));
  ctx.info = png_create_info_struct(ctx.png);
  bool ok = ctx.info ? DecodePng(&ctx) : why.Set("libpng cannot start");
  MemFree(ctx.rows);
  png_destroy_read_struct(&ctx.png, ctx.info ? &ctx.info : nullptr, nullptr);
  return why.Verdict("TextureIO::LoadPNG", ok);
}

bool TextureIO::SavePNG(const TextureIOImage* image, File* file) {
  const int colorType = ColorTypeFor(image->pixelFormat);
  if (colorType < 0) return false;
  PngContext ctx = {};
  ctx.file = file;
  ctx.source = image;
  ctx.png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuiet, nullptr, PngAlloc, PngFree);
  if (!ctx.png) return false;
  ctx.info = png_create_info_struct(ctx.png);
  bool ok = ctx.info && EncodePng(&ctx, colorType);
  MemFree(ctx.rows);
  MemFree(ctx.palette);
  png_destroy_write_struct(&ctx.png, ctx.info ? &ctx.info : nullptr);
  if (ok && file->GetMode() == FILE_MODE_DISK && file->Flush() != 0) ok = false;
  return ok;
}
