// The Scene family's tables, in registration order, for the engine's own
// tests; scripts reach the natives through RegisterSceneNatives.
#pragma once
#include <span>

#include "api/core/native_args.h"

std::span<const native_args::NativeRow> SceneNativeTable();
std::span<const native_args::ConstantRow> SceneConstantTable();
