// A media file decoded ahead on a thread of its own: the decoder fills a
// queue of pictures and one of sound while the caller takes pictures when
// their time comes and sound as the output has room. The queues are bounded,
// so the decoder waits for the caller instead of running through the file.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/media_decoder.h"

namespace plat {

class MediaStream {
 public:
  // Pictures and sound frames (at the decoder's rate) held ahead at most.
  static constexpr size_t kMaxPictures = 12;
  static constexpr size_t kMaxSoundFrames = MediaDecoder::kSoundRate * 2;

  // Takes an opened decoder and starts decoding at once.
  explicit MediaStream(std::unique_ptr<MediaDecoder> decoder);
  // Stops the thread; what is queued is dropped.
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // Waits up to timeout_ms for the first picture or sound, or the end;
  // false when the file ended without giving either.
  bool WaitFirst(uint32_t timeout_ms);
  // The time of the next picture; false while none is decoded.
  bool PeekPicture(int64_t* time_us);
  // The next picture; false while none is decoded.
  bool TakePicture(DecodedPicture* out);
  // Waits up to timeout_ms for a picture or the end (the decoder may be
  // waiting for sound to be taken first, which this does not do).
  void WaitPicture(uint32_t timeout_ms);
  // Waits up to timeout_ms until every picture up to time_us is decoded (a
  // later one is queued, the queue is full or the file ended); true then.
  bool WaitPicturesPast(int64_t time_us, uint32_t timeout_ms);
  // Copies up to frames stereo frames of sound; the count copied.
  size_t TakeSound(int16_t* out, size_t frames);
  size_t QueuedSoundFrames();
  // True once the decoder reached the end of the file.
  bool Ended();
  // The time just after the last picture decoded so far (its time plus
  // the picture interval); 0 without pictures.
  int64_t PicturesEndMicros();
  // The length of the sound decoded so far.
  int64_t SoundEndMicros();
  // Damaged parts the decoder skipped.
  uint32_t Errors();

 private:
  void Run();

  std::unique_ptr<MediaDecoder> decoder_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<DecodedPicture> pictures_;
  std::deque<int16_t> sound_;  // interleaved left, right
  bool ended_ = false, stop_ = false;
  bool got_any_ = false;
  int64_t pictures_end_us_ = 0;
  uint64_t sound_frames_total_ = 0;
  uint32_t errors_ = 0;
  std::thread thread_;
};

}  // namespace plat
