// Shared objects over the dynamic loader.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace plat {

void* OpenSharedLibrary(const char* path, std::string* error) {
  // Only a path is loaded: a bare name would make the loader search the
  // system's folders for a library the script never named.
  if (!path || !strchr(path, '/')) {
    if (error) *error = "not a path";
    return nullptr;
  }
  // Each plug-in keeps its own symbols: two plug-ins may export the same names.
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module && error) {
    const char* reason = dlerror();
    *error = reason ? reason : "";
  }
  return module;
}

void* SharedLibrarySymbol(void* module, const char* name) { return module && name ? dlsym(module, name) : nullptr; }

void CloseSharedLibrary(void* module) {
  if (module) dlclose(module);
}

std::string FindEngineModule(const char* name, const char* built_path) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + name;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  if (built_path && access(built_path, R_OK) == 0) return built_path;
  return "";
}

void* OpenEngineModuleEntry(const char* name, const char* built_path, const char* test_variable, const char* entry) {
  const char* test_path = test_variable ? std::getenv(test_variable) : nullptr;
  const std::string path = test_path && *test_path ? test_path : FindEngineModule(name, built_path);
  void* module = path.empty() ? nullptr : OpenSharedLibrary(path.c_str(), nullptr);
  return module ? SharedLibrarySymbol(module, entry) : nullptr;
}

}  // namespace plat
