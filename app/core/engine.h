// The engine's life cycle around the single game object, and the entry points
// through which a host program that embeds the engine drives it.
#pragma once
#include <cstdint>

#include "script/runtime/script_extern_value.h"

class Game;
struct NativeFunction;
struct PluginFunctionRecord;
class QEN_ScriptContext;
class QEN_ScriptObjectFunction;

constexpr const char* kEngineTitle = "KOLVEN's Engine 6.0";
constexpr int32_t kEngineIconId = 202;

// Life cycle. Engine_Start gives 1 after a run and 0 after a tool or a failed start.
int VUDOduzoz_Init();
int Engine_Start(void* instance, int argc, const char* const* argv);
void Engine_Stop();
void Engine_End();

// The game object (null outside Init..End), and the maker Init uses (tests
// give their own subclass; null restores the plain Game).
Game* Engine_GetGame();
using GameFactory = Game* (*)();
void Engine_SetGameFactory(GameFactory factory);

// Embedding entry points.
int Engine_Frame();
void Engine_Pause(int32_t flags);
void Engine_Resume(int32_t flags);
void Engine_DeviceLost();
void Engine_DeviceReset();
int Engine_WindowProc(uint32_t message, uint64_t first, int64_t second);
void* Engine_FindService(const char* name);
int Engine_SetProperty(void* service, const char* name, const ScriptExternValue* value);
int Engine_GetProperty(void* service, const char* name, ScriptExternValue* value);
void* Engine_FindFunction(void* service, const char* name);
int Engine_CallFunction(void* service, void* function, int32_t count, const ScriptExternValue* arguments,
                        ScriptExternValue* result);
void Engine_SetExternalPriority(int32_t priority);
void Engine_SetMoveCallback(void (*callback)());
void Engine_SetDrawCallback(void (*callback)());
void Engine_SetInitCallback(void (*callback)());
void Engine_SetRunEndCallback(void (*callback)());
void Engine_SetKeyCallback(void (*callback)(int32_t key, int32_t data, int32_t pressed));
void Engine_SetCharCallback(int32_t (*callback)(int32_t character));
NativeFunction* Engine_FindNative(const char* name);
int Engine_CallNative(NativeFunction* native, int32_t count, const ScriptExternValue* arguments,
                      ScriptExternValue* result);
// These act on the renderer and the script engine of a started game.
void Engine_SetClipping(int32_t x, int32_t y, int32_t width, int32_t height);
void Engine_FlushRender();
void Engine_AddNative(const PluginFunctionRecord* record);
void Engine_AddConstant(const char* name, const ScriptExternValue* value);
void Engine_GetAllocator(void* (**allocate)(size_t), void (**release)(void*));
void Engine_Log(void* unused, const char* text);
