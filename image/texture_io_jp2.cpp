// JPEG 2000 reader over OpenJPEG: the whole file is decoded from memory into a
// 32-bit red, green, blue, alpha buffer. Grey and grey-with-alpha pictures are
// expanded; deeper samples are scaled down to 8 bits.
#include <cstring>

#include <openjpeg.h>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

struct MemoryStream {
  const uint8_t* data;
  uint64_t size;
  uint64_t at;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (m->at >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  uint64_t take = n < m->size - m->at ? n : m->size - m->at;
  std::memcpy(buffer, m->data + m->at, take);
  m->at += take;
  return take;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (n < 0 || static_cast<uint64_t>(n) > m->size - m->at) return -1;
  m->at += static_cast<uint64_t>(n);
  return n;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T to, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (to < 0 || static_cast<uint64_t>(to) > m->size) return OPJ_FALSE;
  m->at = static_cast<uint64_t>(to);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// The codec from the first bytes: the JP2 signature box or a bare codestream.
int CodecOf(const uint8_t* d, uint32_t size) {
  static const uint8_t kJp2[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (size >= sizeof(kJp2) && std::memcmp(d, kJp2, sizeof(kJp2)) == 0) return OPJ_CODEC_JP2;
  if (size >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51) return OPJ_CODEC_J2K;
  return -1;
}

// One 8-bit sample of a component at picture position (x, y); components may be
// smaller than the picture (subsampled), so positions are scaled.
uint8_t Sample(const opj_image_comp_t& c, uint64_t x, uint64_t y, uint32_t width, uint32_t height) {
  uint64_t cx = x * c.w / width, cy = y * c.h / height;
  int32_t v = c.data[cy * c.w + cx];
  if (c.sgnd && c.prec > 0 && c.prec < 32) v += 1 << (c.prec - 1);
  if (c.prec > 8) v >>= (c.prec - 8);
  return static_cast<uint8_t>(v & 0xFF);
}

bool ComponentsUsable(const opj_image_t* img) {
  if (img->numcomps < 1 || img->numcomps > 4) return false;
  for (uint32_t i = 0; i < img->numcomps; ++i) {
    const opj_image_comp_t& c = img->comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31) return false;
  }
  return true;
}

void FillPixels(TextureIOImage* image, const opj_image_t* img) {
  const uint32_t n = img->numcomps;
  // Channel sources for red, green, blue, alpha; -1 means opaque.
  int src[4];
  if (n <= 2) {
    src[0] = src[1] = src[2] = 0, src[3] = n == 2 ? 1 : -1;
  } else {
    src[0] = 0, src[1] = 1, src[2] = 2, src[3] = n == 4 ? 3 : -1;
  }
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* d = image->pixels + uint64_t{y} * image->pitch;
    for (uint32_t x = 0; x < image->width; ++x, d += 4)
      for (int k = 0; k < 4; ++k)
        d[k] = src[k] < 0 ? 255 : Sample(img->comps[src[k]], x, y, image->width, image->height);
  }
}

bool DecodeJp2(TextureIOImage* image, const uint8_t* data, uint32_t size, Refusal* why) {
  int codecKind = CodecOf(data, size);
  if (codecKind < 0) return why->Set("neither a JP2 file nor a JPEG 2000 codestream");
  MemoryStream memory = {data, size, 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(codecKind));
  opj_image_t* img = nullptr;
  bool ok = stream && codec;
  if (ok) {
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, StreamRead);
    opj_stream_set_skip_function(stream, StreamSkip);
    opj_stream_set_seek_function(stream, StreamSeek);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    ok = (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &img) && img) ||
         why->Set("unreadable header");
  } else {
    why->Set("OpenJPEG cannot start");
  }
  if (ok) {
    // Empty packets let a few bytes stand for any number of pixels, so the
    // bound is the memory of a decode: the library's 32-bit samples of every
    // component and the 32-bit buffer, checked before the library allocates.
    uint32_t width = img->x1 > img->x0 ? img->x1 - img->x0 : 0;
    uint32_t height = img->y1 > img->y0 ? img->y1 - img->y0 : 0;
    ok = CheckedSize(width, height, 4ull * (img->numcomps ? img->numcomps : 1) + 4) != 0 ||
         why->Set("%ux%u pixels in %u components exceed the memory of one picture", width, height, img->numcomps);
    image->width = width;
    image->height = height;
  }
  ok = ok && ((opj_decode(codec, stream, img) && opj_end_decompress(codec, stream)) || why->Set("undecodable data"));
  ok = ok && (ComponentsUsable(img) || why->Set("%u components that cannot be shown", img->numcomps));
  if (ok) {
    image->sourceBits = static_cast<uint8_t>(8 * img->numcomps);
    image->pixelFormat = 32;
    image->layout = TEXTUREIO_LAYOUT_RGBA;
    ok = AllocatePixels(image, image->width * 4, image->height) || why->Set("no memory for the pixels");
  }
  if (ok) FillPixels(image, img);
  if (img) opj_image_destroy(img);
  if (codec) opj_destroy_codec(codec);
  if (stream) opj_stream_destroy(stream);
  return ok;
}

}  // namespace

bool TextureIO::LoadJP2(TextureIOImage* image, File* file) {
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  Refusal why;
  bool ok = data ? DecodeJp2(image, data, size, &why) : why.Set("empty or unreadable file");
  MemFree(data);
  return why.Verdict("TextureIO::LoadJP2", ok);
}
