// Registrars whose families have not landed yet: they add nothing.
#include "api/core/native_registrars.h"

void RegisterMeshNatives(NativeLibrary*) {}
void RegisterParticleSystemNatives(NativeLibrary*) {}
