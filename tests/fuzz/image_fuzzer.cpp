// Fuzz target for one picture reader, chosen when the target is built
// (KOLVEN_FUZZ_IMAGE_<kind>): the input is the picture file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "image/texture_io.h"

namespace {

bool Load(TextureIOImage* image, File* file, const uint8_t* data, size_t size) {
#if defined(KOLVEN_FUZZ_IMAGE_bmp)
  return TextureIO::LoadBMP(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_tga)
  return TextureIO::LoadTGA(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_pcx)
  return TextureIO::LoadPCX(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_png)
  return TextureIO::LoadPNG(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_jpg)
  // The last byte of the input picks the reader's flag.
  return TextureIO::LoadJPG(image, file, size > 0 && (data[size - 1] & 1));
#elif defined(KOLVEN_FUZZ_IMAGE_gif)
  return TextureIO::LoadGIF(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_jp2)
  return TextureIO::LoadJP2(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_pvr)
  return TextureIO::LoadPVR(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_tif)
  return TextureIO::LoadTIF(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_mki)
  return TextureIO::LoadMKI(image, file);
#elif defined(KOLVEN_FUZZ_IMAGE_mag)
  return TextureIO::LoadMAG(image, file);
#else
#error "no picture reader chosen"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  LogSetMode(LOG_MODE_FILE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  File file;
  if (!file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false)) return 0;
  TextureIOImage image;
  TextureIO::ClearImage(&image);
  if (Load(&image, &file, data, size) && image.pixels && image.dataSize) {
    // The last byte the reader claims to have filled must be there.
    volatile uint8_t last = image.pixels[image.dataSize - 1];
    (void)last;
  }
  TextureIO::FreeImage(&image);
  return 0;
}
