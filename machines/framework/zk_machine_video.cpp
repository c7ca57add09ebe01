// The machine's video devices: the priority-ordered list with its current
// device, where a picture lands on the screen, and the per-frame Draw.
#include <algorithm>

#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_machine.h"

namespace {

// Float sizes and places to integers without undefined conversions.
uint32_t ToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 2147483648.0f ? 0x80000000u : uint32_t(value);
}
int32_t ToInt(float value) {
  if (!(value > -2147483648.0f)) return INT32_MIN;
  return value >= 2147483648.0f ? INT32_MAX : int32_t(value);
}

// The smallest count of 2 or more whose multiple of size reaches area, less
// one when that multiple overshoots; 0 for a size wider than the area.
uint32_t IntegerFit(uint32_t size, uint32_t area) {
  uint32_t n = 1;
  if (area > 0 && size < area) {
    n = 2;
    while (uint64_t(n) * size < area) ++n;
  }
  if (uint64_t(n) * size > area) --n;
  return n;
}

}  // namespace

void ZK_Machine::MakeCurrent(int32_t index) {
  current_video_index_ = index;
  current_video_ = index >= 0 && index < int32_t(video_devices_.size()) ? video_devices_[size_t(index)] : nullptr;
}

void ZK_Machine::AddVideoDevice(ZK_VideoDevice_Interface* device) {
  if (!device) return;
  if (std::find(video_devices_.begin(), video_devices_.end(), device) == video_devices_.end())
    video_devices_.push_back(device);
  device->priority_ = 0;
  // A selection pass: equal priorities keep their order of addition.
  for (size_t i = 0; i + 1 < video_devices_.size(); ++i)
    for (size_t j = i + 1; j < video_devices_.size(); ++j)
      if (video_devices_[j]->priority_ < video_devices_[i]->priority_) std::swap(video_devices_[i], video_devices_[j]);
  if (current_video_)
    MakeCurrent(
        int32_t(std::find(video_devices_.begin(), video_devices_.end(), current_video_) - video_devices_.begin()));
}

void ZK_Machine::RemoveVideoDevice(ZK_VideoDevice_Interface* device) {
  auto it = std::find(video_devices_.begin(), video_devices_.end(), device);
  if (it == video_devices_.end()) return;
  int32_t index = int32_t(it - video_devices_.begin());
  bool was_current = device == current_video_;
  int32_t old_current = current_video_index_;
  if (was_current) MakeCurrent(-1);
  video_devices_.erase(it);
  if (was_current || index <= old_current) {
    // The last device takes over; its visible flag stays as it was.
    MakeCurrent(int32_t(video_devices_.size()) - 1);
  }
}

void ZK_Machine::SelectVideoDevice(int32_t index) {
  if (index < 0 || index >= int32_t(video_devices_.size())) return;
  if (current_video_) current_video_->visible_ = false;
  MakeCurrent(index);
  current_video_->visible_ = true;
}

void ZK_Machine::SetShowAllVideoDevices(bool on) {
  show_all_ = on;
  for (ZK_VideoDevice_Interface* device : video_devices_) device->visible_ = on;
  if (!on && current_video_) current_video_->visible_ = true;
}

ZK_Viewport ZK_Machine::FitViewport(uint32_t sw, uint32_t sh, int32_t mode, int32_t align) const {
  ZK_Viewport out;
  if (sw == 0 || sh == 0) return out;
  const uint32_t aw = uint32_t(ToInt(render_width_));
  const uint32_t ah = uint32_t(ToInt(render_height_));
  float fx = 1.0f, fy = 1.0f;
  if (mode == 1) {
    fx = fy = 2.0f;
  } else if (mode == 2) {
    fx = fy = 3.0f;
  } else if (mode == 4) {
    fx = float(aw) / float(sw) * render_scale_x_;
    fy = float(ah) / float(sh) * render_scale_y_;
  } else if (mode == 3) {
    // Integer factors that keep the picture's proportions inside the area.
    uint32_t nx, ny;
    if (aw >= ah) {
      nx = IntegerFit(sw, aw);
      ny = uint32_t(float(nx * sw) / float(sh));
      if (ah > 0 && uint64_t(ny) * sh > ah) {
        uint32_t r = sw / sh;
        ny = r * nx;
        uint64_t t = uint64_t(ny) * sh;
        do {
          t -= uint64_t(r) * sh;
          nx -= 1;
          ny -= r;
        } while (t > ah);
      }
      if (nx != 0) {
        fx = float(nx);
      } else if (sw > aw || sh > aw) {
        fx = float(aw) / float(sw);
      } else {
        nx = 1;
        fx = 1.0f;
        ny = sw / sh;
      }
    } else {
      ny = IntegerFit(sh, ah);
      nx = uint32_t(float(ny * sh) / float(sw));
      if (aw > 0 && uint64_t(nx) * sw > aw) {
        uint32_t r = sh / sw;
        nx = r * ny;
        uint64_t t = uint64_t(nx) * sw;
        do {
          t -= uint64_t(r) * sw;
          nx -= r;
          ny -= 1;
        } while (t > aw);
      }
      if (ny == 0 && !(sw > aw) && !(sh > aw)) {
        ny = 1;
        nx = sh / sw;
      }
      fx = nx != 0 ? float(nx) : float(aw) / float(sw);
    }
    fx *= render_scale_x_;
    fy = ny != 0 ? float(ny) * render_scale_y_ : float(ah) / float(sh) * render_scale_y_;
  }
  out.width = ToUnsigned(float(sw) * fx);
  out.height = ToUnsigned(float(sh) * fy);
  if (align < 0 || align > 8) return out;
  const int32_t spare_x = int32_t(aw) - int32_t(out.width);
  const int32_t spare_y = int32_t(ah) - int32_t(out.height);
  switch (align % 3) {
    case 0: out.x = ToInt(render_x_); break;
    case 1: out.x = ToInt(float(spare_x / 2) + render_x_); break;
    default: out.x = ToInt(float(spare_x) + render_x_); break;
  }
  switch (align / 3) {
    case 0: out.y = ToInt(render_y_); break;
    case 1: out.y = ToInt(float(spare_y / 2) + render_y_); break;
    default: out.y = ToInt(float(spare_y) + render_y_); break;
  }
  return out;
}

void ZK_Machine::Draw() {
  // Ends last: a callback of this frame may have deleted the machine.
  CallScope scope(this);
  if (current_video_ && visible_) {
    MachineScreen& screen = GetMachineScreen();
    const float width = float(ToUnsigned(render_width_));
    const float height = float(ToUnsigned(render_height_));
    if (!show_all_) {
      screen.DrawBox(width, height, current_video_->border_color_);
      current_video_->DrawFrame();
    } else {
      // Only the first device's border fills the background.
      for (size_t i = 0; i < video_devices_.size(); ++i) {
        if (i == 0) screen.DrawBox(width, height, video_devices_[0]->border_color_);
        video_devices_[i]->DrawFrame();
      }
    }
  }
  if (paused_) return;
  if (frames_per_draw_ == 0) {
    cpu_->RunIdleFrame();
  } else {
    for (uint32_t i = 0; i < frames_per_draw_; ++i) cpu_->RunFrame();
  }
  if (mixer_) mixer_->Update();
}
