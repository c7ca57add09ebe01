// The Scene family's tables, in registration order, for the engine's own
// tests; scripts reach the natives through RegisterSceneNatives.
#pragma once
#include <span>

#include "api/core/native_args.h"

class Scene;

std::span<const native_args::NativeRow> SceneNativeTable();
// The scene argument i names, or null after "Scene is Bad Pointer".
Scene* SceneNativeArgument(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context);
std::span<const native_args::ConstantRow> SceneConstantTable();
