#include "platform/usb_test_feed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace plat {
namespace {

constexpr int kErrorInvalidParam = -2;
constexpr int kErrorNotFound = -5;
constexpr int kErrorTimeout = -7;
constexpr int kErrorPipe = -9;

struct FedDevice {
  UsbDeviceDescriptor descriptor;
  std::string manufacturer, product;
  int kernel = 0;
  std::map<uint8_t, std::deque<std::string>> in;  // by IN endpoint
  std::deque<std::string> control;
  std::set<int> claimed;
};

bool ReadNumber(std::istringstream& in, long* out) {
  std::string token;
  if (!(in >> token)) return false;
  char* end = nullptr;
  *out = std::strtol(token.c_str(), &end, 0);
  return end && *end == 0;
}

std::string HexBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

class FeedBackend final : public UsbBackend {
 public:
  bool Load(const char* path) {
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
      std::istringstream in(line);
      std::string command;
      if (!(in >> command) || command[0] == '#') continue;
      if (command == "device") {
        long v[13];
        bool ok = true;
        for (long& n : v) ok = ok && ReadNumber(in, &n);
        if (!ok) continue;
        auto d = std::make_unique<FedDevice>();
        d->descriptor = {uint8_t(v[0]),  uint16_t(v[1]),  uint8_t(v[2]),  uint8_t(v[3]), uint8_t(v[4]),
                         uint8_t(v[5]),  uint16_t(v[6]),  uint16_t(v[7]), uint16_t(v[8]), uint8_t(v[9]),
                         uint8_t(v[10]), uint8_t(v[11]), uint8_t(v[12])};
        std::string texts;
        std::getline(in, texts);
        texts.erase(0, texts.find_first_not_of(' '));
        const size_t bar = texts.find('|');
        d->manufacturer = texts.substr(0, bar);
        d->product = bar == std::string::npos ? "" : texts.substr(bar + 1);
        devices_.push_back(std::move(d));
      } else if (command == "in" && !devices_.empty()) {
        long endpoint;
        std::string hex;
        if (ReadNumber(in, &endpoint) && in >> hex) devices_.back()->in[uint8_t(endpoint)].push_back(HexBytes(hex));
      } else if (command == "control" && !devices_.empty()) {
        std::string hex;
        if (in >> hex) devices_.back()->control.push_back(HexBytes(hex));
      } else if (command == "kernel" && !devices_.empty()) {
        long answer;
        if (ReadNumber(in, &answer)) devices_.back()->kernel = int(answer);
      }
    }
    return true;
  }

  int Init() override { return 0; }
  void Exit() override {}
  int ListDevices(std::vector<void*>* out) override {
    for (auto& d : devices_) out->push_back(d.get());
    return int(devices_.size());
  }
  int GetDeviceDescriptor(void* device, UsbDeviceDescriptor* out) override {
    *out = D(device)->descriptor;
    return 0;
  }
  void UnrefDevice(void*) override {}
  int Open(void* device, void** handle) override {
    *handle = device;
    return 0;
  }
  void Close(void* handle) override { D(handle)->claimed.clear(); }
  int KernelDriverActive(void* handle, int) override { return D(handle)->kernel; }
  int DetachKernelDriver(void* handle, int) override { return D(handle)->kernel == 1 ? 0 : kErrorNotFound; }
  int AttachKernelDriver(void*, int) override { return 0; }
  int ResetDevice(void*) override { return 0; }
  int ClaimInterface(void* handle, int n) override {
    D(handle)->claimed.insert(n);
    return 0;
  }
  int ReleaseInterface(void* handle, int n) override { return D(handle)->claimed.erase(n) ? 0 : kErrorNotFound; }
  int GetStringDescriptorAscii(void* handle, uint8_t index, uint8_t* data, int length) override {
    if (index == 0) return kErrorInvalidParam;
    const FedDevice* d = D(handle);
    const std::string* text = index == d->descriptor.manufacturer_index ? &d->manufacturer
                              : index == d->descriptor.product_index    ? &d->product
                                                                        : nullptr;
    if (!text) return kErrorPipe;
    const int n = std::min<int>(int(text->size()), length - 1);
    std::memcpy(data, text->data(), size_t(n));
    data[n] = 0;
    return n;
  }
  int BulkTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   uint32_t) override {
    return Transfer(D(handle), endpoint, data, length, transferred);
  }
  int InterruptTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                        uint32_t) override {
    return Transfer(D(handle), endpoint, data, length, transferred);
  }
  int ControlTransfer(void* handle, uint8_t request_type, uint8_t, uint16_t, uint16_t, uint8_t* data,
                      uint16_t length, uint32_t) override {
    FedDevice* d = D(handle);
    if (!(request_type & 0x80)) {
      // A request without data sends nothing back.
      d->control.emplace_back(length ? std::string(reinterpret_cast<const char*>(data), length) : std::string());
      return length;
    }
    if (d->control.empty()) return kErrorTimeout;
    const std::string chunk = d->control.front();
    d->control.pop_front();
    const int n = std::min<int>(int(chunk.size()), length);
    if (n > 0) std::memcpy(data, chunk.data(), size_t(n));
    return n;
  }

 private:
  static FedDevice* D(void* p) { return static_cast<FedDevice*>(p); }
  static int Transfer(FedDevice* d, uint8_t endpoint, uint8_t* data, int length, int* transferred) {
    *transferred = 0;
    if (!(endpoint & 0x80)) {
      d->in[uint8_t(endpoint | 0x80)].emplace_back(reinterpret_cast<const char*>(data), size_t(length));
      *transferred = length;
      return 0;
    }
    std::deque<std::string>& waiting = d->in[endpoint];
    if (waiting.empty()) return kErrorTimeout;
    const std::string chunk = waiting.front();
    waiting.pop_front();
    *transferred = std::min<int>(int(chunk.size()), length);
    std::memcpy(data, chunk.data(), size_t(*transferred));
    return 0;
  }
  std::vector<std::unique_ptr<FedDevice>> devices_;
};

}  // namespace

std::unique_ptr<UsbBackend> MakeUsbTestFeed() {
  const char* path = std::getenv("KOLVEN_TEST_USB");
  if (!path || !*path) return nullptr;
  auto feed = std::make_unique<FeedBackend>();
  if (!feed->Load(path)) return nullptr;
  return feed;
}

}  // namespace plat
