// Vertex and pixel shaders: the capability check, the compile step (the
// platform has no compiler, so source text fails there with its reason
// logged) or ready code in the device's shader container, the device shader
// with its constant table, and the file, memory and named forms. Also effect
// objects and vertex declarations filed as resources.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "render/render.h"

namespace {

constexpr uint32_t kVertexShader20 = 0xFFFE0200u;
constexpr uint32_t kPixelShader20 = 0xFFFF0200u;
constexpr uint32_t kCompileDebug = 1;
// Largest shader file read into memory.
constexpr int64_t kMaxShaderFile = 16 << 20;

class DeviceShaderProgram : public ShaderProgram {
 public:
  explicit DeviceShaderProgram(gfx::Ref<gfx::Shader> s) : shader(std::move(s)) {}
  gfx::Shader* DeviceShader() const override { return shader.get(); }
  gfx::Ref<gfx::Shader> shader;
};

// The code's constant table over the device's float registers. A handle is
// the constant's position plus one, with an array element in the high bits.
class DeviceConstantTable : public ShaderConstantTable {
 public:
  DeviceConstantTable(std::unique_ptr<gfx::ConstantTable> table, gfx::Device* device, bool pixel)
      : table_(std::move(table)), device_(device), pixel_(pixel) {}

  uintptr_t GetConstantByName(const char* name) override {
    const auto& list = table_->Constants();
    for (size_t i = 0; i < list.size(); ++i)
      if (name && list[i].name == name) return static_cast<uintptr_t>(i + 1);
    return 0;
  }
  // An element of an array of structures starts at its share of the
  // registers; a plain constant's elements are its registers.
  uintptr_t GetConstantElement(uintptr_t handle, uint32_t index) override {
    const gfx::ShaderConstant* c = Find(handle);
    if (!c || (handle >> 16) != 0) return 0;
    const uint32_t elements = c->elements > 1 ? c->elements : c->registerCount;
    if (index >= elements) return 0;
    const uint32_t offset = index * (c->registerCount / elements);
    if (offset >= 0xffff) return 0;
    return handle | (static_cast<uintptr_t>(offset) << 16);
  }
  bool GetRegisterIndex(uintptr_t handle, uint32_t* index) override {
    const gfx::ShaderConstant* c = Find(handle);
    if (!c || !index) return false;
    *index = c->registerIndex + Element(handle);
    return true;
  }
  bool SetValue(uintptr_t handle, const void* bytes, uint32_t size) override {
    std::vector<float> values(size / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes, values.size() * 4);
    return Write(handle, values.data(), static_cast<uint32_t>(values.size()));
  }
  bool SetInt(uintptr_t handle, int32_t value) override {
    float v = static_cast<float>(value);
    return Write(handle, &v, 1);
  }
  bool SetFloat(uintptr_t handle, float value) override { return Write(handle, &value, 1); }
  bool SetFloatArray(uintptr_t handle, const float* values, uint32_t count) override {
    return Write(handle, values, count);
  }
  bool SetMatrix(uintptr_t handle, const float matrix[16]) override { return Write(handle, matrix, 16); }
  bool SetMatrixArray(uintptr_t handle, const float* matrices, uint32_t count) override {
    return count <= 0xffffffu / 16 && Write(handle, matrices, count * 16);
  }

 private:
  static uint32_t Element(uintptr_t handle) { return static_cast<uint32_t>(handle >> 16); }
  const gfx::ShaderConstant* Find(uintptr_t handle) const {
    uintptr_t position = handle & 0xffff;
    const auto& list = table_->Constants();
    return position >= 1 && position <= list.size() ? &list[position - 1] : nullptr;
  }
  // Floats fill whole four-float registers, never past the constant's own.
  bool Write(uintptr_t handle, const float* values, uint32_t count) {
    const gfx::ShaderConstant* c = Find(handle);
    if (!c || !device_ || c->registerSet != gfx::kRegisterFloat) return false;
    uint32_t element = Element(handle);
    if (element >= c->registerCount) return false;
    uint32_t registers = std::min((count + 3) / 4, c->registerCount - element);
    if (registers == 0) return false;
    std::vector<float> packed(static_cast<size_t>(registers) * 4, 0.0f);
    std::memcpy(packed.data(), values, std::min<size_t>(count, packed.size()) * sizeof(float));
    return device_->SetShaderConstantF(pixel_, c->registerIndex + element, packed.data(), registers) ==
           gfx::Result::Ok;
  }

  std::unique_ptr<gfx::ConstantTable> table_;
  gfx::Device* device_;
  bool pixel_;
};

// The bytes from the file's position to its end; false when there are none
// or too many.
bool ReadRest(File* file, std::vector<uint8_t>* out) {
  if (!file) return false;
  int64_t size = file->GetSize() - file->Tell();
  if (size <= 0 || size > kMaxShaderFile) return false;
  out->resize(static_cast<size_t>(size));
  return file->ReadBytes(out->data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
}

void LogCompileError(bool pixel, const QEN_String& name, const std::string& errors) {
  int32_t saved = LogGetMode();
  LogSetMode(LogGetErrorMode());
  if (pixel)
    Log("NewPixelShader compile error :: %s :: %s", name.CStr(), errors.c_str());
  else
    Log("NewVertexShader compile error :: %s :: %s", name.CStr(), errors.c_str());
  LogSetMode(saved);
}

}  // namespace

// The shared steps of both kinds: the code (compiled or as read), then the
// device shader. Null after the logged failures.
static bool ShaderCode(Render::ShaderCompileFn compile, const char* profile, const QEN_String& name, File* file,
                       bool compileSource, const QEN_ShaderMacro* macros, int macroCount, bool pixel,
                       std::vector<uint8_t>* code) {
  std::vector<uint8_t> bytes;
  if (!ReadRest(file, &bytes)) return false;
  // A file that already holds a container (the built-in programs' files)
  // needs no compiler.
  gfx::ShaderCode parsed;
  if (!compileSource || gfx::ParseShaderCode(bytes.data(), bytes.size(), &parsed)) {
    *code = std::move(bytes);
    return true;
  }
  std::vector<gfx::ShaderMacro> list;
  if (macros && macroCount > 0) {
    list.reserve(static_cast<size_t>(macroCount) + 1);
    for (int i = 0; i < macroCount; ++i) list.push_back({macros[i].name.CStr(), macros[i].definition.CStr()});
    list.push_back({nullptr, nullptr});
  }
  std::string errors;
  gfx::Result r = compile(reinterpret_cast<const char*>(bytes.data()), bytes.size(), list.empty() ? nullptr : list.data(),
                          "main", profile, kCompileDebug, code, &errors);
  if (r != gfx::Result::Ok) {
    if (!errors.empty()) LogCompileError(pixel, name, errors);
    return false;
  }
  return true;
}

QEN_VertexShader* Render::NewVertexShader(const QEN_String& name, File* file, bool compile,
                                          const QEN_ShaderMacro* macros, int macroCount,
                                          QEN_VertexDeclaration* declaration) {
  gfx::Device* d = platform_.device;
  if (!d || platform_.caps.vertexShaderVersion < kVertexShader20) {
    Log("NewVertexShader version < 2.0!");
    return nullptr;
  }
  std::vector<uint8_t> code;
  if (!ShaderCode(shaderCompiler_, gfx::VertexShaderProfile(*d), name, file, compile, macros, macroCount,
                  false, &code))
    return nullptr;
  gfx::Ref<gfx::Shader> made;
  if (code.empty() || d->CreateVertexShader(code.data(), code.size(), &made) != gfx::Result::Ok) {
    Log("NewVertexShader creation error!");
    return nullptr;
  }
  auto* shader = new QEN_VertexShader();
  shader->owner = this;
  shader->program = std::make_unique<DeviceShaderProgram>(made);
  if (auto table = gfx::ConstantTable::FromCode(code.data(), code.size()))
    shader->constants = std::make_unique<DeviceConstantTable>(std::move(table), d, false);
  if (declaration) shader->declaration = declaration->device;
  RegisterResource(name.CStr(), shader, RENDER_RESOURCE_VERTEXSHADER);
  return shader;
}

QEN_PixelShader* Render::NewPixelShader(const QEN_String& name, File* file, bool compile,
                                        const QEN_ShaderMacro* macros, int macroCount) {
  gfx::Device* d = platform_.device;
  if (!d || platform_.caps.pixelShaderVersion < kPixelShader20) {
    Log("NewPixelShader version < 2.0!");
    return nullptr;
  }
  std::vector<uint8_t> code;
  if (!ShaderCode(shaderCompiler_, gfx::PixelShaderProfile(*d), name, file, compile, macros, macroCount,
                  true, &code))
    return nullptr;
  gfx::Ref<gfx::Shader> made;
  if (code.empty() || d->CreatePixelShader(code.data(), code.size(), &made) != gfx::Result::Ok) {
    Log("NewPixelShader creation error!");
    return nullptr;
  }
  auto* shader = new QEN_PixelShader();
  shader->owner = this;
  shader->program = std::make_unique<DeviceShaderProgram>(made);
  if (auto table = gfx::ConstantTable::FromCode(code.data(), code.size()))
    shader->constants = std::make_unique<DeviceConstantTable>(std::move(table), d, true);
  RegisterResource(name.CStr(), shader, RENDER_RESOURCE_PIXELSHADER);
  return shader;
}

// --- Files, memory and names

QEN_VertexShader* Render::NewVertexShaderFile(const char* fileName, bool compile, const QEN_ShaderMacro* macros,
                                              int macroCount, QEN_VertexDeclaration* declaration) {
  File* file = FileSystemOpen(options_.shaderFolder.CStr(), fileName ? fileName : "");
  if (!file) {
    Log("NewVertexShader::File Can't be opened <%s%s>", options_.shaderFolder.CStr(), fileName ? fileName : "");
    return nullptr;
  }
  QEN_String name = FilePath(fileName).GetName();
  QEN_VertexShader* shader = NewVertexShader(name, file, compile, macros, macroCount, declaration);
  FileSystemClose(file);
  return shader;
}

QEN_PixelShader* Render::NewPixelShaderFile(const char* fileName, bool compile, const QEN_ShaderMacro* macros,
                                            int macroCount) {
  File* file = FileSystemOpen(options_.shaderFolder.CStr(), fileName ? fileName : "");
  if (!file) {
    Log("NewPixelShader::File Can't be opened <%s%s>", options_.shaderFolder.CStr(), fileName ? fileName : "");
    return nullptr;
  }
  QEN_String name = FilePath(fileName).GetName();
  QEN_PixelShader* shader = NewPixelShader(name, file, compile, macros, macroCount);
  FileSystemClose(file);
  return shader;
}

QEN_VertexShader* Render::NewNamedVertexShader(const QEN_String& name, File* file, bool compile,
                                               const QEN_ShaderMacro* macros, int macroCount,
                                               QEN_VertexDeclaration* declaration) {
  return NewVertexShader(name, file, compile, macros, macroCount, declaration);
}

QEN_PixelShader* Render::NewNamedPixelShader(const QEN_String& name, File* file, bool compile,
                                             const QEN_ShaderMacro* macros, int macroCount) {
  return NewPixelShader(name, file, compile, macros, macroCount);
}

QEN_VertexShader* Render::NewVertexShaderFromMemory(const QEN_String& name, const void* data, uint32_t size,
                                                    bool compile, const QEN_ShaderMacro* macros, int macroCount,
                                                    QEN_VertexDeclaration* declaration) {
  if (!data || size == 0) return nullptr;
  File file;
  if (!file.OpenMemory(const_cast<void*>(data), size, 0, false)) return nullptr;
  QEN_VertexShader* shader = NewVertexShader(name, &file, compile, macros, macroCount, declaration);
  file.Close();
  return shader;
}

QEN_PixelShader* Render::NewPixelShaderFromMemory(const QEN_String& name, const void* data, uint32_t size,
                                                  bool compile, const QEN_ShaderMacro* macros, int macroCount) {
  if (!data || size == 0) return nullptr;
  File file;
  if (!file.OpenMemory(const_cast<void*>(data), size, 0, false)) return nullptr;
  QEN_PixelShader* shader = NewPixelShader(name, &file, compile, macros, macroCount);
  file.Close();
  return shader;
}

QEN_VertexShader* Render::FindVertexShader(const char* name) {
  return static_cast<QEN_VertexShader*>(ResourceSystem::Find(name, RENDER_RESOURCE_VERTEXSHADER));
}

QEN_PixelShader* Render::FindPixelShader(const char* name) {
  return static_cast<QEN_PixelShader*>(ResourceSystem::Find(name, RENDER_RESOURCE_PIXELSHADER));
}

QEN_FXShader* Render::NewFXShader(const char* name) {
  auto* fx = new QEN_FXShader();
  RegisterResource(name ? name : "", fx, RENDER_RESOURCE_FXSHADER);
  return fx;
}

QEN_VertexDeclaration* Render::NewVertexDeclaration(const char* name) {
  auto* declaration = new QEN_VertexDeclaration();
  RegisterResource(name ? name : "", declaration, RENDER_RESOURCE_VERTEXDECLARATION);
  return declaration;
}
