// Registry paths such as "HKEY_CURRENT_USER/Software/Studio/Game/Score": a root
// name, keys and a value, read and written as a 32-bit integer or a text. A
// module-wide switch (on while a game runs) gates every access; failures are
// silent and give false or the reader's default.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "platform/registry_store.h"

using RegistryKeyHandle = plat::RegistryKey;

// Value types of RegistrySetValue and RegistryQueryValue.
constexpr int32_t REGISTRY_VALUE_DWORD = 0;
constexpr int32_t REGISTRY_VALUE_TEXT = 1;

// Room for a text read by RegistryReadString; longer values read as the default.
constexpr uint32_t kRegistryTextSize = 4096;

void RegistryEnable();
void RegistryDisable();

// Write mode creates every missing key and names the value by the whole path;
// read mode takes the first token that is not an existing key as the value name.
RegistryKeyHandle RegistryOpenPath(const char* path, QEN_String& value_name, bool write_mode);
void RegistryCloseKey(RegistryKeyHandle key);

bool RegistrySetValue(const char* path, int32_t type, const void* bytes, uint32_t size);
bool RegistryQueryValue(const char* path, int32_t type, void* buffer, uint32_t& size);
// Deletes the value that a read of the path would find.
void RegistryDeleteValue(const char* path);

bool RegistryWriteInt(const char* path, int32_t value);
int32_t RegistryReadInt(const char* path, int32_t default_value);
bool RegistryWriteString(const char* path, const QEN_String& text);
QEN_String RegistryReadString(const char* path, const QEN_String& default_value);
