// A small machine for the framework tests: the real Z80 CPU device, a mixer
// that counts its updates, 64 KB of RAM on the CPU's direct pages, and
// factories for probe devices, video devices, mappers and joystick-port
// devices by name.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_mapper.h"
#include "machines/framework/zk_port_device.h"
#include "tests/machines/framework/run_timers_to.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

namespace fwtest {

// Records what one machine event carried, as integers.
struct EventRecorder {
  std::vector<std::vector<int32_t>> calls;
  static void Callback(QEN_ScriptList* arguments, void* user_data) {
    auto* self = static_cast<EventRecorder*>(user_data);
    std::vector<int32_t> values;
    for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i) values.push_back(arguments->GetInt(i));
    self->calls.push_back(values);
  }
};

// Records every port access it gets.
class ProbeDevice : public ZK_Device_Interface {
 public:
  ProbeDevice(ZK_Machine* machine, const QEN_String& name, int* deaths = nullptr)
      : ZK_Device_Interface(machine, name), deaths_(deaths) {}
  ~ProbeDevice() override {
    if (deaths_) ++*deaths_;
  }
  void WriteIO(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }
  uint8_t ReadIO(uint16_t port) override {
    reads.push_back(port);
    return answer;
  }
  void Reset() override { ++resets; }
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::vector<uint16_t> reads;
  uint8_t answer = 0x42;
  int resets = 0;

 private:
  int* deaths_;
};

// A video chip without a picture of its own: counts its DrawFrame calls.
class TestVideo : public ZK_VideoDevice_Interface {
 public:
  TestVideo(ZK_Machine* machine, const char* name, int* draws = nullptr)
      : ZK_VideoDevice_Interface(machine, name), draws_(draws) {}
  void DrawFrame() override {
    if (draws_) ++*draws_;
  }
  QEN_Texture* GetTexture(QEN_String*) override { return nullptr; }
  uint32_t GetWidth() override { return 256; }
  uint32_t GetHeight() override { return 192; }

 private:
  int* draws_;
};

class CountingMixer : public ZK_AudioMixer {
 public:
  CountingMixer() : ZK_AudioMixer(nullptr) {}
  void Update() override { ++updates; }
  int updates = 0;
};

// 64 KB of RAM exposed as direct pages.
class Ram : public ZK_Memory_Interface {
 public:
  Ram() {
    for (int page = 0; page < 8; ++page) read_pages_[page] = write_pages_[page] = bytes.data() + page * 0x2000;
  }
  void Write(uint16_t address, uint8_t value) override { bytes[address] = value; }
  uint32_t Read(uint16_t address) override { return bytes[address]; }
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
};

class TestMachine : public ZK_Machine {
 public:
  TestMachine() : ZK_Machine(nullptr, new CountingMixer(), 2) {
    cpu_ = new MSX_CPU(this);
    timer_base_time_ = cpu_->GetTime();
  }

  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  CountingMixer& mixer() { return *static_cast<CountingMixer*>(mixer_); }
  void RunTo(uint32_t t) { machinetest::RunTimersTo(*this, cpu().GetCore(), t); }
  uint32_t timer_base() const { return timer_base_time_; }

  // Puts the RAM on every page and the bytes at the address.
  void MapRam() {
    for (uint32_t page = 0; page < 4; ++page)
      for (uint32_t block = 0; block < 8; ++block) {
        cpu().MapReadPage(page, block, &ram);
        cpu().MapWritePage(page, block, &ram);
      }
  }
  void Load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) ram.bytes[address++] = b;
  }

  // "probe" and "shared" (the same object on every call) make probes and
  // "vdp" a video chip, with default ports "A0,A1"; other names make nothing.
  ZK_Device_Interface* CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                    QEN_String* default_ports) override {
    last_parameters.assign(parameters, parameters + count);
    *default_ports = "A0,A1";
    if (name == "probe") return new ProbeDevice(this, "factory name", &device_deaths);
    if (name == "vdp") return video = new TestVideo(this, "VDP", &video_draws);
    if (name == "shared") {
      if (!shared) shared = new ProbeDevice(this, "shared", &device_deaths);
      return shared;
    }
    return nullptr;
  }
  ZK_Mapper* CreateMapper(const QEN_String& name, QEN_Array* pages) override {
    mapper_page_counts.push_back(pages ? pages->GetCount() : 0);
    if (name == "refuses") return nullptr;
    return new ZK_Mapper(this, pages);
  }
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override {
    if (name == "joystick") return new MSX_PortDevice_Joystick(this, port);
    if (name == "mouse") return new MSX_PortDevice_Mouse(this, port);
    return nullptr;
  }
  // A build: two probes, the shared probe and a video chip.
  bool CreateMachine(const QEN_String& model) override {
    ClearMachine();
    shared = nullptr;
    ZK_AddDevice(this, "probe", "98,99", "");
    ZK_AddDevice(this, "probe", "A8", "");
    ZK_AddDevice(this, "shared", "", "");
    ZK_AddDevice(this, "vdp", "88,89", "");
    FinishCreateMachine();
    return true;
  }

  Ram ram;
  ProbeDevice* shared = nullptr;
  TestVideo* video = nullptr;
  int device_deaths = 0;
  int video_draws = 0;
  std::vector<QEN_String> last_parameters;
  std::vector<uint32_t> mapper_page_counts;
};

// An action's argument list and a fresh result, released together.
class Action {
 public:
  Action() : args_(NewScriptValueFor(nullptr)), result_(NewScriptValueFor(nullptr)) {
    list_ = ScriptList_MakeValue(args_);
  }
  ~Action() {
    ReleaseScriptValue(args_);
    ReleaseScriptValue(result_);
  }
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;
  Action& Int(int32_t n) {
    ScriptList_AddInt(n, list_, nullptr);
    return *this;
  }
  Action& Float(float x) {
    ScriptList_AddFloat(x, list_, nullptr);
    return *this;
  }
  Action& Text(const std::string& text) {
    ScriptList_AddString(QEN_String(text.c_str()), list_, nullptr);
    return *this;
  }
  Action& Handle(EngineHandle handle) {
    ScriptList_AddPointer(nullptr, handle, list_, nullptr);
    return *this;
  }
  Action& Bytes(const Buffer& bytes) {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    v->SetBuffer(&bytes);
    list_->Push(v);
    return *this;
  }
  QEN_ScriptValue* Run(ZK_Machine& machine, uint32_t code, bool with_list = true) {
    machine.DoAction(code, with_list ? list_ : nullptr, result_);
    return result_;
  }
  static bool Empty(const QEN_ScriptValue* v) {
    QEN_ScriptValue* fresh = NewScriptValueFor(nullptr);
    bool same = v->GetType() == fresh->GetType();
    ReleaseScriptValue(fresh);
    return same;
  }
  // The action's own result is still as fresh as before the action.
  bool Empty() const { return Empty(result_); }

 private:
  QEN_ScriptValue* args_;
  QEN_ScriptValue* result_;
  QEN_ScriptList* list_;
};

}  // namespace fwtest
