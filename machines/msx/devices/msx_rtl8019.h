// The network card's Ethernet controller (NE2000 register set): four register
// pages behind the command register, remote DMA into 32 KB of packet memory
// and the address PROM, a receive ring with the address filter, and frames
// sent and received through the host's raw socket when there is one.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_device.h"
#include "machines/framework/zk_timer.h"

class QEN_Socket;

class MSX_RTL8019 : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kMemoryBytes = 0x8000;
  static constexpr uint16_t kMemoryStart = 0x4000;
  // The largest frame a poll takes from the host.
  static constexpr uint32_t kMaxFrame = 2048;

  // The raw socket shared by every controller; tests put a stand-in link here.
  using RawSocketMaker = QEN_Socket* (*)();
  static void SetRawSocketMaker(RawSocketMaker maker);
  static bool HasRawSocket();

  explicit MSX_RTL8019(ZK_Machine* machine);
  ~MSX_RTL8019() override;
  void Reset() override;

  // Registers 0-0Fh by the page in CR, 10h-17h the data port, 18h-1Fh the reset port.
  uint32_t ReadRegister(uint32_t reg) override;
  void WriteRegister(uint32_t reg, uint32_t value) override;

  // Stores a frame in the receive ring when the card takes it.
  void Receive(const uint8_t* data, uint32_t length, bool from_wire = true);

  const uint8_t* GetPhysicalAddress() const { return par_; }
  const uint8_t* GetProm() const { return prom_; }
  uint8_t GetIsr() const { return isr_; }
  uint8_t GetCr() const { return cr_; }
  uint8_t GetTsr() const { return tsr_; }
  uint8_t GetCurr() const { return curr_; }
  uint8_t GetRsr() const { return rsr_; }
  // A byte of packet memory by controller address.
  uint8_t PeekMemory(uint16_t address) const { return memory_[MemoryOffset(address)]; }

 private:
  static uint32_t MemoryOffset(uint16_t address) { return uint16_t(address - kMemoryStart) & (kMemoryBytes - 1); }
  static void TransmitDone(void* owner, uint32_t due);
  static void Poll(void* owner, uint32_t due);

  uint8_t ReadPage0(uint32_t reg);
  uint8_t ReadPage2(uint32_t reg);
  void WritePage0(uint32_t reg, uint8_t value);
  void WritePage2(uint32_t reg, uint8_t value);
  void WriteCommand(uint8_t value);
  void Transmit();
  uint8_t RemoteRead();
  void RemoteWrite(uint8_t value);
  void AdvanceRemote();
  bool Accepts(const uint8_t* destination) const;
  uint32_t MasterClock() const;
  uint32_t Now() const;

  uint8_t cr_ = 0x21, pstart_ = 0, pstop_ = 0, bnry_ = 0, tpsr_ = 0;
  uint16_t tbcr_ = 0;
  uint8_t isr_ = 0x80;
  uint16_t rsar_ = 0, rbcr_ = 0;
  uint8_t rcr_ = 0, tcr_ = 0, dcr_ = 0, imr_ = 0, curr_ = 0;
  uint16_t clda_ = 0;
  uint8_t remote_next_ = 0, local_next_ = 0;
  uint16_t address_counter_ = 0;
  uint8_t tsr_ = 0x02, ncr_ = 0, fifo_ = 0;
  uint16_t crda_ = 0;
  uint8_t rsr_ = 0x08, cntr_[3] = {}, bpage_ = 0;
  uint8_t par_[6] = {};
  uint8_t mar_[8] = {};
  uint8_t prom_[32] = {};
  std::vector<uint8_t> memory_;
  ZK_Timer transmit_timer_;
  ZK_Timer poll_timer_;
  uint32_t poll_due_ = 0;
};
