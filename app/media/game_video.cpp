// The game's modal video player: a file decoded on its own thread, its
// pictures written into the back buffer at the video rectangle and presented
// by the renderer at their time, its sound streamed through the sound device.
// The call returns when both have ended, when the player skips the video with
// Escape, Space, Return or the left mouse button, or when the game closes.
#include "app/media/game_video.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/config/game_config.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "foundation/core/log.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_stream.h"
#include "render/render.h"

namespace {

// How long the first picture or sound may take to decode before the file
// counts as undecodable.
constexpr uint32_t kFirstItemMillis = 10000;
// The longest the player waits between two looks at input and sound.
constexpr int64_t kPassMicros = 10000;

struct VideoRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// -1: the renderer's size at the stored place; -2: the video's own size,
// centred on the renderer and moved by the stored place.
VideoRect PlaceVideo(const GameConfig& c, const Render* render, uint32_t video_width, uint32_t video_height) {
  const int32_t rw = render ? render->Screen().width : 0, rh = render ? render->Screen().height : 0;
  const int32_t vw = static_cast<int32_t>(video_width), vh = static_cast<int32_t>(video_height);
  VideoRect r{c.video_left, c.video_top, c.video_right, c.video_bottom};
  if (r.width == -1) {
    r.width = rw;
  } else if (r.width == -2) {
    r.width = vw;
    r.x = (rw - vw) / 2 + c.video_left;
  }
  if (r.height == -1) {
    r.height = rh;
  } else if (r.height == -2) {
    r.height = vh;
    r.y = (rh - vh) / 2 + c.video_top;
  }
  return r;
}

// Writes a picture into the back buffer with its top left corner at (x, y),
// cut to the buffer. 32-bit buffers take the words as they are; others go
// through the device's copy, which converts.
bool WritePicture(gfx::Device* device, const plat::DecodedPicture& picture, int32_t x, int32_t y) {
  gfx::Ref<gfx::Surface> back;
  if (!device || device->GetBackBuffer(&back) != gfx::Result::Ok || !back) return false;
  const int32_t bw = static_cast<int32_t>(back->Width()), bh = static_cast<int32_t>(back->Height());
  const int32_t pw = static_cast<int32_t>(picture.width), ph = static_cast<int32_t>(picture.height);
  const int32_t left = std::max(0, x), top = std::max(0, y);
  const int32_t right = std::min(bw, x + pw), bottom = std::min(bh, y + ph);
  if (left >= right || top >= bottom) return true;
  const uint32_t format = back->Format();
  if (format == gfx::kFmtA8R8G8B8 || format == gfx::kFmtX8R8G8B8) {
    gfx::LockedRect locked;
    if (back->LockRect(&locked, nullptr, 0) != gfx::Result::Ok) return false;
    for (int32_t row = top; row < bottom; ++row) {
      const uint32_t* from = picture.argb.data() + static_cast<size_t>(row - y) * picture.width + (left - x);
      uint8_t* to = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch +
                    static_cast<size_t>(left) * 4;
      std::memcpy(to, from, static_cast<size_t>(right - left) * 4);
    }
    back->UnlockRect();
    return true;
  }
  gfx::Ref<gfx::Surface> staging;
  if (device->CreateOffscreenPlainSurface(picture.width, picture.height, gfx::kFmtA8R8G8B8, gfx::kPoolSystemMem,
                                          &staging) != gfx::Result::Ok)
    return false;
  gfx::LockedRect locked;
  if (staging->LockRect(&locked, nullptr, 0) != gfx::Result::Ok) return false;
  for (uint32_t row = 0; row < picture.height; ++row)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                picture.argb.data() + static_cast<size_t>(row) * picture.width, static_cast<size_t>(picture.width) * 4);
  staging->UnlockRect();
  const gfx::Rect from{left - x, top - y, right - x, bottom - y};
  const gfx::Rect to{left, top, right, bottom};
  return device->StretchRect(staging.get(), &from, back.get(), &to, gfx::kTexfPoint) == gfx::Result::Ok;
}

// The video's sound on a looping channel of the sound device: what the
// decoder gave is written ahead of the play cursor, and the rest of the ring
// is kept silent, so a late decoder leaves a gap and never an old echo.
class VideoSound {
 public:
  // Two seconds: a game thread held up for a while on a busy machine still
  // finds what it wrote ahead playing.
  static constexpr uint32_t kRingFrames = plat::MediaDecoder::kSoundRate * 2;
  static constexpr uint32_t kFrameBytes = 4;

  explicit VideoSound(Music* music) : music_(music) {}
  ~VideoSound() {
    if (channel_) music_->FreeChannel(channel_);
  }
  VideoSound(const VideoSound&) = delete;
  VideoSound& operator=(const VideoSound&) = delete;

  // False without a sound device; the sound is then timed by the clock alone.
  bool Start(plat::MediaStream& stream) {
    if (!music_) return false;
    channel_ = music_->NewChannel(true, true, true, false, plat::MediaDecoder::kSoundRate, 255, 128);
    if (!music_->FillChannel(channel_, nullptr, kRingFrames * kFrameBytes)) {
      music_->FreeChannel(channel_);
      channel_ = nullptr;
      return false;
    }
    music_->SetChannelVolume(channel_, 255);
    Feed(stream);
    music_->PlayChannel(channel_);
    return true;
  }

  // Counts what was played since the last call and fills the ring's room.
  // Without a channel the sound is dropped as it comes, and the clock alone
  // times it.
  void Feed(plat::MediaStream& stream) {
    if (!channel_) {
      pcm_.resize(8192);
      while (stream.TakeSound(pcm_.data(), pcm_.size() / 2) != 0) {
      }
      return;
    }
    const uint32_t play = music_->GetChannelPosition(channel_) / kFrameBytes;
    played_ += (play + kRingFrames - last_play_) % kRingFrames;
    last_play_ = play;
    // The decoder fell behind: the gap played as silence.
    if (written_ < played_) written_ = played_;
    const uint32_t room = static_cast<uint32_t>(kRingFrames - (written_ - played_));
    pcm_.resize(static_cast<size_t>(room) * 2);
    const size_t got = stream.TakeSound(pcm_.data(), room);
    std::fill(pcm_.begin() + static_cast<std::ptrdiff_t>(got * 2), pcm_.end(), 0);
    if (room == 0) return;
    void *first = nullptr, *second = nullptr;
    uint32_t first_bytes = 0, second_bytes = 0;
    const int64_t at = static_cast<int64_t>(written_ % kRingFrames) * kFrameBytes;
    if (!music_->LockChannel(channel_, at, room * kFrameBytes, &first, &first_bytes, &second, &second_bytes)) return;
    std::memcpy(first, pcm_.data(), first_bytes);
    if (second) std::memcpy(second, reinterpret_cast<uint8_t*>(pcm_.data()) + first_bytes, second_bytes);
    music_->UnlockChannel(channel_, first, first_bytes, second, second_bytes);
    written_ += got;
  }

  // True once everything written was played.
  bool Played() const { return !channel_ || played_ >= written_; }

 private:
  Music* music_;
  SoundChannel* channel_ = nullptr;
  uint64_t played_ = 0, written_ = 0;
  uint32_t last_play_ = 0;
  std::vector<int16_t> pcm_;
};

// Escape, Space, Return and the left mouse button skip the video once
// pressed; one held when the video started must be let go first.
class SkipKeys {
 public:
  static constexpr int32_t kKeys[3] = {0x01, 0x39, 0x1C};  // Escape, Space, Return

  explicit SkipKeys(Input* input) : input_(input) {
    if (!input_) return;
    for (int i = 0; i < 3; ++i) released_[i] = !input_->keys[kKeys[i]];
    released_[3] = !input_->mouse_buttons_[0];
  }

  bool Pressed() {
    if (!input_) return false;
    for (int i = 0; i < 4; ++i) {
      const bool down = i < 3 ? input_->keys[kKeys[i]] != 0 : input_->mouse_buttons_[0];
      if (!down) released_[i] = true;
      else if (released_[i]) return true;
    }
    return false;
  }

 private:
  Input* input_;
  bool released_[4] = {true, true, true, true};
};

}  // namespace

bool PlayVideo(const VideoLinks& links, const QEN_String& path) {
  auto decoder = std::make_unique<plat::MediaDecoder>();
  if (!decoder->Open(path.CStr())) {
    Log("PlayVideo :: cannot play %s: %s", path.CStr(), decoder->Error().c_str());
    return false;
  }
  Render* render = links.render();
  const VideoRect rect = PlaceVideo(links.config(), render, decoder->Width(), decoder->Height());
  const bool shown = render && decoder->HasPicture() && rect.width > 0 && rect.height > 0;
  if (shown) decoder->SetPictureSize(static_cast<uint32_t>(rect.width), static_cast<uint32_t>(rect.height));
  plat::MediaStream stream(std::move(decoder));
  if (!stream.WaitFirst(kFirstItemMillis)) {
    Log("PlayVideo :: nothing of %s can be decoded", path.CStr());
    return false;
  }

  // After an odd number of presents one more, empty, evens them out.
  if (render && (render->GetFrameCount() & 1)) {
    render->DiscardOperations(true, true, true);
    if (render->ClearViewport() && render->BeginScene()) render->EndScene(true, true, true);
    links.end_frame();
  }

  VideoSound sound(links.music());
  const bool heard = sound.Start(stream);
  SkipKeys skip(links.input());
  const uint64_t start = plat::MonotonicNanos();
  plat::DecodedPicture picture;
  while (!links.quitting()) {
    // Under the test clock a pass first waits for the decoder to reach the
    // clock, so that what a pass sees never depends on how fast it ran.
    if (plat::TestClockActive()) {
      const int64_t clock = static_cast<int64_t>((plat::MonotonicNanos() - start) / 1000u);
      while (!stream.WaitPicturesPast(clock, static_cast<uint32_t>(kPassMicros / 1000))) sound.Feed(stream);
    }
    bool handled = false;
    if (links.handle_message(&handled)) break;
    if (handled) continue;
    links.poll_input();
    if (skip.Pressed()) break;
    if (render && render->TryResetDevice() == Render::FRAME_RESET) links.device_reset();
    sound.Feed(stream);

    // The latest picture whose time has come; the ones before it are late and dropped.
    const int64_t now = static_cast<int64_t>((plat::MonotonicNanos() - start) / 1000u);
    int64_t next = 0;
    bool due = false;
    while (stream.PeekPicture(&next) && next <= now) due = stream.TakePicture(&picture);
    if (due && shown) {
      if (WritePicture(render->Device(), picture, rect.x, rect.y)) links.end_frame();
      continue;
    }

    const bool ended = stream.Ended();
    const bool waiting_picture = stream.PeekPicture(&next);
    const int64_t end = std::max(stream.PicturesEndMicros(), heard ? 0 : stream.SoundEndMicros());
    if (ended && !waiting_picture && now >= end && sound.Played()) break;
    // Until the next picture's time, or the end's; the test clock steps there
    // at once. Waits on the decoder or on the sound run on the real clock.
    const bool known = waiting_picture || (ended && now < end);
    const int64_t until = waiting_picture ? next : end;
    if (known && until <= now) {
      continue;  // a picture came in meanwhile that is due already
    } else if (known && plat::TestClockActive()) {
      plat::AdvanceTestClock(static_cast<uint64_t>(until - now) * 1000u);
    } else if (known) {
      plat::SleepMicros(static_cast<uint32_t>(std::clamp<int64_t>(until - now, 0, kPassMicros)));
    } else if (!ended) {
      stream.WaitPicture(static_cast<uint32_t>(kPassMicros / 1000));
    } else {
      plat::SleepMicros(static_cast<uint32_t>(kPassMicros / 2));
    }
  }
  if (stream.Errors()) Log("PlayVideo :: %s: %u damaged parts skipped", path.CStr(), stream.Errors());
  return true;
}
