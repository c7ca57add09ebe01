// The host-call tunnel device.
#include "machines/msx/storage/msx_tunnel.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/file_system.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint16_t kDosEntry = 0x0005;
constexpr uint16_t kMapperSaveEntry = 0xF37D;
constexpr uint32_t kFcbSize = 37;
constexpr uint32_t kInfoBlockSize = 64;
constexpr uint8_t kIdentification[4] = {0xAA, 0xBB, 0xCC, 0xDD};

// Parameters of each port command; -1 collects up to a zero byte.
constexpr int32_t ParameterCount(uint8_t command) {
  constexpr int32_t kCounts[12] = {0, 0, 2, 2, -1, 1, 1, -1, 3, 3, 5, 1};
  return command < 12 ? kCounts[command] : 0;
}

uint8_t TunnelCall(void* data, uint16_t target) { return static_cast<MSX_ZKTunnel*>(data)->OnCall(target); }
void TunnelReturn(void* data, uint16_t new_pc) { static_cast<MSX_ZKTunnel*>(data)->OnReturn(new_pc); }

// "????????" is any name, "???" any extension; spaces pad.
std::string FcbPattern(const uint8_t* fcb) {
  auto trimmed = [](const uint8_t* bytes, size_t n) {
    std::string text(reinterpret_cast<const char*>(bytes), n);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  };
  const bool any_name = std::memcmp(fcb + 1, "????????", 8) == 0;
  const bool any_ext = std::memcmp(fcb + 9, "???", 3) == 0;
  return (any_name ? std::string("*") : trimmed(fcb + 1, 8)) + (any_ext ? std::string(".*") : "." + trimmed(fcb + 9, 3));
}

struct FatStamp {
  uint16_t time, date;
};

FatStamp PackStamp(uint64_t milliseconds) {
  DateRecord date;
  MillisecondsToDate(&date, milliseconds);
  const int year = std::max(int(date.year) - 1980, 0);
  return {uint16_t(date.hour * 2048 + date.minute * 32 + date.second / 2), uint16_t(year * 512 + date.month * 32 + date.day)};
}

void Put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

uint8_t Attributes(const FileInfo& entry) {
  uint8_t attributes = 0;
  if (entry.flags & FILE_INFO_READONLY) attributes |= 0x01;
  if (entry.flags & FILE_INFO_HIDDEN) attributes |= 0x02;
  if (entry.flags & FILE_INFO_SYSTEM) attributes |= 0x04;
  if (entry.flags & FILE_INFO_DIRECTORY) attributes |= 0x10;
  return attributes;
}

}  // namespace

MSX_ZKTunnel::MSX_ZKTunnel(MSX* machine, int32_t count, const QEN_String* parameters)
    : MSX_Device_Interface(machine, "MSX_ZKTUNNEL"),
      msx_(machine),
      core_(&static_cast<MSX_CPU*>(machine->GetCPU())->GetCore()),
      transfer_(kTransferSize) {
  core_->callHook = &TunnelCall;
  core_->callHookData = this;
  core_->retHook = &TunnelReturn;
  core_->retHookData = this;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    const int32_t number = parameters[i].ToInt();
    if (!FindDrive(number))
      drives_.push_back(std::make_unique<MSX_TunnelDrive>(number, parameters[i + 1].CStr(), &files_));
  }
}

MSX_ZKTunnel::~MSX_ZKTunnel() {
  if (core_->callHookData == this) {
    core_->callHook = nullptr;
    core_->callHookData = nullptr;
  }
  if (core_->retHookData == this) {
    core_->retHook = nullptr;
    core_->retHookData = nullptr;
  }
  EndSearch();
  for (auto& file : files_) file.reset();
  drives_.clear();
}

void MSX_ZKTunnel::Reset() {
  dma_ = 0x0080;
  current_drive_ = 0;
  EndSearch();
  for (auto& drive : drives_) drive->SetCurrentDirectory("");
  pending_function_ = 0;
  return_address_ = 0;
  port_state_ = kIdle;
  port_index_ = 0;
}

// ---- Port 01 ----

void MSX_ZKTunnel::WriteIO(uint16_t, uint8_t value) {
  if (port_state_ == kIdle) {
    port_buffer_[0] = value;
    port_index_ = 0;
    parameter_count_ = ParameterCount(value);
    if (parameter_count_ == 0) {
      port_state_ = kUnknown;
    } else {
      port_index_ = 1;
      port_state_ = kCollecting;
    }
    return;
  }
  if (port_state_ != kCollecting) return;
  port_buffer_[port_index_] = value;
  if (parameter_count_ < 0) {
    if (value == 0) {
      port_state_ = kComplete;
      return;
    }
    if (++port_index_ >= kPortBufferSize) port_state_ = kOverflow;
    return;
  }
  if (++port_index_ > uint32_t(parameter_count_)) port_state_ = kComplete;
}

uint8_t MSX_ZKTunnel::ReadIO(uint16_t) {
  if (port_buffer_[0] == 1) {
    const uint8_t value = kIdentification[port_index_ & 3];
    if (++port_index_ >= 4) {
      port_state_ = kIdle;
      port_buffer_[0] = 0;
      port_index_ = 0;
    }
    return value;
  }
  const uint8_t state = port_state_;
  if (state == kUnknown || state == kOverflow) port_state_ = kIdle;
  return state;
}

// ---- Properties ----

int32_t MSX_ZKTunnel::GetPropertyId(const QEN_String& name) {
  if (name == "SetAPICallContext") return kPropertyAPICallContext;
  if (name == "SetAPICallFunction") return kPropertyAPICallFunction;
  if (name == "SetRootDir") return kPropertyRootDir;
  return MSX_Device_Interface::GetPropertyId(name);
}

void MSX_ZKTunnel::SetProperty(int32_t id, const QEN_ScriptValue* value) {
  if (!value) return;
  if (id == kPropertyAPICallContext) api_context_ = value->GetInt();
  if (id == kPropertyAPICallFunction) value->GetString(api_function_);
}

void MSX_ZKTunnel::GetProperty(int32_t id, QEN_ScriptValue* result) {
  if (!result) return;
  if (id == kPropertyAPICallContext) result->SetInt(api_context_);
  if (id == kPropertyAPICallFunction) result->SetString(api_function_);
  MSX_Device_Interface::GetProperty(id, result);
}

// ---- Drives and memory ----

MSX_TunnelDrive* MSX_ZKTunnel::FindDrive(int32_t number) const {
  for (const auto& drive : drives_)
    if (drive->GetNumber() == number) return drive.get();
  return nullptr;
}

MSX_TunnelDrive* MSX_ZKTunnel::FindDrive(const std::string& name) const {
  for (const auto& drive : drives_)
    if (TextCompareNoCase(drive->GetName().c_str(), name.c_str()) == 0) return drive.get();
  return nullptr;
}

DriveFile* MSX_ZKTunnel::GetOpenFile(int32_t slot) const {
  return slot >= 0 && slot < MSX_TunnelDrive::kMaxOpenFiles ? files_[slot].get() : nullptr;
}

uint8_t MSX_ZKTunnel::Peek(uint16_t address) const { return core_->ReadMemory(address); }
void MSX_ZKTunnel::Poke(uint16_t address, uint8_t value) { core_->WriteMemory(address, value); }

void MSX_ZKTunnel::ReadBlock(uint16_t address, uint8_t* out, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) out[i] = Peek(uint16_t(address + i));
}

void MSX_ZKTunnel::WriteBlock(uint16_t address, const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Poke(uint16_t(address + i), data[i]);
}

std::string MSX_ZKTunnel::ReadText(uint16_t address) const {
  std::string text;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t c = Peek(uint16_t(address + i));
    if (!c) break;
    text += char(c);
  }
  return text;
}

void MSX_ZKTunnel::FcbResult(uint8_t result) {
  core_->regs.af.h = result;
  core_->regs.hl.l = result;
  core_->regs.hl.h = core_->regs.bc.h;
}

void MSX_ZKTunnel::HandleResult(uint8_t code) {
  auto& r = core_->regs;
  r.af.h = code;
  if (code) {
    r.af.l &= uint8_t(~chips::kFlagZ);
    r.bc.h = code;
  } else {
    r.af.l |= chips::kFlagZ;
  }
}

MSX_TunnelDrive* MSX_ZKTunnel::FcbDrive(const uint8_t* fcb) const {
  const uint8_t drive = fcb[0] & 0x7F;
  return FindDrive(drive == 0 ? int32_t(current_drive_) : int32_t(drive) - 1);
}

MSX_TunnelDrive* MSX_ZKTunnel::PathDrive(const std::string& path) const {
  const TunnelPath parts = SplitTunnelPath(path);
  return parts.drive.empty() ? FindDrive(int32_t(current_drive_)) : FindDrive(parts.drive);
}

std::string MSX_ZKTunnel::PathOrBlockName(uint16_t address) const {
  if (Peek(address) != 0xFF) return ReadText(address);
  return ReadText(uint16_t(address + 1)).substr(0, 12);
}

void MSX_ZKTunnel::EndSearch() {
  if (search_drive_) search_drive_->EndFind();
  search_drive_ = nullptr;
}

int32_t MSX_ZKTunnel::HandleSlot() const { return int32_t(core_->regs.bc.h) - kFirstHandle; }

void MSX_ZKTunnel::SwitchSegments(const uint8_t segments[4]) {
  for (uint16_t i = 0; i < 4; ++i) msx_->GetCPU()->Out(uint16_t(0xFC + i), segments[i]);
}

// ---- Hooks ----

uint8_t MSX_ZKTunnel::OnCall(uint16_t target) {
  if (core_->regs.bc.l < 12) return 0;
  MSX_Memory* memory = msx_->GetMemory();
  if (target == kMapperSaveEntry) {
    for (uint32_t i = 0; i < 4; ++i) saved_segments_[i] = memory ? memory->GetMapperRegister(i) : uint8_t(3 - i);
    mapper_saved_ = true;
    return 0;
  }
  if (target != kDosEntry) return 0;
  return_address_ = core_->regs.pc;
  const uint8_t function = core_->regs.bc.l;
  bool handled;
  if (!memory || memory->GetMapperRegister(0) <= 3) {
    handled = RunFunction();
  } else {
    // The functions read the caller's data with the DOS's own segments in place.
    uint8_t current[4];
    for (uint32_t i = 0; i < 4; ++i) current[i] = memory->GetMapperRegister(i);
    const uint8_t dos[4] = {3, 2, 1, 0};
    SwitchSegments(mapper_saved_ ? saved_segments_ : dos);
    mapper_saved_ = false;
    handled = RunFunction();
    SwitchSegments(current);
  }
  if (!handled) pending_function_ = function;
  return handled ? 1 : 0;
}

void MSX_ZKTunnel::OnReturn(uint16_t new_pc) {
  if (new_pc != return_address_ || !pending_function_) return;
  auto& r = core_->regs;
  if (pending_function_ == 0x0E) {
    if (FindDrive(int32_t(current_drive_))) Poke(0x0004, current_drive_);
    r.hl.l = uint8_t(r.hl.l + drives_.size());
    r.af.h = r.hl.l;
  } else if (pending_function_ == 0x18) {
    uint16_t hl = r.hl.w();
    for (const auto& drive : drives_)
      if (drive->GetNumber() >= 0 && drive->GetNumber() < 16) hl = uint16_t(hl | (1u << drive->GetNumber()));
    r.hl.set(hl);
  }
  pending_function_ = 0;
}

// ---- Functions ----

bool MSX_ZKTunnel::RunFunction() {
  auto& r = core_->regs;
  MSX_TunnelDrive* current = FindDrive(int32_t(current_drive_));
  switch (r.bc.l) {
    case 0x0D: current_drive_ = 0; return false;
    case 0x0E:
      current_drive_ = r.de.l == 0xFF ? 0 : r.de.l;
      EndSearch();
      return false;
    case 0x0F: return OpenByFCB();
    case 0x10: {
      uint8_t fcb[kFcbSize];
      ReadBlock(r.de.w(), fcb, kFcbSize);
      MSX_TunnelDrive* drive = FcbDrive(fcb);
      if (!drive) return false;
      drive->CloseFile(fcb[24]);
      FcbResult(0);
      return true;
    }
    case 0x11: return SearchByFCB(true);
    case 0x12: return search_drive_ ? SearchByFCB(false) : false;
    case 0x19: current_drive_ = Peek(0x0004); return false;
    case 0x1A: dma_ = r.de.w(); return false;
    case 0x1B:
      if (!current || r.de.l != current_drive_) return false;
      r.af.h = 64;
      r.bc.set(512);
      r.de.set(256);
      r.hl.set(100);
      r.ix.set(0);
      r.iy.set(0);
      return true;
    case 0x23: return FileSizeByFCB();
    case 0x27: return RandomBlockRead();
    case 0x31:
      if (!current || r.de.l != current_drive_) return false;
      r.af.h = 0;
      return true;
    case 0x40: return FindFirstEntry();
    case 0x41: return FindNextEntry();
    case 0x43: return OpenHandle();
    case 0x45: {
      if (r.bc.h < kFirstHandle) return false;
      DriveFile* file = GetOpenFile(HandleSlot());
      HandleResult(file && file->GetDrive()->CloseFile(HandleSlot()) ? 0 : kBadHandle);
      return true;
    }
    case 0x48: return ReadHandle();
    case 0x49: return WriteHandle();
    case 0x4A: return SeekHandle();
    case 0x59: return CurrentDirectory();
    case 0x5A: return ChangeDirectory();
    case 0x65:
      if (!current) return false;
      r.af.h = 0;
      r.bc.h = 0;
      return true;
    case 0x6B: return EnvironmentItem();
    case 0x73:
      if (!FindDrive(0)) return false;
      HandleResult(0);
      return true;
    case 0x7C: return MapDrive();
    default: return false;
  }
}

void MSX_ZKTunnel::FillDirectoryRecord(const FileInfo& entry) {
  uint8_t record[33] = {};
  std::string name = entry.name.CStr();
  std::string ext;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = name.substr(dot + 1);
    name.erase(dot);
  }
  if (name.size() > 8) name = name.substr(0, 6) + "~1";
  name.resize(8, ' ');
  ext = ext.substr(0, 3);
  ext.resize(3, ' ');
  for (uint32_t i = 0; i < 8; ++i) record[1 + i] = uint8_t(ToUpperChar(name[i]));
  for (uint32_t i = 0; i < 3; ++i) record[9 + i] = uint8_t(ToUpperChar(ext[i]));
  record[12] = Attributes(entry);
  if (entry.flags & FILE_INFO_FILE) record[12] |= 0x20;
  const FatStamp stamp = PackStamp(entry.creationTime);
  Put16(record + 23, stamp.time);
  Put16(record + 25, stamp.date);
  Put32(record + 29, uint32_t(entry.size));
  WriteBlock(dma_, record, sizeof(record));
}

void MSX_ZKTunnel::FillInfoBlock(const FileInfo& entry, uint8_t* block) const {
  std::memset(block, 0, 26);
  block[0] = 0xFF;
  const std::string name = std::string(entry.name.CStr()).substr(0, 12);
  std::memcpy(block + 1, name.data(), name.size());
  block[14] = Attributes(entry);
  const FatStamp stamp = PackStamp(entry.creationTime);
  Put16(block + 15, stamp.time);
  Put16(block + 17, stamp.date);
  Put32(block + 21, uint32_t(entry.size));
  block[25] = uint8_t(current_drive_ + 1);
}

bool MSX_ZKTunnel::SearchByFCB(bool first) {
  auto& r = core_->regs;
  uint8_t fcb[kFcbSize];
  ReadBlock(r.de.w(), fcb, kFcbSize);
  FileInfo entry;
  bool found;
  if (first) {
    MSX_TunnelDrive* drive = FcbDrive(fcb);
    if (!drive) return false;
    EndSearch();
    found = drive->FindFirst(FcbPattern(fcb), &entry);
    if (found) {
      search_drive_ = drive;
      fcb[0] = uint8_t(drive->GetNumber());
      WriteBlock(r.de.w(), fcb, kFcbSize);
    }
  } else {
    found = search_drive_->FindNext(&entry);
  }
  if (!found) {
    EndSearch();
    FcbResult(0xFF);
    return true;
  }
  FillDirectoryRecord(entry);
  FcbResult(0);
  return true;
}

bool MSX_ZKTunnel::OpenByFCB() {
  auto& r = core_->regs;
  uint8_t fcb[kFcbSize];
  ReadBlock(r.de.w(), fcb, kFcbSize);
  MSX_TunnelDrive* drive = FcbDrive(fcb);
  if (!drive) return false;
  EndSearch();
  FileInfo entry;
  int32_t slot = -1;
  if (drive->FindFirst(FcbPattern(fcb), &entry)) slot = drive->OpenFile(entry.name.CStr());
  drive->EndFind();
  if (slot < 0) {
    FcbResult(0xFF);
    return true;
  }
  const uint32_t size = uint32_t(entry.size);
  const FatStamp stamp = PackStamp(entry.creationTime);
  fcb[0] = uint8_t(drive->GetNumber() + 1);
  fcb[12] = 0;
  fcb[13] = 0;
  fcb[14] = 0x80;
  fcb[15] = uint8_t(size / 128);
  Put32(fcb + 16, size);
  Put16(fcb + 20, stamp.date);
  Put16(fcb + 22, stamp.time);
  fcb[24] = uint8_t(slot);
  std::memset(fcb + 25, 0, 8);
  WriteBlock(r.de.w(), fcb, kFcbSize);
  FcbResult(0);
  return true;
}

bool MSX_ZKTunnel::FileSizeByFCB() {
  auto& r = core_->regs;
  uint8_t fcb[kFcbSize];
  ReadBlock(r.de.w(), fcb, kFcbSize);
  MSX_TunnelDrive* drive = FcbDrive(fcb);
  if (!drive) return false;
  FileInfo entry;
  if (drive->FindFirst(FcbPattern(fcb), &entry)) {
    const uint32_t records = uint32_t(entry.size / 128 + (entry.size % 128 ? 1 : 0));
    fcb[33] = uint8_t(records);
    fcb[34] = uint8_t(records >> 8);
    fcb[35] = uint8_t(records >> 16);
    WriteBlock(r.de.w(), fcb, kFcbSize);
    FcbResult(0);
  } else {
    FcbResult(0xFF);
  }
  drive->EndFind();
  if (search_drive_ == drive) search_drive_ = nullptr;
  return false;
}

bool MSX_ZKTunnel::RandomBlockRead() {
  auto& r = core_->regs;
  uint8_t fcb[kFcbSize];
  ReadBlock(r.de.w(), fcb, kFcbSize);
  if (!FcbDrive(fcb)) return false;
  DriveFile* file = GetOpenFile(fcb[24]);
  if (!file) {
    FcbResult(1);
    return true;
  }
  const uint64_t size = fcb[14] | (fcb[15] << 8);
  uint64_t record = fcb[33] | (fcb[34] << 8) | (uint32_t(fcb[35]) << 16);
  if (size < 64) record |= uint64_t(fcb[36]) << 24;
  const uint64_t bytes = uint64_t(r.hl.w()) * size;
  if (bytes >= kTransferSize) {
    FcbResult(1);
    return true;
  }
  file->SetPosition(int64_t(record * size));
  uint32_t read = 0;
  if (bytes > 0 && !file->IsEOF()) {
    read = file->Read(transfer_.GetData(), uint32_t(bytes));
    std::memset(transfer_.GetData() + read, 0, size_t(bytes - read));
    if (read) WriteBlock(dma_, transfer_.GetData(), uint32_t(bytes));
  }
  const uint32_t records = size ? uint32_t(read / size) : 0;
  record += records;
  fcb[33] = uint8_t(record);
  fcb[34] = uint8_t(record >> 8);
  fcb[35] = uint8_t(record >> 16);
  if (size < 64) fcb[36] = uint8_t(record >> 24);
  WriteBlock(r.de.w(), fcb, kFcbSize);
  r.hl.set(uint16_t(records));
  r.af.h = read ? 0 : 1;
  return true;
}

bool MSX_ZKTunnel::FindFirstEntry() {
  auto& r = core_->regs;
  uint8_t block[kInfoBlockSize];
  std::string path = ReadText(r.de.w());
  if (!path.empty() && uint8_t(path[0]) == 0xFF) {
    ReadBlock(r.de.w(), block, kInfoBlockSize);
    const std::string more = ReadText(r.hl.w());
    path = ReadText(uint16_t(r.de.w() + 1)).substr(0, 12) + (more.empty() ? std::string("*.*") : more);
  } else {
    ReadBlock(r.ix.w(), block, kInfoBlockSize);
    if (path.empty() || path[0] == '\\' || path[0] == '/') path = "*.*";
  }
  MSX_TunnelDrive* drive = PathDrive(path);
  if (!drive) return false;
  const TunnelPath parts = SplitTunnelPath(path);
  const std::string pattern = parts.directory + (parts.name.empty() ? std::string("*.*") : parts.name);
  if (r.bc.h == 8) {
    std::memset(block, 0, kInfoBlockSize);
    block[0] = 0xFF;
    std::memcpy(block + 1, "KRUVA      ", 11);
    block[14] = 8;
    block[25] = uint8_t(current_drive_ + 1);
  } else {
    EndSearch();
    FileInfo entry;
    if (!drive->FindFirst(pattern, &entry)) {
      HandleResult(kNoFile);
      return true;
    }
    search_drive_ = drive;
    FillInfoBlock(entry, block);
  }
  HandleResult(0);
  WriteBlock(r.ix.w(), block, kInfoBlockSize);
  return true;
}

bool MSX_ZKTunnel::FindNextEntry() {
  if (!search_drive_) return false;
  auto& r = core_->regs;
  uint8_t block[kInfoBlockSize];
  ReadBlock(r.ix.w(), block, kInfoBlockSize);
  FileInfo entry;
  if (!search_drive_->FindNext(&entry)) {
    EndSearch();
    HandleResult(kNoFile);
    return true;
  }
  FillInfoBlock(entry, block);
  WriteBlock(r.ix.w(), block, kInfoBlockSize);
  HandleResult(0);
  return true;
}

bool MSX_ZKTunnel::OpenHandle() {
  const std::string path = PathOrBlockName(core_->regs.de.w());
  MSX_TunnelDrive* drive = PathDrive(path);
  if (!drive) return false;
  const int32_t slot = drive->OpenFile(path);
  if (slot == -1) {
    HandleResult(kBadPath);
  } else if (slot == -2) {
    HandleResult(kNoHandle);
  } else {
    HandleResult(0);
    core_->regs.bc.h = uint8_t(slot + kFirstHandle);
  }
  return true;
}

bool MSX_ZKTunnel::ReadHandle() {
  auto& r = core_->regs;
  if (r.bc.h < kFirstHandle) return false;
  DriveFile* file = GetOpenFile(HandleSlot());
  if (!file) {
    HandleResult(kBadHandle);
    return true;
  }
  const uint32_t read = file->Read(transfer_.GetData(), r.hl.w());
  WriteBlock(r.de.w(), transfer_.GetData(), read);
  r.hl.set(uint16_t(read));
  HandleResult(read ? 0 : kEndOfFile);
  return true;
}

bool MSX_ZKTunnel::WriteHandle() {
  auto& r = core_->regs;
  if (r.bc.h < kFirstHandle) return false;
  DriveFile* file = GetOpenFile(HandleSlot());
  if (!file) {
    HandleResult(kBadHandle);
    return true;
  }
  ReadBlock(r.de.w(), transfer_.GetData(), r.hl.w());
  r.hl.set(uint16_t(file->Write(transfer_.GetData(), r.hl.w())));
  HandleResult(0);
  return true;
}

bool MSX_ZKTunnel::SeekHandle() {
  auto& r = core_->regs;
  if (r.bc.h < kFirstHandle) return false;
  DriveFile* file = GetOpenFile(HandleSlot());
  if (!file) {
    HandleResult(kBadHandle);
    return true;
  }
  const int32_t offset = int32_t((uint32_t(r.de.w()) << 16) | r.hl.w());
  const uint32_t position = uint32_t(file->Seek(offset, r.af.h));
  r.de.set(uint16_t(position >> 16));
  r.hl.set(uint16_t(position));
  HandleResult(0);
  return true;
}

bool MSX_ZKTunnel::CurrentDirectory() {
  auto& r = core_->regs;
  MSX_TunnelDrive* drive = FindDrive(r.bc.h == 0 ? int32_t(current_drive_) : int32_t(r.bc.h) - 1);
  if (!drive) return false;
  std::string directory = drive->GetCurrentDirectory();
  while (!directory.empty() && directory.back() == '/') directory.pop_back();
  std::replace(directory.begin(), directory.end(), '/', '\\');
  if (directory.size() > 63) directory.resize(63);
  WriteBlock(r.de.w(), reinterpret_cast<const uint8_t*>(directory.c_str()), uint32_t(directory.size() + 1));
  HandleResult(0);
  return true;
}

bool MSX_ZKTunnel::ChangeDirectory() {
  MSX_TunnelDrive* drive = FindDrive(int32_t(current_drive_));
  if (!drive) return false;
  HandleResult(drive->ChangeDirectory(ReadText(core_->regs.de.w())) ? 0 : kNoDirectory);
  return true;
}

bool MSX_ZKTunnel::EnvironmentItem() {
  auto& r = core_->regs;
  MSX_TunnelDrive* drive = FindDrive(int32_t(current_drive_));
  if (!drive || ReadText(r.hl.w()) != "PROMPT") return false;
  std::string prompt = drive->GetName() + "\\" + drive->GetCurrentDirectory() + ">";
  std::replace(prompt.begin(), prompt.end(), '/', '\\');
  WriteBlock(r.de.w(), reinterpret_cast<const uint8_t*>(prompt.c_str()), uint32_t(prompt.size() + 1));
  HandleResult(0);
  return true;
}

// The image file leaves the open-file table for the new drive, so closing a
// handle cannot pull it from under the drive.
bool MSX_ZKTunnel::MapDrive() {
  auto& r = core_->regs;
  if (r.bc.h != 3) return false;
  const std::string path = PathOrBlockName(r.hl.w());
  MSX_TunnelDrive* drive = PathDrive(path);
  if (!drive || drive->GetKind() != MSX_TunnelDrive::kFolder) return false;
  const int32_t slot = drive->OpenFile(path);
  if (slot < 0) {
    HandleResult(kNoFile);
    return false;
  }
  std::unique_ptr<DriveFile> image = std::move(files_[slot]);
  const int32_t number = r.af.h;
  if (!FindDrive(number)) drives_.push_back(std::make_unique<MSX_TunnelDrive>(number, std::move(image), &files_));
  HandleResult(0);
  return true;
}
