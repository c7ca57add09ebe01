#include "platform/gfx/shader.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device.h"

namespace gfx {

namespace {

constexpr char kMagic[4] = {'K', 'S', 'H', 'D'};

class Reader {
 public:
  Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), left_(data ? size : 0) {}
  bool U16(uint32_t* v) { return Bytes(v, 2); }
  bool U32(uint32_t* v) { return Bytes(v, 4); }
  bool Text(size_t n, std::string* out) {
    if (n > left_) return false;
    out->assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool Done() const { return left_ == 0; }

 private:
  bool Bytes(uint32_t* v, size_t n) {
    if (n > left_) return false;
    *v = 0;
    for (size_t i = 0; i < n; ++i) *v |= static_cast<uint32_t>(p_[i]) << (8 * i);
    p_ += n;
    left_ -= n;
    return true;
  }
  const uint8_t* p_;
  size_t left_;
};

void Put(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

const char* Profile(const char* const* names, uint32_t version) {
  uint32_t major = (version >> 8) & 0xff, minor = version & 0xff;
  if (major == 0 || (version >> 16) == 0) return nullptr;
  (void)minor;
  if (major >= 3) return names[2];
  return major == 2 ? names[1] : names[0];
}

}  // namespace

bool ParseShaderCode(const void* data, size_t size, ShaderCode* out) {
  if (!data || !out || size < 4 || std::memcmp(data, kMagic, 4) != 0) return false;
  Reader r(static_cast<const uint8_t*>(data) + 4, size - 4);
  uint32_t version, kind, program, count;
  if (!r.U32(&version) || (version != kShaderContainerVersion && version != kShaderContainerVersionElements) ||
      !r.U32(&kind) || kind > 1 || !r.U32(&program) ||
      !r.U32(&count) || count > kMaxShaderConstants)
    return false;
  ShaderCode code;
  code.kind = static_cast<ShaderKind>(kind);
  code.program = program;
  for (uint32_t i = 0; i < count; ++i) {
    ShaderConstant c;
    uint32_t nameLength;
    if (!r.U16(&nameLength) || nameLength == 0 || !r.Text(nameLength, &c.name)) return false;
    if (c.name.find('\0') != std::string::npos) return false;
    if (!r.U16(&c.registerSet) || c.registerSet > kRegisterFloat || !r.U16(&c.registerIndex) ||
        !r.U16(&c.registerCount) || c.registerCount == 0)
      return false;
    if (version == kShaderContainerVersionElements &&
        (!r.U16(&c.elements) || c.elements == 0 || c.registerCount % c.elements != 0))
      return false;
    code.constants.push_back(std::move(c));
  }
  if (!r.Done()) return false;
  *out = std::move(code);
  return true;
}

std::vector<uint8_t> BuildShaderCode(const ShaderCode& code) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  // Plain constants keep the first layout, so older containers stay byte-equal.
  bool arrays = false;
  for (const ShaderConstant& c : code.constants) arrays = arrays || c.elements > 1;
  Put(&out, arrays ? kShaderContainerVersionElements : kShaderContainerVersion, 4);
  Put(&out, static_cast<uint32_t>(code.kind), 4);
  Put(&out, code.program, 4);
  Put(&out, static_cast<uint32_t>(code.constants.size()), 4);
  for (const ShaderConstant& c : code.constants) {
    Put(&out, static_cast<uint32_t>(c.name.size()), 2);
    out.insert(out.end(), c.name.begin(), c.name.end());
    Put(&out, c.registerSet, 2);
    Put(&out, c.registerIndex, 2);
    Put(&out, c.registerCount, 2);
    if (arrays) Put(&out, c.elements, 2);
  }
  return out;
}

Result Shader::Create(const void* data, size_t size, ShaderKind kind, Ref<Shader>* out) {
  if (!out) return Result::InvalidCall;
  ShaderCode code;
  if (!ParseShaderCode(data, size, &code) || code.kind != kind) return Result::InvalidCall;
  Ref<Shader> made(new Shader());
  made->code_ = std::move(code);
  *out = made;
  return Result::Ok;
}

std::unique_ptr<ConstantTable> ConstantTable::FromCode(const void* data, size_t size) {
  std::unique_ptr<ConstantTable> t(new ConstantTable());
  if (!ParseShaderCode(data, size, &t->code_)) return nullptr;
  return t;
}

uint32_t ConstantTable::GetConstantByName(const char* name) const {
  if (!name) return 0;
  for (size_t i = 0; i < code_.constants.size(); ++i)
    if (code_.constants[i].name == name) return static_cast<uint32_t>(i + 1);
  return 0;
}

const ShaderConstant* ConstantTable::Find(uint32_t handle) const {
  if (handle == 0 || handle > code_.constants.size()) return nullptr;
  return &code_.constants[handle - 1];
}

Result ConstantTable::SetFloatArray(Device& device, uint32_t handle, const float* values, uint32_t count) const {
  const ShaderConstant* c = Find(handle);
  if (!c || (!values && count)) return Result::InvalidCall;
  // Each value fills the x of one register, up to the constant's registers.
  uint32_t n = std::min(count, c->registerCount);
  std::vector<float> regs(static_cast<size_t>(n) * 4, 0.0f);
  for (uint32_t i = 0; i < n; ++i) regs[i * 4] = values[i];
  if (c->registerSet != kRegisterFloat) return Result::Ok;  // only float registers exist on this device
  return device.SetShaderConstantF(code_.kind == ShaderKind::Pixel, c->registerIndex, regs.data(), n);
}

Result ConstantTable::SetFloat(Device& device, uint32_t handle, float value) const {
  return SetFloatArray(device, handle, &value, 1);
}

Result ConstantTable::SetInt(Device& device, uint32_t handle, int value) const {
  return SetFloat(device, handle, static_cast<float>(value));
}

Result ConstantTable::SetVector(Device& device, uint32_t handle, const float v[4]) const {
  const ShaderConstant* c = Find(handle);
  if (!c || !v) return Result::InvalidCall;
  if (c->registerSet != kRegisterFloat) return Result::Ok;
  return device.SetShaderConstantF(code_.kind == ShaderKind::Pixel, c->registerIndex, v, 1);
}

Result ConstantTable::SetMatrix(Device& device, uint32_t handle, const float m[16]) const {
  const ShaderConstant* c = Find(handle);
  if (!c || !m) return Result::InvalidCall;
  if (c->registerSet != kRegisterFloat) return Result::Ok;
  return device.SetShaderConstantF(code_.kind == ShaderKind::Pixel, c->registerIndex, m,
                                   std::min<uint32_t>(4, c->registerCount));
}

Result CompileShader(const char* source, size_t length, const ShaderMacro* macros, const char* entry,
                     const char* profile, uint32_t flags, std::vector<uint8_t>* code, std::string* errors) {
  (void)source;
  (void)length;
  (void)macros;
  (void)entry;
  (void)flags;
  if (code) code->clear();
  if (errors)
    *errors = std::string("shader compilation is not available on this platform (profile ") +
              (profile ? profile : "none") + "); use a compiled shader container";
  LogLine("gfx: shader compilation is not available on this platform");
  return Result::NotAvailable;
}

const char* VertexShaderProfile(Device& device) {
  static const char* const kNames[3] = {"vs_1_1", "vs_2_0", "vs_3_0"};
  return Profile(kNames, device.GetCaps().vertexShaderVersion);
}

const char* PixelShaderProfile(Device& device) {
  static const char* const kNames[3] = {"ps_1_4", "ps_2_0", "ps_3_0"};
  return Profile(kNames, device.GetCaps().pixelShaderVersion);
}

}  // namespace gfx
