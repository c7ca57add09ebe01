// The root of engine objects that scripts may hold: a deleting destructor and
// the 64-bit type mask natives compare a handle's object against.
#pragma once
#include <cstdint>

class QEN_IUnknown {
 public:
  explicit QEN_IUnknown(uint64_t type_mask = 0) : typeMask(type_mask) {}
  virtual ~QEN_IUnknown() = default;
  QEN_IUnknown(const QEN_IUnknown&) = delete;
  QEN_IUnknown& operator=(const QEN_IUnknown&) = delete;

  uint64_t typeMask;
};
