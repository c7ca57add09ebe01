// The PPI's ports and control words, and the AY's keyboard port.
#include "machines/cpc/cpc_i8255.h"

#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_crt.h"
#include "machines/framework/tape/zx_tape.h"

CPC_AY8910::CPC_AY8910(ZK_Machine* machine, CPC_Keyboard* keyboard) : ZK_PSG(machine, kAY8910), keyboard_(keyboard) {
  clock_step_ = kClockStepCPC;
}

uint8_t CPC_AY8910::ReadPort(uint32_t port) {
  switch (port) {
    case 0: return uint8_t(keyboard_->ReadRow() & ((registers_[7] & 0x40) ? registers_[14] : 0xFF));
    case 1: return (registers_[7] & 0x80) ? registers_[15] : 0xFF;
    default: return 0xFF;
  }
}

CPC_I8255::CPC_I8255(CPC* machine) : ZK_Device_Interface(machine, "I8255"), cpc_(machine) {}

void CPC_I8255::Reset() {
  latch_a_ = latch_b_ = latch_c_ = 0;
  out_a_ = out_b_ = 0xFF;
  mask_a_ = mask_b_ = mask_c_ = 0xFF;
  control_ = kResetControl;
  out_c_ = 0xFF;
  UpdatePortC();
  input_c_ = kPortCInput;
  input_b_ = kPortBInput;
}

uint8_t CPC_I8255::ReadIO(uint16_t port) {
  switch (port >> 8) {
    case 0xF4: UpdatePortC(); return uint8_t((latch_a_ & ~mask_a_) | (ay_value_ & mask_a_));
    case 0xF5: return ReadPortB();
    case 0xF6: return uint8_t((latch_c_ & ~mask_c_) | (input_c_ & mask_c_));
    default: return 0xFF;
  }
}

void CPC_I8255::WriteIO(uint16_t port, uint8_t value) {
  switch (port >> 8) {
    case 0xF4:
      latch_a_ = value;
      out_a_ = value | mask_a_;
      break;
    case 0xF5:
      latch_b_ = value;
      out_b_ = value | mask_b_;
      break;
    case 0xF6:
      latch_c_ = value;
      out_c_ = value | mask_c_;
      break;
    case 0xF7: WriteControl(value); return;
    default: return;
  }
  UpdatePortC();
}

void CPC_I8255::WriteControl(uint8_t value) {
  if (value & 0x80) {
    latch_a_ = latch_b_ = latch_c_ = 0;
    control_ = value;
    mask_a_ = (value & 0x10) ? 0xFF : 0;
    mask_b_ = (value & 0x02) ? 0xFF : 0;
    mask_c_ = 0xFF;
    if (!(value & 0x01)) mask_c_ &= 0xF0;
    if (!(value & 0x08)) mask_c_ &= 0x0F;
    out_a_ = latch_a_ | mask_a_;
    out_b_ = latch_b_ | mask_b_;
  } else {
    const uint8_t bit = uint8_t(1u << ((value >> 1) & 7));
    latch_c_ = (value & 1) ? uint8_t(latch_c_ | bit) : uint8_t(latch_c_ & ~bit);
  }
  out_c_ = latch_c_ | mask_c_;
  UpdatePortC();
}

void CPC_I8255::UpdatePortC() {
  cpc_->GetKeyboard()->SelectRow(out_c_ & 0x0F);
  CPC_AY8910* psg = cpc_->GetPSG();
  const uint8_t function = out_c_ >> 6;
  if (function != 1) ay_value_ = 0xFF;
  switch (function) {
    case 1: ay_value_ = psg->ReadSelectedRegister(); break;
    case 2: psg->SetRegister(psg->GetLatch(), out_a_); break;
    case 3: psg->SelectRegister(out_a_); break;
    default: break;
  }
  cpc_->GetTape()->SetMotor((out_c_ >> 4) & 1);
}

uint8_t CPC_I8255::ReadPortB() {
  uint8_t value = uint8_t((input_b_ & 0x7E) | (cpc_->GetCRTC()->GetVsyncOutput() & 1));
  if (latch_c_ & 0x10) value = uint8_t(value | (cpc_->GetTape()->GetLevel() ? 0x80 : 0));
  input_b_ = value;
  return uint8_t((value & mask_b_) | (latch_b_ & ~mask_b_));
}
