// GIF reader over giflib: the first image of the file is painted on a canvas
// of the screen size filled with the background colour, which becomes one
// 24-bit picture through that image's colour map (or the global one). Later
// frames of an animation, transparency and timing are not used.
#include <cstring>

#include <gif_lib.h>

#include "foundation/files/file.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

// LZW at its best: once the code table is full, one 12-bit code stands for a
// string of up to 4096 pixels, so no byte of a GIF holds more than this many.
constexpr uint64_t kGifPixelsPerByte = 4096 * 8 / 12;

// giflib reads through the engine File, so its position, scrambling key and
// packed or in-memory files behave as for every other reader.
int ReadFromFile(GifFileType* gif, GifByteType* buffer, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(static_cast<File*>(gif->UserData)->ReadBytes(buffer, static_cast<uint32_t>(n)));
}

struct Canvas {
  uint8_t* pixels;
  uint32_t width;
  uint32_t height;
  uint8_t* line;  // one image line as giflib delivers it
};

// Copies one image line into the canvas, clipped to it.
void PutLine(Canvas* c, const GifImageDesc& d, uint32_t row) {
  uint64_t y = uint64_t{static_cast<uint32_t>(d.Top)} + row;
  if (y >= c->height || static_cast<uint32_t>(d.Left) >= c->width) return;
  uint32_t count = static_cast<uint32_t>(d.Width);
  if (count > c->width - static_cast<uint32_t>(d.Left)) count = c->width - static_cast<uint32_t>(d.Left);
  std::memcpy(c->pixels + y * c->width + static_cast<uint32_t>(d.Left), c->line, count);
}

bool PaintImage(GifFileType* gif, Canvas* c) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return false;
  MemFree(c->line);
  c->line = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(d.Width)));
  if (!c->line) return false;
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const uint32_t height = static_cast<uint32_t>(d.Height);
  if (d.Interlace) {
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t row = kStart[pass]; row < height; row += kStep[pass]) {
        if (DGifGetLine(gif, c->line, d.Width) == GIF_ERROR) return false;
        PutLine(c, d, row);
      }
  } else {
    for (uint32_t row = 0; row < height; ++row) {
      if (DGifGetLine(gif, c->line, d.Width) == GIF_ERROR) return false;
      PutLine(c, d, row);
    }
  }
  return true;
}

bool SkipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// Reads records up to the first image and paints it; the terminator or a read
// error ends the loop too. Painting later frames over it would smear an
// animation, whose frames are often only the parts that changed.
void PaintFirst(GifFileType* gif, Canvas* c) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return;
    if (type == TERMINATE_RECORD_TYPE) return;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      PaintImage(gif, c);
      return;
    }
    if (type == EXTENSION_RECORD_TYPE && !SkipExtension(gif)) return;
  }
}

void Colorize(TextureIOImage* image, const Canvas& c, const ColorMapObject* map) {
  const uint32_t last = static_cast<uint32_t>(map->ColorCount) - 1;
  for (uint64_t i = 0; i < uint64_t{c.width} * c.height; ++i) {
    uint32_t index = c.pixels[i] > last ? last : c.pixels[i];
    const GifColorType& color = map->Colors[index];
    uint8_t* d = image->pixels + i * 3;
    d[0] = color.Red, d[1] = color.Green, d[2] = color.Blue;
  }
}

bool DecodeGif(TextureIOImage* image, GifFileType* gif, Canvas* c, uint64_t fileBytes, Refusal* why) {
  if (gif->SWidth <= 0 || gif->SHeight <= 0) {
    Log("GIF Error :: Image of width or height");
    return why->Logged();
  }
  c->width = static_cast<uint32_t>(gif->SWidth);
  c->height = static_cast<uint32_t>(gif->SHeight);
  const uint64_t area = uint64_t{c->width} * c->height;
  if (!DataCanHold(fileBytes, area, kGifPixelsPerByte) || CheckedSize(c->width, c->height, 3) == 0)
    return why->Set("screen of %ux%u cannot come from %llu bytes", c->width, c->height,
                    static_cast<unsigned long long>(fileBytes));
  c->pixels = static_cast<uint8_t*>(MemAlloc(area));
  if (!c->pixels) return why->Set("no memory for the screen");
  std::memset(c->pixels, gif->SBackGroundColor, area);
  PaintFirst(gif, c);
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount <= 0 || !map->Colors) {
    Log("GIF Error :: Gif Image does not have a colormap");
    return why->Logged();
  }
  image->width = c->width;
  image->height = c->height;
  image->sourceBits = 24;
  image->pixelFormat = 24;
  image->hasAlpha = 0;
  image->mipLevels = 0;
  image->layout = TEXTUREIO_LAYOUT_RGB;
  if (!AllocatePixels(image, c->width * 3, c->height)) return why->Set("no memory for the pixels");
  Colorize(image, *c, map);
  return true;
}

}  // namespace

bool TextureIO::LoadGIF(TextureIOImage* image, File* file) {
  int error = 0;
  const uint64_t fileBytes = BytesLeft(file);
  GifFileType* gif = file->IsOpen() ? DGifOpen(file, ReadFromFile, &error) : nullptr;
  if (!gif) {
    Log("GIF Error :: Open Error");
    return false;
  }
  Canvas canvas = {};
  Refusal why;
  bool ok = why.Verdict("TextureIO::LoadGIF", DecodeGif(image, gif, &canvas, fileBytes, &why));
  MemFree(canvas.line);
  MemFree(canvas.pixels);
  DGifCloseFile(gif, &error);
  return ok;
}
