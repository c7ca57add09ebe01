// The SceneObj class: the natives through which scripts work on single
// objects of a 3-D scene. Every method takes the object first, as a handle or
// as a "scene.object[.child[.grandchild]]" path. The methods come in groups,
// one file each, registered in the class's order by RegisterSceneObjNatives.
#pragma once
#include <cstdint>
#include <span>

#include "api/core/native_args.h"

class QEN_SceneObj;
class QEN_ScriptContext;
class QEN_ScriptValue;

// The scene object a value designates. A pointer or number is a handle looked
// up with the scene-object mask: a non-zero one that does not resolve reports
// "SceneObj is Bad Pointer" unless report_bad is false. A text is a path.
QEN_SceneObj* ResolveSceneObjArgument(QEN_ScriptValue* value, QEN_ScriptContext* context, bool report_bad = true);

namespace sceneobj {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;

// The object argument i designates, or null (reported as above).
QEN_SceneObj* At(Args* a, int32_t i, Context* c);
// A pointer to the object bound to its script context (no context without
// one); the null handle for no object.
Result ReturnBound(Context* c, QEN_SceneObj* object);

// The method groups, in registration order; rows carry method names.
std::span<const native_args::NativeRow> LifetimeMethods();
std::span<const native_args::NativeRow> StopMethods();
std::span<const native_args::NativeRow> FlagMethods();
std::span<const native_args::NativeRow> FxMethods();
std::span<const native_args::NativeRow> DummyMethods();
std::span<const native_args::NativeRow> LodMethods();
std::span<const native_args::NativeRow> PlacementMethods();
std::span<const native_args::NativeRow> BoundsMethods();
std::span<const native_args::NativeRow> KinematicMethods();
std::span<const native_args::NativeRow> PlaybackMethods();
std::span<const native_args::NativeRow> ChildMethods();
std::span<const native_args::NativeRow> BoneMethods();
std::span<const native_args::NativeRow> ComplementMethods();
std::span<const native_args::NativeRow> SoundMethods();
std::span<const native_args::NativeRow> TextureMethods();
std::span<const native_args::NativeRow> MaterialMethods();

}  // namespace sceneobj
