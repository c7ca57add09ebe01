// Shared objects over the dynamic loader.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace plat {

void* OpenSharedLibrary(const char* path, std::string* error) {
  // Each plug-in keeps its own symbols: two plug-ins may export the same names.
  void* module = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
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

}  // namespace plat
