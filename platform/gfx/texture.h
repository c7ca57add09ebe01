// A texture: a chain of level surfaces, each half the size of the one above.
// The levels share the texture's reference count, so a level held alone keeps
// the whole texture alive.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/surface.h"

namespace gfx {

class Texture : public Resource {
 public:
  static constexpr uint32_t kMaxSide = 4096;

  // levels 0 makes the full chain down to 1 x 1. Render-target and depth usage
  // need the default pool; a depth usage needs a depth format and the reverse.
  static Result Create(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, uint32_t format, uint32_t pool, Ref<Texture>* out);

  uint32_t LevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  // No reference is added; wrap it in a Ref to hold it. Null past the chain.
  Surface* Level(uint32_t level) const { return level < levels_.size() ? levels_[level] : nullptr; }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* out) const;
  Result LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
  Result UnlockRect(uint32_t level);
  uint32_t Format() const { return format_; }
  uint32_t Usage() const { return usage_; }

 private:
  Texture(std::shared_ptr<DeviceCore> core, uint32_t format, uint32_t usage, uint32_t pool);
  ~Texture() override;

  uint32_t format_;
  uint32_t usage_;
  std::vector<Surface*> levels_;
};

// Fills every level below the first with a 2 x 2 box filter of the level above
// (the mip chain the renderer asks for after loading level 0). Compressed
// levels are decoded, filtered and compressed again.
Result FilterTexture(Texture* texture);

}  // namespace gfx
