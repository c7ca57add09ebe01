// Shaders of the reference device. There is no shader compiler here: a
// shader is our own container, naming one of the device's built-in programs
// and carrying the constant table the renderer sets by name. The compile
// entry point answers "not available" with a clear message.
//
// Container layout, little-endian:
//   "KSHD"  u32 version (1)  u32 kind (0 vertex, 1 pixel)  u32 program id
//   u32 constant count, then per constant:
//   u16 name length, the name bytes, u16 register set (0 bool, 1 int,
//   2 float), u16 first register, u16 register count; version 2 adds a u16
//   element count (arrays of structures: each element takes an equal share
//   of the registers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/ref_counted.h"

namespace gfx {

class Device;

enum class ShaderKind : uint32_t { Vertex = 0, Pixel = 1 };
enum ShaderRegisterSet : uint32_t { kRegisterBool = 0, kRegisterInt = 1, kRegisterFloat = 2 };

constexpr uint32_t kShaderContainerVersion = 1;
constexpr uint32_t kShaderContainerVersionElements = 2;
constexpr uint32_t kMaxShaderConstants = 1024;
constexpr uint32_t kVertexShaderFloatRegisters = 256;
constexpr uint32_t kPixelShaderFloatRegisters = 224;

struct ShaderConstant {
  std::string name;
  uint32_t registerSet = kRegisterFloat;
  uint32_t registerIndex = 0, registerCount = 1;
  uint32_t elements = 1;  // divides registerCount
};

struct ShaderCode {
  ShaderKind kind = ShaderKind::Vertex;
  uint32_t program = 0;
  std::vector<ShaderConstant> constants;
};

// Checks every length and count against the bytes; false for anything that
// is not a whole, well-formed container.
bool ParseShaderCode(const void* data, size_t size, ShaderCode* out);
std::vector<uint8_t> BuildShaderCode(const ShaderCode& code);

class Shader : public RefCounted {
 public:
  static Result Create(const void* data, size_t size, ShaderKind kind, Ref<Shader>* out);
  ShaderKind Kind() const { return code_.kind; }
  uint32_t Program() const { return code_.program; }
  const ShaderCode& Code() const { return code_; }

 private:
  Shader() = default;
  ShaderCode code_;
};

// The constant table of a shader's code, setting constants on a device by name.
class ConstantTable {
 public:
  // Null when the code is not a container.
  static std::unique_ptr<ConstantTable> FromCode(const void* data, size_t size);

  // 0 when there is no constant of that name; otherwise a handle for the setters.
  uint32_t GetConstantByName(const char* name) const;
  const std::vector<ShaderConstant>& Constants() const { return code_.constants; }
  Result SetFloat(Device& device, uint32_t handle, float value) const;
  Result SetFloatArray(Device& device, uint32_t handle, const float* values, uint32_t count) const;
  Result SetInt(Device& device, uint32_t handle, int value) const;
  Result SetVector(Device& device, uint32_t handle, const float v[4]) const;
  // Row-major, one row per register, as the platform's default packing has it.
  Result SetMatrix(Device& device, uint32_t handle, const float m[16]) const;

 private:
  ConstantTable() = default;
  const ShaderConstant* Find(uint32_t handle) const;
  ShaderCode code_;
};

struct ShaderMacro {
  const char* name;
  const char* definition;
};

// No shader compiler exists on this platform: always NotAvailable, with the
// reason in errors.
Result CompileShader(const char* source, size_t length, const ShaderMacro* macros, const char* entry,
                     const char* profile, uint32_t flags, std::vector<uint8_t>* code, std::string* errors);
// The profile names for the device's shader versions ("vs_2_0"); null when
// the device has no shaders.
const char* VertexShaderProfile(Device& device);
const char* PixelShaderProfile(Device& device);

}  // namespace gfx
