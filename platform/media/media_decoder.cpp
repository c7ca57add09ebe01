// The media decoder's front: finds and loads the decoding module on the
// first file opened and forwards to the decoder it makes.
#include "platform/media/media_decoder.h"

#include "platform/fs.h"
#include "platform/media/media_backend.h"
#include "platform/shared_library.h"

namespace plat {

namespace {

constexpr const char* kModuleName = "kolven_ffmpeg.so";

std::string FindModule() {
#ifdef KOLVEN_FFMPEG_MODULE
  return FindEngineModule(kModuleName, KOLVEN_FFMPEG_MODULE);
#else
  return FindEngineModule(kModuleName, nullptr);
#endif
}

using NewDecoder = MediaBackend* (*)();

// Loaded once and kept: the libraries it brings are not unloaded. Null,
// with the reason, when it cannot be.
NewDecoder DecoderMaker(std::string* why) {
  static std::string reason;
  static const NewDecoder maker = []() -> NewDecoder {
    const std::string path = FindModule();
    if (path.empty()) {
      reason = std::string("the media module ") + kModuleName + " is missing";
      return nullptr;
    }
    std::string error;
    void* module = OpenSharedLibrary(path.c_str(), &error);
    auto make = module ? reinterpret_cast<NewDecoder>(SharedLibrarySymbol(module, "kolven_ffmpeg_new_decoder")) : nullptr;
    if (!make) reason = "the media module cannot be loaded: " + error;
    return make;
  }();
  if (!maker) *why = reason;
  return maker;
}

}  // namespace

MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::Open(const std::string& path) {
  backend_.reset();
  error_.clear();
  errors_ = 0;
  NewDecoder make = DecoderMaker(&error_);
  if (!make) return false;
  std::unique_ptr<MediaBackend> backend(make());
  if (!backend) {
    error_ = "out of memory";
    return false;
  }
  // Names are found as the file system finds them (either separator, any case).
  if (!backend->Open(ResolvePath(path), &error_)) return false;
  backend_ = std::move(backend);
  return true;
}

bool MediaDecoder::HasPicture() const { return backend_ && backend_->HasPicture(); }
bool MediaDecoder::HasSound() const { return backend_ && backend_->HasSound(); }
uint32_t MediaDecoder::Width() const { return backend_ ? backend_->Width() : 0; }
uint32_t MediaDecoder::Height() const { return backend_ ? backend_->Height() : 0; }
int64_t MediaDecoder::PictureInterval() const { return backend_ ? backend_->PictureInterval() : 0; }

void MediaDecoder::SetPictureSize(uint32_t width, uint32_t height) {
  if (backend_) backend_->SetPictureSize(width, height);
}

MediaDecoder::Item MediaDecoder::Next(DecodedPicture* picture, std::vector<int16_t>* sound) {
  return backend_ ? backend_->Next(picture, sound, &errors_) : Item::kEnd;
}

}  // namespace plat
