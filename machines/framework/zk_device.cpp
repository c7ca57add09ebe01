// Device base, the property protocol of sound and video devices, and the
// frame buffer of the video chips.
#include "machines/framework/zk_device.h"

#include <cstring>
#include <new>

#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "script/runtime/qen_script_value.h"

// ---- Device base ----

ZK_Device_Interface::ZK_Device_Interface(ZK_Machine* machine, const QEN_String& name) : machine_(machine), name_(name) {
  handle_ = HandleRegister(this, kTypeMask);
}

ZK_Device_Interface::~ZK_Device_Interface() {
  HandleUnregister(handle_);
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (cpu)
    for (uint16_t port : ports_) cpu->RemovePortDevice(port);
}

int32_t ZK_Device_Interface::GetPropertyId(const QEN_String& name) {
  if (name == "name") return kPropertyName;
  if (name == "category") return kPropertyCategory;
  return -1;
}

void ZK_Device_Interface::GetProperty(int32_t id, QEN_ScriptValue* result) {
  if (!result) return;
  if (id == kPropertyName) result->SetString(name_);
  if (id == kPropertyCategory) result->SetInt(int32_t(category_));
}

// ---- Sound devices ----

ZK_AudioDevice_Interface::ZK_AudioDevice_Interface(ZK_Machine* machine, const QEN_String& name)
    : ZK_Device_Interface(machine, name) {
  skip_ = true;
  stereo_ = false;
  SetVolume(255);
  pan_ = 127;
  SetVolume(volume_);
  if (ZK_AudioMixer* mixer = machine_ ? machine_->GetMixer() : nullptr) mixer->AddChannel(this);
  skip_ = false;
  category_ |= ZK_DEVICE_CATEGORY_AUDIO;
}

int32_t ZK_AudioDevice_Interface::GetPropertyId(const QEN_String& name) {
  static const struct {
    const char* text;
    int32_t base;
  } kVoiceProperties[] = {
      {"channelvol", kPropertyChannelVolume},
      {"channelpan", kPropertyChannelPan},
      {"channelmute", kPropertyChannelMute},
  };
  for (const auto& property : kVoiceProperties) {
    QEN_String key(property.text);
    int at = name.Find(key, true);
    if (at == 0) continue;
    // The voice number is what is left of the name. Numbers past the last
    // voice id would land in the next property's range: refused.
    int32_t channel = name.Delete(at - 1, key.GetLength()).ToInt();
    if (channel < 0 || channel > 255) return -1;
    return property.base + channel;
  }
  if (name == "numchannels") return kPropertyNumChannels;
  return ZK_Device_Interface::GetPropertyId(name);
}

void ZK_AudioDevice_Interface::SetProperty(int32_t id, const QEN_ScriptValue* value) {
  if (!value) return;
  if (id >= kPropertyChannelVolume && id < kPropertyChannelPan)
    SetChannelVolume(uint32_t(id - kPropertyChannelVolume), value->GetUByte());
  else if (id >= kPropertyChannelPan && id < kPropertyChannelMute)
    SetChannelPan(uint32_t(id - kPropertyChannelPan), value->GetUByte());
  else if (id >= kPropertyChannelMute && id < kPropertyChannelEnd)
    SetChannelMute(uint32_t(id - kPropertyChannelMute), value->GetBool());
}

void ZK_AudioDevice_Interface::GetProperty(int32_t id, QEN_ScriptValue* result) {
  if (!result) return;
  if (id >= kPropertyChannelVolume && id < kPropertyChannelPan)
    result->SetUByte(GetChannelVolume(uint32_t(id - kPropertyChannelVolume)));
  else if (id >= kPropertyChannelPan && id < kPropertyChannelMute)
    result->SetUByte(GetChannelPan(uint32_t(id - kPropertyChannelPan)));
  else if (id >= kPropertyChannelMute && id < kPropertyChannelEnd)
    result->SetBool(GetChannelMute(uint32_t(id - kPropertyChannelMute)));
  else if (id == kPropertyNumChannels)
    result->SetUByte(NumChannels());
  else
    ZK_Device_Interface::GetProperty(id, result);
}

// ---- Video devices ----

ZK_VideoDevice_Interface::ZK_VideoDevice_Interface(ZK_Machine* machine, const QEN_String& name)
    : ZK_Device_Interface(machine, name) {
  category_ |= ZK_DEVICE_CATEGORY_VIDEO;
  if (machine_) {
    if (ZK_VideoDevice_Interface* current = machine_->GetCurrentVideoDevice()) adjust_ = current->adjust_;
    machine_->AddVideoDevice(this);
  }
}

ZK_VideoDevice_Interface::~ZK_VideoDevice_Interface() {
  if (machine_) machine_->RemoveVideoDevice(this);
}

int32_t ZK_VideoDevice_Interface::GetPropertyId(const QEN_String& name) {
  if (name == "visible") return kPropertyVisible;
  if (name == "hz") return kPropertyHz;
  if (name == "adjust") return kPropertyAdjust;
  if (name == "framerate_mode") return kPropertyFramerateMode;
  return ZK_Device_Interface::GetPropertyId(name);
}

void ZK_VideoDevice_Interface::SetProperty(int32_t id, const QEN_ScriptValue* value) {
  if (!value) return;
  switch (id) {
    case kPropertyVisible: visible_ = value->GetBool(); break;
    case kPropertyHz: hz_ = value->GetInt(); break;
    case kPropertyAdjust: adjust_ = value->GetInt(); break;
    case kPropertyFramerateMode: framerate_mode_ = value->GetInt(); break;
    default: break;
  }
}

void ZK_VideoDevice_Interface::GetProperty(int32_t id, QEN_ScriptValue* result) {
  if (!result) return;
  switch (id) {
    case kPropertyVisible: result->SetBool(visible_); break;
    case kPropertyHz: result->SetInt(hz_); break;
    case kPropertyAdjust: result->SetInt(adjust_); break;
    case kPropertyFramerateMode: result->SetInt(framerate_mode_); break;
    default: ZK_Device_Interface::GetProperty(id, result); break;
  }
}

// ---- Frame buffer ----

bool MachineFrameBuffer::Allocate(uint32_t new_width, uint32_t new_height) {
  Free();
  uint64_t count = uint64_t(new_width) * 2 * new_height;
  if (count == 0 || count > (1u << 26)) return count == 0;
  pixels = new (std::nothrow) uint32_t[count]();
  if (!pixels) return false;
  width = new_width;
  stride = 2 * new_width;
  height = new_height;
  return true;
}

void MachineFrameBuffer::Free() {
  delete[] pixels;
  pixels = nullptr;
  stride = height = width = 0;
}

void MachineFrameBuffer::CopyToTexture(QEN_Texture* texture, int32_t first_row, int32_t last_row, int32_t row_step,
                                       uint32_t start_pixel, uint32_t first_source_row) const {
  if (!texture || !pixels || row_step <= 0 || first_row < 0 || start_pixel >= stride) return;
  MachineScreen& screen = GetMachineScreen();
  if (!screen.BeginRows(texture)) return;
  if (last_row < 0) last_row = int32_t(screen.PictureHeight(texture)) - 1;
  // Never past the end of a buffer row nor past the last buffer row.
  uint32_t count = width < stride - start_pixel ? width : stride - start_pixel;
  uint32_t source_row = first_source_row;
  for (int32_t row = first_row; row <= last_row && source_row < height; row += row_step, ++source_row)
    screen.WriteRow(texture, row, pixels + start_pixel + size_t(source_row) * stride, count);
  screen.EndRows(texture);
}
