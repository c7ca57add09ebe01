// Video and sound files read through the FFmpeg libraries: one picture stream
// and one sound stream of a file on disk, decoded in file order. Pictures come
// out scaled to a size the caller sets, as ARGB words; sound comes out as
// 16-bit stereo PCM at the sound device's rate, ready for the mixer.
//
// Only plain files are opened: a name never reaches a network protocol.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// One decoded picture: width x height ARGB words (0xAARRGGBB, row by row,
// alpha 255) and the time it is shown at, in microseconds from the start.
struct DecodedPicture {
  std::vector<uint32_t> argb;
  uint32_t width = 0, height = 0;
  int64_t time_us = 0;
};

class MediaBackend;

class MediaDecoder {
 public:
  // Sound is delivered at this rate, two channels, signed 16 bits.
  static constexpr uint32_t kSoundRate = 44100;
  // Pictures larger than this on either side are refused (as the renderer's surfaces are).
  static constexpr uint32_t kMaxSide = 16384;
  // And pictures of more pixels than this (64 MB as ARGB): a file claiming
  // more is refused before a decoder allocates a picture of that size.
  static constexpr uint64_t kMaxPixels = 4096u * 4096u;
  static bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
  }

  MediaDecoder();
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Opens the file and the decoders of its picture and sound streams (a
  // cover picture of a sound file is no picture stream). False, with the
  // reason in Error(), when the file cannot be read, has neither stream or
  // no decoder for what it has, claims a picture size beyond the limits
  // above, or the decoding module cannot be loaded.
  bool Open(const std::string& path);
  const std::string& Error() const { return error_; }
  bool HasPicture() const;
  bool HasSound() const;
  // The picture stream's own size (0 without one).
  uint32_t Width() const;
  uint32_t Height() const;
  // The time one picture stays on screen when the stream says no other, in microseconds.
  int64_t PictureInterval() const;
  // The size pictures are scaled to; by default their own. 0 keeps the own size.
  void SetPictureSize(uint32_t width, uint32_t height);

  enum class Item { kPicture, kSound, kEnd };
  // Decodes on until the next picture (into picture) or block of sound
  // frames (appended to sound, two samples a frame) is ready, or the file
  // ends. Damaged parts are skipped; Errors() counts them.
  Item Next(DecodedPicture* picture, std::vector<int16_t>* sound);
  uint32_t Errors() const { return errors_; }

 private:
  std::unique_ptr<MediaBackend> backend_;
  std::string error_;
  uint32_t errors_ = 0;
};

}  // namespace plat
