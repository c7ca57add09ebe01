// Shared objects over the dynamic loader.
#include "platform/shared_library.h"

#include <dlfcn.h>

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

}  // namespace plat
