// The headless machine host and the install point of the shell's host.
#include "machines/framework/machine_host.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "events/event_manager.h"
#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "platform/clock.h"
#include "platform/hardware_io.h"
#include "platform/identity.h"

namespace {

HeadlessMachineHost& Headless() {
  static HeadlessMachineHost host;
  return host;
}
MachineHost* installed_host = nullptr;

}  // namespace

MachineHost& GetMachineHost() { return installed_host ? *installed_host : Headless(); }

void SetMachineHost(MachineHost* host) { installed_host = host; }

EventManager* HeadlessMachineHost::NewEventManager(uint32_t event_count) {
  auto* manager = new (std::nothrow) EventManager();
  if (manager) manager->Init(event_count);
  return manager;
}

void HeadlessMachineHost::DeleteEventManager(EventManager* manager) { delete manager; }

MachineSoundStream* HeadlessMachineHost::NewSoundStream(uint32_t, uint32_t, uint32_t ring_bytes) {
  return new (std::nothrow) Stream(ring_bytes);
}

void HeadlessMachineHost::DeleteSoundStream(MachineSoundStream* stream) { delete stream; }

void HeadlessMachineHost::UpdateSoundStream(MachineSoundStream* stream, const uint8_t* data, uint32_t offset,
                                            uint32_t count) {
  auto* ring = static_cast<Stream*>(stream);
  if (!ring || !data || ring->ring.empty()) return;
  // At most two pieces: up to the end of the ring, then from its start; of
  // more than a ring's worth only the last ring's worth stays.
  const size_t size = ring->ring.size();
  size_t left = std::min<size_t>(count, size);
  const uint8_t* from = data + offset + (count - left);
  size_t position = (ring->write_position + (count - left)) % size;
  while (left > 0) {
    const size_t piece = std::min(left, size - position);
    std::memcpy(ring->ring.data() + position, from, piece);
    from += piece;
    left -= piece;
    position = (position + piece) % size;
  }
  ring->write_position = uint32_t(position);
}

void HeadlessMachineHost::PlaySoundStream(MachineSoundStream* stream) {
  if (stream) static_cast<Stream*>(stream)->playing = true;
}

void HeadlessMachineHost::StopSoundStream(MachineSoundStream* stream) {
  if (stream) static_cast<Stream*>(stream)->playing = false;
}

void HeadlessMachineHost::SetSoundStreamVolume(MachineSoundStream* stream, uint8_t volume) {
  if (stream) static_cast<Stream*>(stream)->volume = volume;
}

void HeadlessMachineHost::SetSoundStreamPan(MachineSoundStream* stream, uint8_t pan) {
  if (stream) static_cast<Stream*>(stream)->pan = pan;
}

double HeadlessMachineHost::GetHiResSeconds() {
  return double(plat::MonotonicNanos()) / double(plat::kCounterFrequency);
}

uint32_t HeadlessMachineHost::GetEngineTicks() { return ::GetEngineTicks(); }

void HeadlessMachineHost::GetMouseMove(int32_t* dx, int32_t* dy, bool* left, bool* right) {
  if (dx) *dx = 0;
  if (dy) *dy = 0;
  if (left) *left = false;
  if (right) *right = false;
}

void HeadlessMachineHost::GetMousePos(int32_t* x, int32_t* y) {
  if (x) *x = 0;
  if (y) *y = 0;
}

MachineEngineTimer* HeadlessMachineHost::NewTimer(const char*, MachineTimerCallback callback, void* user_data,
                                                  uint32_t period, bool) {
  auto* timer = new (std::nothrow) Timer();
  if (!timer) return nullptr;
  timer->callback = callback;
  timer->user_data = user_data;
  timer->period = period;
  return timer;
}

void HeadlessMachineHost::StartTimer(MachineEngineTimer* timer) {
  if (timer) static_cast<Timer*>(timer)->started = true;
}

void HeadlessMachineHost::DeleteTimer(MachineEngineTimer* timer) { delete timer; }

plat::PlatformHardwareIO& HeadlessMachineHost::GetHardwareIO() {
  static plat::PlatformHardwareIO io([](const char* line) { Log("%s", line); });
  return io;
}

QEN_String HeadlessMachineHost::GetMacAddress() {
  std::string mac, ip;
  return plat::FirstAdapter(&mac, &ip) ? QEN_String(mac.c_str()) : QEN_String();
}
