// TextureIO: the image-file readers and writers. A reader decodes one picture
// from an open engine File into a TextureIOImage (rows top to bottom, true
// colour red first, palettes blue first); the texture factory, virtual textures
// and the game's buffer conversion upload that. Writers store an image back.
#pragma once
#include <cstdint>

#include "platform/gfx/pixel_format.h"

class File;

// Layout codes of TextureIOImage::layout.
enum TextureIOLayout : int32_t {
  TEXTUREIO_LAYOUT_RAW = 0,         // meaning given by pixelFormat (PVR, TGA depth 50)
  TEXTUREIO_LAYOUT_INDEXED = 1,     // one palette index per pixel (PCX: every depth)
  TEXTUREIO_LAYOUT_RGB = 2,         // red, green, blue
  TEXTUREIO_LAYOUT_BGR = 3,         // blue, green, red (, alpha); honoured by the PNG writer
  TEXTUREIO_LAYOUT_RGBA = 6,        // red, green, blue, alpha
  TEXTUREIO_LAYOUT_COMPRESSED = 7,  // block-compressed (TGA depths 33 to 42)
};

// Largest buffer a reader allocates for one picture: image files are outside
// input and a header alone must not make the engine reserve gigabytes.
constexpr uint64_t kTextureIOMaxBytes = 256u << 20;

struct TextureIOImage {
  uint32_t paletteCount;
  uint8_t* palette;  // paletteCount entries of blue, green, red, alpha
  uint32_t width;
  uint32_t height;
  uint8_t sourceBits;
  int32_t pixelFormat;  // bits per pixel of a decoded picture, else a format code (gfx::Format)
  uint8_t* pixels;
  uint8_t hasAlpha;
  uint32_t pitch;
  uint32_t dataSize;
  uint32_t mipLevels;
  int32_t layout;
};

// Names the file the readers on this thread decode while it lives, so that a
// refusal's log line can say which file it was; loaders that know the name set it.
class TextureIOSourceName {
 public:
  explicit TextureIOSourceName(const char* name);
  ~TextureIOSourceName();
  TextureIOSourceName(const TextureIOSourceName&) = delete;
  TextureIOSourceName& operator=(const TextureIOSourceName&) = delete;
  // The innermost name set on this thread, or "(unnamed)".
  static const char* Current();

 private:
  const char* previous_;
};

class TextureIO {
 public:
  // Every field zero or null except pitch, which each reader sets.
  static void ClearImage(TextureIOImage* image);
  // Releases pixels and palette (null tolerated) and zeroes width, height and
  // pixelFormat. Called after every reader, whatever it returned.
  static void FreeImage(TextureIOImage* image);

  // Readers: true when the image holds a decoded picture. The File is read
  // from its current position.
  static bool LoadTGA(TextureIOImage* image, File* file);
  static bool LoadBMP(TextureIOImage* image, File* file);
  static bool LoadPCX(TextureIOImage* image, File* file);
  // flag set: the picture decoded is the one after the first image's frame
  // header (the game's JPEG buffer kind 4).
  static bool LoadJPG(TextureIOImage* image, File* file, int flag);
  static bool LoadJP2(TextureIOImage* image, File* file);
  static bool LoadPNG(TextureIOImage* image, File* file);
  static bool LoadPVR(TextureIOImage* image, File* file);
  static bool LoadTIF(TextureIOImage* image, File* file);
  static bool LoadGIF(TextureIOImage* image, File* file);
  static bool LoadMKI(TextureIOImage* image, File* file);
  static bool LoadMAG(TextureIOImage* image, File* file);

  // Writers: the File is written from its current position; the caller closes
  // it. Each returns false when a write came up short.
  static bool SavePCX(const TextureIOImage* image, File* file);
  static bool SaveTGA(const TextureIOImage* image, File* file);
  static bool SaveJPG(const TextureIOImage* image, File* file);
  static bool SavePNG(const TextureIOImage* image, File* file);
};
