#include "machines/c64/c64_serial_bus.h"

#include "machines/c64/c64.h"
#include "machines/c64/c64_drive1541.h"

void C64_SerialBus::Reset() {
  drive_connected_ = 1;
  atn_ = clk_ = data_ = 1;
  previous_atn_ = previous_clk_ = previous_data_ = 1;
  drive_atn_ack_ = drive_atn_ack_dir_ = 0;
  drive_data_ = drive_data_dir_ = 0;
  drive_clk_ = 1;
  drive_clk_dir_ = 0;
  c64_data_ = c64_data_dir_ = 1;
  c64_clk_ = c64_clk_dir_ = 1;
  c64_atn_ = c64_atn_dir_ = 1;
  Resolve(false);
  drive_data_ = 1;
  Resolve(false);
}

void C64_SerialBus::SetC64Port(uint8_t pra, uint8_t ddra) {
  c64_data_ = (pra & 0x20) ? 0 : 1;
  c64_data_dir_ = (ddra & 0x20) ? 1 : 0;
  c64_clk_ = (pra & 0x10) ? 0 : 1;
  c64_clk_dir_ = (ddra & 0x10) ? 1 : 0;
  c64_atn_ = (pra & 0x08) ? 0 : 1;
  c64_atn_dir_ = (ddra & 0x08) ? 1 : 0;
  Resolve(true);
}

void C64_SerialBus::SetDrivePort(uint8_t orb, uint8_t ddrb) {
  drive_atn_ack_ = (orb & 0x10) ? 0 : 1;
  drive_atn_ack_dir_ = (ddrb & 0x10) ? 1 : 0;
  drive_data_ = (orb & 0x02) ? 0 : 1;
  drive_data_dir_ = (ddrb & 0x02) ? 1 : 0;
  drive_clk_ = (orb & 0x08) ? 0 : 1;
  drive_clk_dir_ = (ddrb & 0x08) ? 1 : 0;
  Resolve(true);
}

void C64_SerialBus::Resolve(bool atn_interrupt) {
  previous_atn_ = atn_;
  previous_clk_ = clk_;
  previous_data_ = data_;
  atn_ = c64_atn_dir_ ? c64_atn_ : 1;
  clk_ = 1;
  if (c64_clk_dir_) clk_ &= c64_clk_;
  if (drive_connected_ && drive_clk_dir_) clk_ &= drive_clk_;
  data_ = 1;
  if (c64_data_dir_) data_ &= c64_data_;
  if (drive_connected_) {
    if (drive_data_dir_) data_ &= drive_data_;
    if (drive_atn_ack_ == 1) data_ &= atn_;
  }
  if (!atn_interrupt || !(previous_atn_ == 1 && atn_ == 0)) return;
  C64_Drive1541* drive = machine_->GetDrive(0);
  if (!drive) return;
  C64_VIA1& via1 = drive->GetVIA1();
  if (via1.GetRegister(C64_VIA6522::kIER) & C64_VIA6522::kCA1) {
    via1.SetFlag(C64_VIA6522::kCA1);
    drive->GetCore().RaiseIrq();
  }
}
