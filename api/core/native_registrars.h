// The family registrars, called once each, in this order, by the registration
// of the whole library. Each family's issue replaces its empty registrar in
// native_registrars_pending.cpp with its own.
#pragma once
#include <cstdint>

class NativeLibrary;

void RegisterSceneObjNatives(NativeLibrary* library);
void RegisterActorNatives(NativeLibrary* library);
void RegisterAdvertisingNatives(NativeLibrary* library);
void RegisterArrayNatives(NativeLibrary* library);
void RegisterArrayKeyNatives(NativeLibrary* library);
void RegisterBufferNatives(NativeLibrary* library);
void RegisterClassNatives(NativeLibrary* library);
void RegisterCameraNatives(NativeLibrary* library);
void RegisterContainerNatives(NativeLibrary* library);
void RegisterColorNatives(NativeLibrary* library);
void RegisterCursorNatives(NativeLibrary* library);
void RegisterDictionaryNatives(NativeLibrary* library);
void RegisterEventManagerNatives(NativeLibrary* library);
void RegisterInputNatives(NativeLibrary* library);
void RegisterInternetNatives(NativeLibrary* library);
void RegisterJSONNatives(NativeLibrary* library);
void RegisterKinematicNatives(NativeLibrary* library);
void RegisterFileNatives(NativeLibrary* library);
void RegisterFontNatives(NativeLibrary* library);
void RegisterFogNatives(NativeLibrary* library);
void RegisterFFEffectNatives(NativeLibrary* library);
void RegisterFTPNatives(NativeLibrary* library);
void RegisterLightNatives(NativeLibrary* library);
void RegisterMusicNatives(NativeLibrary* library);
void RegisterMeshNatives(NativeLibrary* library);
void RegisterMultiArrayNatives(NativeLibrary* library);
void RegisterMapperNatives(NativeLibrary* library);
void RegisterNetSocketNatives(NativeLibrary* library);
void RegisterCameraDevNatives(NativeLibrary* library);
void RegisterOpenCVNatives(NativeLibrary* library);
void RegisterParticleSystemNatives(NativeLibrary* library);
void RegisterRenderNatives(NativeLibrary* library);
void RegisterResourceLoaderNatives(NativeLibrary* library);
void RegisterRegistryNatives(NativeLibrary* library);
void RegisterRankingNatives(NativeLibrary* library);
void RegisterSerialNatives(NativeLibrary* library);
void RegisterSprite3DNatives(NativeLibrary* library);
void RegisterSceneNatives(NativeLibrary* library);
void RegisterSoundNatives(NativeLibrary* library);
void RegisterServiceNatives(NativeLibrary* library);
void RegisterSystemNatives(NativeLibrary* library);
void RegisterSysTimeNatives(NativeLibrary* library);
void RegisterStringNatives(NativeLibrary* library);
void RegisterStrCollectionNatives(NativeLibrary* library);
void RegisterSpriteNatives(NativeLibrary* library);
void RegisterScriptReflectionNatives(NativeLibrary* library);
void RegisterShopNatives(NativeLibrary* library);
void RegisterSocialNatives(NativeLibrary* library);
void RegisterSensorNatives(NativeLibrary* library);
void RegisterTimerNatives(NativeLibrary* library);
void RegisterTextureNatives(NativeLibrary* library);
void RegisterTextDocNatives(NativeLibrary* library);
void RegisterTTSNatives(NativeLibrary* library);
void RegisterXMLNatives(NativeLibrary* library);
void RegisterVisualEffectNatives(NativeLibrary* library);
void RegisterVirtualTextureNatives(NativeLibrary* library);
void RegisterWaterNatives(NativeLibrary* library);
void RegisterZKNatives(NativeLibrary* library);
void RegisterSQLiteNatives(NativeLibrary* library);
void RegisterZIPNatives(NativeLibrary* library);
void RegisterGPIONatives(NativeLibrary* library);
void RegisterUSBNatives(NativeLibrary* library);
void RegisterWebNatives(NativeLibrary* library);

// What each registrar adds: functions, methods, properties, constants, and
// the class it declares with its id and base ("" for none).
struct NativeRegistrarEntry {
  const char* name;
  void (*registrar)(NativeLibrary* library);
  int32_t functions, methods, properties, constants;
  const char* class_name;
  int32_t class_id;
  const char* base;
};

extern const NativeRegistrarEntry kNativeRegistrars[];
constexpr int kNativeRegistrarCount = 63;
