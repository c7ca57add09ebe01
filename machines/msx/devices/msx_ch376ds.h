// A partial CH376 file-system controller: a few commands with fixed answers
// and sector reads from one disk image. The odd port takes commands, the even
// port data; both read the same reply bytes.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class File;

class MSX_CH376DS : public MSX_Device_Interface {
 public:
  // The image is served read-only; an empty name serves none.
  MSX_CH376DS(ZK_Machine* machine, const QEN_String& image_path);
  ~MSX_CH376DS() override;
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  uint32_t command_ = 0;
  // The reply byte, then the data buffer whose first byte is a length.
  uint8_t bytes_[257] = {};
  uint32_t read_base_ = 0;  // 0: the reply byte, 1: the data buffer
  uint8_t read_index_ = 0;
  uint8_t interrupt_status_ = 0;
  bool connected_ = false;
  uint32_t sector_ = 0, sector_bytes_ = 0;

 private:
  void Command(uint8_t value);
  void Data(uint8_t value);
  uint8_t* data() { return bytes_ + 1; }
  void ReplyWith(uint8_t value);

  File* image_ = nullptr;
};
