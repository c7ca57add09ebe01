// Registrars whose families have not landed yet: they add nothing.
#include "api/core/native_registrars.h"

void RegisterCameraDevNatives(NativeLibrary*) {}
void RegisterOpenCVNatives(NativeLibrary*) {}
void RegisterZIPNatives(NativeLibrary*) {}
void RegisterWebNatives(NativeLibrary*) {}