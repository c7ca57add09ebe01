// A media file decoded ahead on its own thread (see media_stream.h).
#include "platform/media/media_stream.h"

#include <algorithm>
#include <chrono>

namespace plat {

MediaStream::MediaStream(std::unique_ptr<MediaDecoder> decoder) : decoder_(std::move(decoder)) {
  thread_ = std::thread([this] { Run(); });
}

MediaStream::~MediaStream() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MediaStream::Run() {
  DecodedPicture picture;
  std::vector<int16_t> sound;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] {
        return stop_ || (pictures_.size() < kMaxPictures && sound_.size() / 2 < kMaxSoundFrames);
      });
      if (stop_) return;
    }
    // The decoder is this thread's alone: it works without the lock.
    sound.clear();
    const MediaDecoder::Item item = decoder_->Next(&picture, &sound);
    {
      std::lock_guard<std::mutex> hold(lock_);
      errors_ = decoder_->Errors();
      if (item == MediaDecoder::Item::kPicture) {
        pictures_end_us_ = std::max(pictures_end_us_, picture.time_us + decoder_->PictureInterval());
        pictures_.push_back(std::move(picture));
        picture = DecodedPicture();
        got_any_ = true;
      } else if (item == MediaDecoder::Item::kSound) {
        sound_.insert(sound_.end(), sound.begin(), sound.end());
        sound_frames_total_ += sound.size() / 2;
        got_any_ = true;
      } else {
        ended_ = true;
      }
    }
    changed_.notify_all();
    if (item == MediaDecoder::Item::kEnd) return;
  }
}

bool MediaStream::WaitFirst(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return got_any_ || ended_; });
  return got_any_;
}

bool MediaStream::PeekPicture(int64_t* time_us) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pictures_.empty()) return false;
  *time_us = pictures_.front().time_us;
  return true;
}

bool MediaStream::TakePicture(DecodedPicture* out) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (pictures_.empty()) return false;
    *out = std::move(pictures_.front());
    pictures_.pop_front();
  }
  changed_.notify_all();
  return true;
}

void MediaStream::WaitPicture(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return !pictures_.empty() || ended_; });
}

bool MediaStream::WaitPicturesPast(int64_t time_us, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this, time_us] {
    return ended_ || pictures_.size() >= kMaxPictures || (!pictures_.empty() && pictures_.back().time_us > time_us);
  });
}

size_t MediaStream::TakeSound(int16_t* out, size_t frames) {
  size_t n = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    n = std::min(frames, sound_.size() / 2);
    std::copy_n(sound_.begin(), n * 2, out);
    sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(n * 2));
  }
  if (n) changed_.notify_all();
  return n;
}

size_t MediaStream::QueuedSoundFrames() {
  std::lock_guard<std::mutex> hold(lock_);
  return sound_.size() / 2;
}

bool MediaStream::Ended() {
  std::lock_guard<std::mutex> hold(lock_);
  return ended_;
}

int64_t MediaStream::PicturesEndMicros() {
  std::lock_guard<std::mutex> hold(lock_);
  return pictures_end_us_;
}

int64_t MediaStream::SoundEndMicros() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int64_t>(sound_frames_total_ * 1000000ull / MediaDecoder::kSoundRate);
}

uint32_t MediaStream::Errors() {
  std::lock_guard<std::mutex> hold(lock_);
  return errors_;
}

}  // namespace plat
