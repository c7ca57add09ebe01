#include "machines/msx/devices/msx_rtl8019.h"

#include <algorithm>

#include "foundation/core/log.h"
#include "foundation/net/qen_socket.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

QEN_Socket* MakeHostRawSocket() { return QEN_RAWSocket::Create(0); }

// One link to the host for every card, made with the first and closed with the last.
struct SharedRawSocket {
  MSX_RTL8019::RawSocketMaker maker = MakeHostRawSocket;
  QEN_Socket* socket = nullptr;
  int32_t users = 0;
};

SharedRawSocket& Shared() {
  static SharedRawSocket shared;
  return shared;
}

constexpr uint8_t kCrStop = 0x01, kCrTransmit = 0x04, kCrRemoteMask = 0x38;
constexpr uint8_t kRemoteRead = 0x08, kRemoteSendPacket = 0x18;
constexpr uint8_t kIsrReceived = 0x01, kIsrTransmitted = 0x02, kIsrRemoteDone = 0x40, kIsrReset = 0x80;

// The multicast filter's bit: the top six bits of the Ethernet CRC of the
// destination, bits fed least significant first, no final inversion.
uint32_t MulticastHash(const uint8_t* destination) {
  uint32_t crc = 0xFFFFFFFF;
  for (int i = 0; i < 6; ++i)
    for (int bit = 0; bit < 8; ++bit) {
      const uint32_t in = (destination[i] >> bit) & 1;
      const uint32_t top = crc >> 31;
      crc <<= 1;
      if (top ^ in) crc ^= 0x04C11DB7;
    }
  return crc >> 26;
}

}  // namespace

void MSX_RTL8019::SetRawSocketMaker(RawSocketMaker maker) { Shared().maker = maker ? maker : MakeHostRawSocket; }

bool MSX_RTL8019::HasRawSocket() { return Shared().socket != nullptr; }

MSX_RTL8019::MSX_RTL8019(ZK_Machine* machine)
    : MSX_Device_Interface(machine, "RTL8019"),
      memory_(kMemoryBytes, 0),
      transmit_timer_(this, TransmitDone),
      poll_timer_(this, Poll) {
  Reset();
  // The card answers with the host adapter's address.
  const QEN_String mac = GetMachineHost().GetMacAddress();
  for (int i = 0; i < 6; ++i) {
    par_[i] = mac.GetLength() >= i * 3 + 2 ? uint8_t(mac.Mid(i * 3, 2).ParseHex()) : 0;
    prom_[i * 2] = prom_[i * 2 + 1] = par_[i];
  }
  std::fill(prom_ + 12, prom_ + 32, 0x70);
  SharedRawSocket& shared = Shared();
  if (shared.users++ == 0) {
    shared.socket = shared.maker();
    if (!shared.socket) Log("ERROR OBSONET ETHERNET RAW SOCKET CREATION RD");
  }
  // Polling only matters with a link; without one nothing ever arrives.
  if (shared.socket && machine_) {
    poll_due_ = Now() + 1;
    machine_->SetTimer(&poll_timer_, poll_due_);
  }
}

MSX_RTL8019::~MSX_RTL8019() {
  transmit_timer_.Unlink();
  poll_timer_.Unlink();
  SharedRawSocket& shared = Shared();
  if (--shared.users == 0) {
    delete shared.socket;
    shared.socket = nullptr;
  }
}

void MSX_RTL8019::Reset() {
  cr_ = 0x21;
  pstart_ = pstop_ = bnry_ = tpsr_ = 0;
  tbcr_ = 0;
  isr_ = kIsrReset;
  rsar_ = rbcr_ = 0;
  rcr_ = tcr_ = dcr_ = imr_ = curr_ = 0;
  clda_ = 0;
  remote_next_ = local_next_ = 0;
  address_counter_ = 0;
  tsr_ = 0x02;
  ncr_ = fifo_ = 0;
  crda_ = 0;
  rsr_ = 0x08;
  std::fill(std::begin(cntr_), std::end(cntr_), 0);
  bpage_ = 0;
  std::fill(std::begin(par_), std::end(par_), 0);
  std::fill(std::begin(mar_), std::end(mar_), 0);
  std::fill(memory_.begin(), memory_.end(), 0);
  transmit_timer_.Unlink();
}

uint32_t MSX_RTL8019::MasterClock() const {
  const uint32_t master = machine_ ? machine_->GetMasterClock() : 0;
  return master ? master : ZK_Machine::kDefaultMasterClock;
}

uint32_t MSX_RTL8019::Now() const {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

// ---- registers

uint32_t MSX_RTL8019::ReadRegister(uint32_t reg) {
  reg &= 0x1F;
  if (reg >= 0x18) {
    Reset();
    return 0;
  }
  if (reg >= 0x10) return rbcr_ ? RemoteRead() : 0;
  if (reg == 0) return cr_;
  switch (cr_ >> 6) {
    case 0: return ReadPage0(reg);
    case 1: return reg == 7 ? curr_ : reg < 7 ? par_[reg - 1] : mar_[reg - 8];
    case 2: return ReadPage2(reg);
    default:
      if (reg == 2) return bpage_;
      return reg == 5 || reg == 6 ? 0x40 : 0;
  }
}

uint8_t MSX_RTL8019::ReadPage0(uint32_t reg) {
  switch (reg) {
    case 1: return uint8_t(clda_);
    case 2: return uint8_t(clda_ >> 8);
    case 3: return bnry_;
    case 4: return tsr_;
    case 5: return ncr_;
    case 6: return fifo_;
    case 7: return isr_;
    case 8: return uint8_t(crda_);
    case 9: return uint8_t(crda_ >> 8);
    case 10: return 0x50;  // the chip's identification
    case 11: return 0x70;
    case 12: return rsr_;
    default: return cntr_[reg - 13];
  }
}

uint8_t MSX_RTL8019::ReadPage2(uint32_t reg) {
  switch (reg) {
    case 1: return pstart_;
    case 2: return pstop_;
    case 3: return remote_next_;
    case 4: return tpsr_;
    case 5: return local_next_;
    case 6: return uint8_t(address_counter_ >> 8);
    case 7: return uint8_t(address_counter_);
    case 12: return rcr_;
    case 13: return tcr_;
    case 14: return dcr_;
    case 15: return imr_;
    default: return 0xFF;
  }
}

void MSX_RTL8019::WriteRegister(uint32_t reg, uint32_t value32) {
  reg &= 0x1F;
  const uint8_t value = uint8_t(value32);
  if (reg >= 0x18) return;
  if (reg >= 0x10) {
    if (rbcr_) RemoteWrite(value);
    return;
  }
  if (reg == 0) {
    WriteCommand(value);
    return;
  }
  switch (cr_ >> 6) {
    case 0: WritePage0(reg, value); break;
    case 1:
      if (reg < 7)
        par_[reg - 1] = value;
      else if (reg == 7)
        curr_ = value;
      else
        mar_[reg - 8] = value;
      break;
    case 2: WritePage2(reg, value); break;
    default:
      if (reg == 2) bpage_ = value;
      break;
  }
}

void MSX_RTL8019::WritePage0(uint32_t reg, uint8_t value) {
  switch (reg) {
    case 1: pstart_ = value; break;
    case 2: pstop_ = value; break;
    case 3: bnry_ = value; break;
    case 4: tpsr_ = value; break;
    case 5: tbcr_ = uint16_t((tbcr_ & 0xFF00) | value); break;
    case 6: tbcr_ = uint16_t((tbcr_ & 0x00FF) | value << 8); break;
    case 7: isr_ &= uint8_t(~(value & 0x7F)); break;
    case 8:
      rsar_ = uint16_t((rsar_ & 0xFF00) | value);
      crda_ = rsar_;
      break;
    case 9:
      rsar_ = uint16_t((rsar_ & 0x00FF) | value << 8);
      crda_ = rsar_;
      break;
    case 10: rbcr_ = uint16_t((rbcr_ & 0xFF00) | value); break;
    case 11: rbcr_ = uint16_t((rbcr_ & 0x00FF) | value << 8); break;
    case 12: rcr_ = value & 0x3F; break;
    case 13: tcr_ = value & 0x1F; break;
    case 14: dcr_ = value & 0x3F; break;
    default: imr_ = value & 0x7F; break;
  }
}

void MSX_RTL8019::WritePage2(uint32_t reg, uint8_t value) {
  switch (reg) {
    case 1: clda_ = uint16_t((clda_ & 0xFF00) | value); break;
    case 2: clda_ = uint16_t((clda_ & 0x00FF) | value << 8); break;
    case 3: remote_next_ = value; break;
    case 5: local_next_ = value; break;
    case 6: address_counter_ = uint16_t((address_counter_ & 0x00FF) | value << 8); break;
    case 7: address_counter_ = uint16_t((address_counter_ & 0xFF00) | value); break;
    default: break;
  }
}

// ---- remote DMA

uint8_t MSX_RTL8019::RemoteRead() {
  uint8_t value = 0;
  if (crda_ < sizeof prom_)
    value = prom_[crda_];
  else if (crda_ >= kMemoryStart && crda_ < kMemoryStart + kMemoryBytes)
    value = memory_[MemoryOffset(crda_)];
  AdvanceRemote();
  return value;
}

void MSX_RTL8019::RemoteWrite(uint8_t value) {
  memory_[MemoryOffset(crda_)] = value;
  AdvanceRemote();
}

void MSX_RTL8019::AdvanceRemote() {
  crda_ = uint16_t(crda_ + 1);
  if (crda_ == pstop_ * 256) crda_ = uint16_t(pstart_ * 256);
  if (rbcr_ && --rbcr_ == 0) isr_ |= kIsrRemoteDone;
}

// ---- commands and transmission

void MSX_RTL8019::WriteCommand(uint8_t value) {
  const uint8_t kept = cr_ & kCrTransmit;
  cr_ = value | kept;
  if ((cr_ & kCrRemoteMask) == 0) cr_ |= 0x20;
  if (cr_ & kCrStop) isr_ |= kIsrReset;
  if ((cr_ & kCrRemoteMask) == kRemoteSendPacket) {
    const uint16_t header = uint16_t(bnry_ * 256);
    crda_ = rsar_ = header;
    rbcr_ = uint16_t(memory_[MemoryOffset(uint16_t(header + 2))] | memory_[MemoryOffset(uint16_t(header + 3))] << 8);
  }
  if (value & kCrTransmit) Transmit();
  if ((cr_ & kCrRemoteMask) == kRemoteRead && rbcr_ == 0) isr_ |= kIsrRemoteDone;
}

void MSX_RTL8019::Transmit() {
  tsr_ &= uint8_t(~0x40);
  const uint32_t start = tpsr_ * 256u;
  // The frame must lie in the first half of the packet memory.
  const bool in_memory = start >= kMemoryStart && start + tbcr_ < 0x8000;
  const uint8_t* frame = memory_.data() + MemoryOffset(uint16_t(start));
  switch ((tcr_ >> 1) & 3) {
    case 0: {
      if ((cr_ & kCrStop) || tbcr_ == 0) {
        cr_ &= uint8_t(~kCrTransmit);
        return;
      }
      if (in_memory && Shared().socket) Shared().socket->Send(frame, tbcr_);
      // The line time of the frame at 10 Mbit/s, in units of 10 microseconds.
      const uint64_t ticks = uint64_t((tbcr_ * 8u + 291) / 100) * MasterClock() / 100000;
      if (machine_) machine_->SetTimer(&transmit_timer_, Now() + uint32_t(ticks));
      return;
    }
    case 1:
      if (in_memory) Receive(frame, tbcr_, false);
      cr_ &= uint8_t(~kCrTransmit);
      return;
    default:
      cr_ &= uint8_t(~kCrTransmit);
      tsr_ |= 0x41;
      isr_ |= kIsrTransmitted;
      return;
  }
}

void MSX_RTL8019::TransmitDone(void* owner, uint32_t) {
  auto* chip = static_cast<MSX_RTL8019*>(owner);
  chip->cr_ &= uint8_t(~kCrTransmit);
  chip->tsr_ |= 0x01;
  chip->isr_ |= kIsrTransmitted;
}

// ---- reception

void MSX_RTL8019::Poll(void* owner, uint32_t due) {
  auto* chip = static_cast<MSX_RTL8019*>(owner);
  QEN_Socket* socket = Shared().socket;
  if (!socket || !chip->machine_) return;
  uint8_t frame[kMaxFrame];
  const int32_t length = socket->Recv(frame, int32_t(sizeof frame), false);
  if (length > 0) chip->Receive(frame, uint32_t(std::min<int32_t>(length, int32_t(sizeof frame))));
  chip->poll_due_ = due + std::max<uint32_t>(chip->MasterClock() / 10000, 1);
  chip->machine_->SetTimer(&chip->poll_timer_, chip->poll_due_);
}

bool MSX_RTL8019::Accepts(const uint8_t* destination) const {
  if (rcr_ & 0x10) return true;  // promiscuous
  static constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (std::equal(destination, destination + 6, kBroadcast)) return (rcr_ & 0x04) != 0;
  if (destination[0] & 1) {
    const uint32_t hash = MulticastHash(destination);
    return (rcr_ & 0x08) && (mar_[hash / 8] >> (hash & 7) & 1);
  }
  return std::equal(destination, destination + 6, par_);
}

void MSX_RTL8019::Receive(const uint8_t* data, uint32_t length, bool from_wire) {
  if ((cr_ & kCrStop) || !(dcr_ & 0x08)) return;
  // In loopback the card hears only itself.
  if (from_wire && (tcr_ & 0x06)) return;
  if (length < 6 || (length < 60 && !(rcr_ & 0x02))) return;
  if (pstart_ >= pstop_) return;
  const uint8_t free_pages = curr_ < bnry_ ? uint8_t(bnry_ - curr_) : uint8_t(bnry_ - curr_ - pstart_ + pstop_);
  const uint32_t pages = (length + 263) / 256;
  if (free_pages <= pages) return;
  if (!Accepts(data)) return;
  const bool multicast = (data[0] & 1) != 0;
  uint32_t next = curr_ + pages;
  if (next >= pstop_) next = pstart_ + (next - pstop_);
  const uint16_t total = uint16_t(length + 4);
  const uint8_t header[4] = {uint8_t(multicast ? 0x21 : 0x01), uint8_t(next), uint8_t(total), uint8_t(total >> 8)};
  uint16_t at = uint16_t(curr_ * 256);
  auto put = [&](uint8_t byte) {
    memory_[MemoryOffset(at)] = byte;
    at = uint16_t(at + 1);
    if (at == pstop_ * 256) at = uint16_t(pstart_ * 256);
  };
  for (uint8_t byte : header) put(byte);
  for (uint32_t i = 0; i < length; ++i) put(data[i]);
  rsr_ |= 0x21;
  if (!multicast) rsr_ &= uint8_t(~0x20);
  curr_ = uint8_t(next);
  isr_ |= kIsrReceived;
}
