#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"

// A bounds-checked reader over a model file's image (meshes, kinematics):
// once a read would pass the end every later read fails too, so the parsers
// check ok() at their steps.
class ModelFileCursor {
 public:
  ModelFileCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? size_ - pos_ : 0; }
  bool Bytes(void* out, size_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  int32_t Int() {
    int32_t v = 0;
    Bytes(&v, 4);
    return v;
  }
  float Float() {
    float v = 0;
    Bytes(&v, 4);
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    Bytes(&v, 2);
    return v;
  }
  uint8_t Byte() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  // A NUL-terminated text of fewer than `cap` characters.
  QEN_String Text(size_t cap = 256) {
    if (!ok_) return QEN_String();
    const size_t limit = std::min<size_t>(size_ - pos_, cap);
    const void* end = std::memchr(data_ + pos_, 0, limit);
    if (!end) {
      ok_ = false;
      return QEN_String();
    }
    const size_t n = static_cast<const uint8_t*>(end) - (data_ + pos_);
    QEN_String s(std::string(reinterpret_cast<const char*>(data_ + pos_), n).c_str());
    pos_ += n + 1;
    return s;
  }
  // A count read from the file that the bytes left can hold, records being at
  // least `record` bytes; anything else stops the parse.
  uint32_t Count(size_t record) {
    const int32_t n = Int();
    if (!ok_ || n < 0 || (record && static_cast<size_t>(n) > left() / record)) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint32_t>(n);
  }
  void Fail() { ok_ = false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The whole of an open model file, so the parsers work on bytes with a
// cursor; files of 2 GiB or more are refused. The caller closes the file.
inline bool ReadModelFile(File* file, std::vector<uint8_t>* out) {
  const int64_t size = file->GetSize();
  if (size < 0 || size >= (int64_t{1} << 31)) return false;
  out->resize(static_cast<size_t>(size));
  file->SeekTo(0);
  return out->empty() || file->ReadBytes(out->data(), static_cast<uint32_t>(size)) == size;
}

// Scale, then rotation, then translation: how model files place dummies,
// bones and poses.
inline Matrix ScaleRotateTranslate(const Vec3& scale, const Quaternion& rotation, const Vec3& position) {
  Matrix s, r, t, sr, out;
  Matrix::SetScaling(scale, &s);
  Matrix::FromQuaternion(rotation, &r);
  Matrix::SetTranslation(position, &t);
  Matrix::Multiply(&sr, s, r);
  Matrix::Multiply(&out, sr, t);
  return out;
}
