// The host-call tunnel: host folders and disk images as extra DOS drives.
// A hook on the CPU's CALL catches calls of the DOS entry at 0005h and serves
// the functions that concern a tunnel drive on the host; everything else goes
// on into the emulated system. Port 01 answers an identification and
// collects commands with their parameters.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_device.h"
#include "machines/msx/storage/msx_tunnel_drives.h"

class MSX;
struct FileInfo;
namespace chips {
class Z80Core;
}

class MSX_ZKTunnel : public MSX_Device_Interface {
 public:
  enum PortState : uint8_t { kUnknown = 0, kIdle = 1, kCollecting = 2, kComplete = 3, kOverflow = 0xFF };
  enum PropertyId : int32_t {
    kPropertyAPICallContext = 100001,
    kPropertyAPICallFunction = 100002,
    kPropertyRootDir = 100003,
  };
  enum ErrorCode : uint8_t {
    kBadHandle = 0xC3,
    kNoHandle = 0xC4,
    kEndOfFile = 0xC7,
    kNoDirectory = 0xD6,
    kNoFile = 0xD7,
    kBadPath = 0xD9,
  };
  static constexpr uint32_t kPortBufferSize = 512;
  static constexpr uint32_t kTransferSize = 65536;
  static constexpr int32_t kFirstHandle = 100;

  // Parameters in pairs: drive number (0 = A:) and host folder.
  MSX_ZKTunnel(MSX* machine, int32_t count, const QEN_String* parameters);
  ~MSX_ZKTunnel() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void SetProperty(int32_t id, const QEN_ScriptValue* value) override;
  void GetProperty(int32_t id, QEN_ScriptValue* result) override;
  int32_t GetPropertyId(const QEN_String& name) override;

  // The CPU's CALL (non-zero skips it) and RET hooks.
  uint8_t OnCall(uint16_t target);
  void OnReturn(uint16_t new_pc);

  MSX_TunnelDrive* FindDrive(int32_t number) const;
  MSX_TunnelDrive* FindDrive(const std::string& name) const;
  const std::vector<std::unique_ptr<MSX_TunnelDrive>>& GetDrives() const { return drives_; }
  DriveFile* GetOpenFile(int32_t slot) const;
  uint8_t GetPortState() const { return port_state_; }
  uint16_t GetDMA() const { return dma_; }
  uint8_t GetCurrentDrive() const { return current_drive_; }

 private:
  // Each returns true when the call was served here and must not go on.
  bool RunFunction();
  bool SearchByFCB(bool first);
  bool OpenByFCB();
  bool FileSizeByFCB();
  bool RandomBlockRead();
  bool FindFirstEntry();
  bool FindNextEntry();
  bool OpenHandle();
  bool ReadHandle();
  bool WriteHandle();
  bool SeekHandle();
  bool CurrentDirectory();
  bool ChangeDirectory();
  bool EnvironmentItem();
  bool MapDrive();

  uint8_t Peek(uint16_t address) const;
  void Poke(uint16_t address, uint8_t value);
  void ReadBlock(uint16_t address, uint8_t* out, uint32_t count) const;
  void WriteBlock(uint16_t address, const uint8_t* data, uint32_t count);
  std::string ReadText(uint16_t address) const;
  void FcbResult(uint8_t result);
  void HandleResult(uint8_t code);
  // The drive of the FCB's drive byte (0 the current drive), else null.
  MSX_TunnelDrive* FcbDrive(const uint8_t* fcb) const;
  // A path's drive part picks the drive by name, else the current drive.
  MSX_TunnelDrive* PathDrive(const std::string& path) const;
  // The path of a text at the address, or of the file-info block there.
  std::string PathOrBlockName(uint16_t address) const;
  void EndSearch();
  void FillDirectoryRecord(const FileInfo& entry);
  void FillInfoBlock(const FileInfo& entry, uint8_t* block) const;
  int32_t HandleSlot() const;
  void SwitchSegments(const uint8_t segments[4]);

  MSX* msx_;
  chips::Z80Core* core_;
  uint8_t port_state_ = kIdle;
  uint8_t port_buffer_[kPortBufferSize] = {};
  uint32_t port_index_ = 0;
  int32_t parameter_count_ = 0;
  Buffer transfer_;
  int32_t api_context_ = 0;
  QEN_String api_function_;
  MSX_TunnelDrive* search_drive_ = nullptr;
  uint16_t dma_ = 0x0080;
  uint8_t current_drive_ = 0;
  uint8_t pending_function_ = 0;
  uint16_t return_address_ = 0;
  bool mapper_saved_ = false;
  uint8_t saved_segments_[4] = {};
  std::vector<std::unique_ptr<MSX_TunnelDrive>> drives_;
  MSX_TunnelDrive::FileTable files_;
};
