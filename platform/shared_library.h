// Shared objects loaded at run time (the engine's plug-ins).
#pragma once
#include <string>

namespace plat {

// The loaded module, or null with the loader's reason in error. The path must
// name a folder (contain a '/'): the system's search folders are never used.
void* OpenSharedLibrary(const char* path, std::string* error);
// An exported symbol of a loaded module, or null.
void* SharedLibrarySymbol(void* module, const char* name);
void CloseSharedLibrary(void* module);

}  // namespace plat
