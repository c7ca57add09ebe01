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

// An engine module's path: beside the program first, then where the build put
// it (built_path, may be null); empty when neither is readable.
std::string FindEngineModule(const char* name, const char* built_path);
// Opens an engine module found as FindEngineModule does and returns its
// symbol entry, or null when the module or the symbol is missing. When the
// environment variable test_variable is set it gives the module's path
// instead: tests point it elsewhere to see a run without the module.
void* OpenEngineModuleEntry(const char* name, const char* built_path, const char* test_variable, const char* entry);

}  // namespace plat
