// Video and sound files through libavformat, libavcodec, libswscale and
// libswresample (see media_decoder.h): the decoding module's decoder.
#include "platform/media/media_backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat {

namespace {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The libraries' own messages would go to standard error on every damaged
// packet; the caller reports what matters.
void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int64_t Micros(int64_t value, AVRational base) { return av_rescale_q(value, base, AVRational{1, 1000000}); }

// A cover picture of a sound file is one still, not a picture stream.
bool IsPictureStream(const AVStream* s) {
  return s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

}  // namespace

struct Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* picture_codec = nullptr;
  AVCodecContext* sound_codec = nullptr;
  int picture_index = -1, sound_index = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  uint32_t out_width = 0, out_height = 0;
  int64_t origin_us = 0;  // the file's start time: pictures count from it
  int64_t interval_us = 40000;
  bool input_done = false;  // the file is read to its end and the decoders told so
  bool picture_done = false, sound_done = false;
  bool resampler_drained = false;
  // The resampler's input, to remake it when a stream changes its format.
  AVChannelLayout sound_layout{};
  int sound_format = -1, sound_rate = 0;

  ~Impl() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&sound_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&picture_codec);
    avcodec_free_context(&sound_codec);
    avformat_close_input(&format);
  }

  AVCodecContext* OpenCodec(int index, std::string* error) {
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
      *error = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
      return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    int r = avcodec_parameters_to_context(context, parameters);
    if (r >= 0) {
      context->pkt_timebase = format->streams[index]->time_base;
      // A picture the stream's bits claim beyond the limit is refused before it is allocated.
      context->max_pixels = static_cast<int64_t>(MediaDecoder::kMaxPixels);
      r = avcodec_open2(context, codec, nullptr);
    }
    if (r < 0) {
      *error = std::string("cannot open the ") + codec->name + " decoder: " + ErrorText(r);
      avcodec_free_context(&context);
    }
    return context;
  }

  bool ScalePicture(const AVFrame* f, DecodedPicture* out, uint32_t* errors) {
    if (!MediaDecoder::SizeAllowed(f->width, f->height)) {
      ++*errors;
      return false;
    }
    const uint32_t w = out_width ? out_width : static_cast<uint32_t>(f->width);
    const uint32_t h = out_height ? out_height : static_cast<uint32_t>(f->height);
    scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                  static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr);
    if (!scaler) {
      ++*errors;
      return false;
    }
    out->argb.assign(static_cast<size_t>(w) * h, 0);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->argb.data()), nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(w * 4), 0, 0, 0};
    if (sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, pitches) != static_cast<int>(h)) {
      ++*errors;
      return false;
    }
    // BGRA bytes are ARGB words on this little-endian machine; the alpha is set whole.
    for (uint32_t& word : out->argb) word |= 0xFF000000u;
    out->width = w;
    out->height = h;
    int64_t stamp = f->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) stamp = f->pts;
    const AVStream* stream = format->streams[picture_index];
    out->time_us = stamp == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, Micros(stamp, stream->time_base) - origin_us);
    return true;
  }

  // True, with the reason, when the first picture stream of a known size
  // claims one beyond the limits: such a file is refused whole.
  bool RefusedSize(std::string* error) const {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream* s = format->streams[i];
      if (!IsPictureStream(s) || s->codecpar->width <= 0 || s->codecpar->height <= 0) continue;
      if (MediaDecoder::SizeAllowed(s->codecpar->width, s->codecpar->height)) return false;
      *error = "the picture size " + std::to_string(s->codecpar->width) + " x " + std::to_string(s->codecpar->height) +
               " is too large";
      return true;
    }
    return false;
  }

  bool ReadyResampler(const AVFrame* f) {
    if (resampler && f->format == sound_format && f->sample_rate == sound_rate &&
        av_channel_layout_compare(&f->ch_layout, &sound_layout) == 0)
      return true;
    swr_free(&resampler);
    av_channel_layout_uninit(&sound_layout);
    if (f->ch_layout.nb_channels <= 0 || f->sample_rate <= 0) return false;
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, f->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &f->ch_layout) < 0)
      return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(MediaDecoder::kSoundRate), &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    // A single channel goes to both sides at its own level, not the 3 dB
    // lower a centre speaker's share would be.
    static const double kBothSides[2] = {1.0, 1.0};
    if (r >= 0 && in.nb_channels == 1) r = swr_set_matrix(resampler, kBothSides, 1);
    av_channel_layout_uninit(&in);
    if (r < 0 || swr_init(resampler) < 0) {
      swr_free(&resampler);
      return false;
    }
    av_channel_layout_copy(&sound_layout, &f->ch_layout);
    sound_format = f->format;
    sound_rate = f->sample_rate;
    return true;
  }

  // Converts samples (or, with a null frame, what the resampler still holds).
  bool Resample(const AVFrame* f, std::vector<int16_t>* out, uint32_t* errors) {
    if (f && !ReadyResampler(f)) {
      ++*errors;
      return false;
    }
    if (!resampler) return false;
    const int in_count = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(resampler, in_count);
    if (room <= 0) return false;
    const size_t start = out->size();
    out->resize(start + static_cast<size_t>(room) * 2);
    uint8_t* target[1] = {reinterpret_cast<uint8_t*>(out->data() + start)};
    const int made = swr_convert(resampler, target, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                 in_count);
    out->resize(start + static_cast<size_t>(std::max(made, 0)) * 2);
    if (made < 0) ++*errors;
    return made > 0;
  }
};

class FfmpegDecoder : public MediaBackend {
 public:
  bool Open(const std::string& path, std::string* error) override;
  bool HasPicture() const override;
  bool HasSound() const override;
  uint32_t Width() const override;
  uint32_t Height() const override;
  int64_t PictureInterval() const override;
  void SetPictureSize(uint32_t width, uint32_t height) override;
  MediaDecoder::Item Next(DecodedPicture* picture, std::vector<int16_t>* sound, uint32_t* errors) override;

 private:
  std::unique_ptr<Impl> impl_;
};


bool FfmpegDecoder::Open(const std::string& path, std::string* error) {
  QuietLibraries();
  impl_ = std::make_unique<Impl>();
  Impl& m = *impl_;
  // Refused: nothing of the file stays open.
  auto fail = [this] {
    impl_.reset();
    return false;
  };
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a colon in the name from being read as a protocol.
  int r = avformat_open_input(&m.format, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) {
    *error = ErrorText(r);
    return fail();
  }
  // What the headers claim is checked before the probe decodes a picture,
  // and what the probe found after it; the probe's decoders get the limit too.
  if (m.RefusedSize(error)) return fail();
  std::vector<AVDictionary*> probe_options(m.format->nb_streams, nullptr);
  for (AVDictionary*& o : probe_options) av_dict_set_int(&o, "max_pixels", int64_t(MediaDecoder::kMaxPixels), 0);
  r = avformat_find_stream_info(m.format, probe_options.empty() ? nullptr : probe_options.data());
  for (AVDictionary*& o : probe_options) av_dict_free(&o);
  if (r < 0) {
    *error = ErrorText(r);
    return fail();
  }
  if (m.RefusedSize(error)) return fail();
  for (unsigned i = 0; i < m.format->nb_streams; ++i) {
    const AVStream* s = m.format->streams[i];
    if (!IsPictureStream(s)) {
      if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && m.sound_index < 0) m.sound_index = static_cast<int>(i);
      continue;
    }
    if (m.picture_index < 0) {
      // A stream of unknown size has no pictures to show.
      if (s->codecpar->width <= 0 || s->codecpar->height <= 0) continue;
      m.picture_index = static_cast<int>(i);
    }
  }
  if (m.picture_index < 0 && m.sound_index < 0) {
    *error = "no picture or sound stream";
    return fail();
  }
  std::string why;
  if (m.picture_index >= 0) {
    m.picture_codec = m.OpenCodec(m.picture_index, &why);
    if (!m.picture_codec) m.picture_index = -1;
  }
  if (m.sound_index >= 0) {
    m.sound_codec = m.OpenCodec(m.sound_index, &why);
    if (!m.sound_codec) m.sound_index = -1;
  }
  if (m.picture_index < 0 && m.sound_index < 0) {
    *error = why.empty() ? "no decoder" : why;
    return fail();
  }
  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  if (!m.packet || !m.frame) {
    *error = "out of memory";
    return fail();
  }
  m.picture_done = m.picture_index < 0;
  m.sound_done = m.sound_index < 0;
  if (m.format->start_time != AV_NOPTS_VALUE) m.origin_us = Micros(m.format->start_time, AVRational{1, AV_TIME_BASE});
  if (m.picture_index >= 0) {
    AVRational rate = av_guess_frame_rate(m.format, m.format->streams[m.picture_index], nullptr);
    if (rate.num > 0 && rate.den > 0) m.interval_us = std::clamp<int64_t>(Micros(1, av_inv_q(rate)), 1000, 1000000);
  }
  return true;
}

bool FfmpegDecoder::HasPicture() const { return impl_ && impl_->picture_index >= 0; }
bool FfmpegDecoder::HasSound() const { return impl_ && impl_->sound_index >= 0; }
uint32_t FfmpegDecoder::Width() const {
  return HasPicture() ? static_cast<uint32_t>(impl_->format->streams[impl_->picture_index]->codecpar->width) : 0;
}
uint32_t FfmpegDecoder::Height() const {
  return HasPicture() ? static_cast<uint32_t>(impl_->format->streams[impl_->picture_index]->codecpar->height) : 0;
}
int64_t FfmpegDecoder::PictureInterval() const { return impl_ ? impl_->interval_us : 0; }

void FfmpegDecoder::SetPictureSize(uint32_t width, uint32_t height) {
  if (!impl_) return;
  impl_->out_width = std::min(width, MediaDecoder::kMaxSide);
  impl_->out_height = std::min(height, MediaDecoder::kMaxSide);
}

MediaDecoder::Item FfmpegDecoder::Next(DecodedPicture* picture, std::vector<int16_t>* sound, uint32_t* errors) {
  if (!impl_) return MediaDecoder::Item::kEnd;
  Impl& m = *impl_;
  // One frame a decoder holds: 1 when it made an item, 0 when it took a frame
  // that made none, -1 when the decoder holds nothing now.
  auto take = [&](AVCodecContext* codec, bool* done, auto convert) {
    int r = avcodec_receive_frame(codec, m.frame);
    if (r == 0) {
      bool made = convert();
      av_frame_unref(m.frame);
      return made ? 1 : 0;
    }
    // Once the whole file went in, a decoder that wants more is finished too.
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) ++*errors;
    if (r == AVERROR_EOF || m.input_done) *done = true;
    return -1;
  };
  for (;;) {
    // What the decoders hold first, then more of the file.
    if (!m.picture_done) {
      int got = take(m.picture_codec, &m.picture_done, [&] { return m.ScalePicture(m.frame, picture, errors); });
      if (got > 0) return MediaDecoder::Item::kPicture;
      if (got == 0) continue;
    }
    if (!m.sound_done) {
      int got = take(m.sound_codec, &m.sound_done, [&] { return m.Resample(m.frame, sound, errors); });
      if (got > 0) return MediaDecoder::Item::kSound;
      if (got == 0) continue;
    }
    if (m.sound_done && !m.resampler_drained && m.sound_index >= 0) {
      m.resampler_drained = true;
      if (m.Resample(nullptr, sound, errors)) return MediaDecoder::Item::kSound;
    }
    if (m.picture_done && m.sound_done) return MediaDecoder::Item::kEnd;
    if (m.input_done) continue;
    int r = av_read_frame(m.format, m.packet);
    if (r < 0) {
      // The end of the file, or a part that cannot be read: what the decoders hold still comes out.
      if (r != AVERROR_EOF) ++*errors;
      m.input_done = true;
      if (m.picture_codec) avcodec_send_packet(m.picture_codec, nullptr);
      if (m.sound_codec) avcodec_send_packet(m.sound_codec, nullptr);
      continue;
    }
    AVCodecContext* codec = m.packet->stream_index == m.picture_index ? m.picture_codec
                            : m.packet->stream_index == m.sound_index ? m.sound_codec
                                                                       : nullptr;
    // Both decoders were emptied above, so a packet is always taken.
    if (codec && avcodec_send_packet(codec, m.packet) < 0) ++*errors;
    av_packet_unref(m.packet);
  }
}

}  // namespace plat

extern "C" __attribute__((visibility("default"))) plat::MediaBackend* kolven_ffmpeg_new_decoder() {
  return new (std::nothrow) plat::FfmpegDecoder();
}
