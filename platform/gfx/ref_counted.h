// Reference counting for device resources. The renderer and the device both
// hold resources (a texture bound to a stage, a render target in use), so a
// resource lives until the last holder lets go. A texture's level surfaces
// forward their count to the texture, as the levels live and die with it.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

namespace gfx {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void AddRef() {
    if (container_) container_->AddRef();
    else refs_.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() {
    if (container_) {
      container_->Release();
      return;
    }
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t RefCount() const { return container_ ? container_->RefCount() : refs_.load(); }

 protected:
  virtual ~RefCounted() = default;
  // Makes this object's count the container's (texture levels).
  void SetContainer(RefCounted* container) { container_ = container; }

 private:
  std::atomic<uint32_t> refs_{0};
  RefCounted* container_ = nullptr;
};

// Holds one reference.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) {  // NOLINT: implicit on purpose, like a raw pointer
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <typename U>
  Ref(const Ref<U>& o) : Ref(o.get()) {}
  ~Ref() { reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }

 private:
  T* p_ = nullptr;
};

}  // namespace gfx
