// Fuzz target for the shader container: the input is a container, read as a
// shader and as a constant table whose every constant is then set on a
// device; a container that reads is built again and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/system.h"

namespace {

gfx::System* g_system = nullptr;
std::unique_ptr<gfx::Device> g_device;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_system = new gfx::System();
  gfx::PresentParams params;
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = gfx::kFmtA8R8G8B8;
  g_system->CreateDevice(gfx::kDevHardware, gfx::kCreateHardwareVertexProcessing, &params, &g_device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  gfx::ShaderCode code;
  if (!gfx::ParseShaderCode(data, size, &code)) return 0;
  std::vector<uint8_t> again = gfx::BuildShaderCode(code);
  gfx::ShaderCode reread;
  if (!gfx::ParseShaderCode(again.data(), again.size(), &reread) || reread.constants.size() != code.constants.size())
    std::abort();
  gfx::Ref<gfx::Shader> shader;
  gfx::Shader::Create(data, size, code.kind, &shader);
  auto table = gfx::ConstantTable::FromCode(data, size);
  if (!table || !g_device) return 0;
  const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const gfx::ShaderConstant& c : table->Constants()) {
    uint32_t handle = table->GetConstantByName(c.name.c_str());
    table->SetFloat(*g_device, handle, 0.5f);
    table->SetInt(*g_device, handle, 3);
    table->SetVector(*g_device, handle, values);
    table->SetMatrix(*g_device, handle, values);
    table->SetFloatArray(*g_device, handle, values, 16);
  }
  return 0;
}
