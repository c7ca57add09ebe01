// Registrars whose families have not landed yet: they add nothing.
#include "api/core/native_registrars.h"

void RegisterSceneObjNatives(NativeLibrary*) {}
void RegisterActorNatives(NativeLibrary*) {}
void RegisterAdvertisingNatives(NativeLibrary*) {}
void RegisterCameraNatives(NativeLibrary*) {}
void RegisterCursorNatives(NativeLibrary*) {}
void RegisterKinematicNatives(NativeLibrary*) {}
void RegisterFogNatives(NativeLibrary*) {}
void RegisterFFEffectNatives(NativeLibrary*) {}
void RegisterLightNatives(NativeLibrary*) {}
void RegisterMeshNatives(NativeLibrary*) {}
void RegisterMapperNatives(NativeLibrary*) {}
void RegisterCameraDevNatives(NativeLibrary*) {}
void RegisterOpenCVNatives(NativeLibrary*) {}
void RegisterParticleSystemNatives(NativeLibrary*) {}
void RegisterRankingNatives(NativeLibrary*) {}
void RegisterSerialNatives(NativeLibrary*) {}
void RegisterSprite3DNatives(NativeLibrary*) {}
void RegisterShopNatives(NativeLibrary*) {}
void RegisterSocialNatives(NativeLibrary*) {}
void RegisterSensorNatives(NativeLibrary*) {}
void RegisterVisualEffectNatives(NativeLibrary*) {}
void RegisterWaterNatives(NativeLibrary*) {}
void RegisterZIPNatives(NativeLibrary*) {}
void RegisterGPIONatives(NativeLibrary*) {}
void RegisterUSBNatives(NativeLibrary*) {}
void RegisterWebNatives(NativeLibrary*) {}