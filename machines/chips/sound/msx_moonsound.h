// The MoonSound cartridge: an OPL4 seen as its FM part (YMF262) on ports
// C4h-C7h and its wave part (YMF278) on 7Eh/7Fh, with the shared status
// register and the busy times the ports report. The two chips are mixer
// channels of their own, owned here and not in the machine's device list.
#pragma once
#include <cstdint>

#include "machines/chips/sound/msx_ymf262.h"
#include "machines/chips/sound/msx_ymf278.h"
#include "machines/framework/zk_device.h"

class QEN_Array;

class MSX_MoonSound : public MSX_Device_Interface {
 public:
  // Busy times in master ticks.
  static constexpr uint32_t kFmBusy = 37;
  static constexpr uint32_t kWaveBusy = 58;
  static constexpr uint32_t kWaveMemoryBusy = 18;
  static constexpr uint32_t kWaveReadBusy = 25;
  static constexpr uint32_t kHeaderBusy = 6666;

  MSX_MoonSound(ZK_Machine* machine, uint32_t ram_kb, const QEN_Array* rom_pages);
  ~MSX_MoonSound() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  MSX_YMF262& fm() { return *fm_; }
  MSX_YMF278& wave() { return *wave_; }
  uint32_t GetFmLatch() const { return fm_latch_; }
  uint8_t GetWaveLatch() const { return wave_latch_; }

 private:
  uint32_t Now() const;
  uint8_t Status();

  MSX_YMF262* fm_;
  MSX_YMF278* wave_;
  uint32_t fm_latch_ = 0;
  uint8_t wave_latch_ = 0;
  uint32_t busy1_ = 0;
  uint32_t busy2_ = 0;
  bool load_reported_ = false;
};
