// The decoder behind MediaDecoder. FFmpeg and the hundred libraries it
// brings take a third of a second to load, so they live in a module of
// their own (kolven_ffmpeg.so beside the program), loaded on the first file
// opened; MediaDecoder holds the module's decoder through this interface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/media_decoder.h"

namespace plat {

class MediaBackend {
 public:
  virtual ~MediaBackend() = default;
  // Opens a plain file by its full name (already resolved); false with the
  // reason in *error.
  virtual bool Open(const std::string& path, std::string* error) = 0;
  virtual bool HasPicture() const = 0;
  virtual bool HasSound() const = 0;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual int64_t PictureInterval() const = 0;
  virtual void SetPictureSize(uint32_t width, uint32_t height) = 0;
  // As MediaDecoder::Next; damaged parts skipped are added to *errors.
  virtual MediaDecoder::Item Next(DecodedPicture* picture, std::vector<int16_t>* sound, uint32_t* errors) = 0;
};

}  // namespace plat

// The module's one export: a new decoder, or null without memory.
extern "C" plat::MediaBackend* kolven_ffmpeg_new_decoder();
