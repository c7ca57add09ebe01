#include "machines/c64/c64_stand_ins.h"

#include "machines/c64/c64.h"

void C64_VicStandIn::Reset() {
  for (uint8_t& r : registers_) r = 0;
  cycle_ = line_ = 0;
  last_fetched_ = 0;
}

void C64_VicStandIn::Step() {
  if (++cycle_ < kCyclesPerLine) return;
  cycle_ = 0;
  if (++line_ < kLines) return;
  line_ = 0;
  ++frame_counter_;
  machine_->FrameEnd();
}
