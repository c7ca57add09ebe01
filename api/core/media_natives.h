// Video over the game window: played through the game's media player, which
// is modal, so nothing is ever playing once a call returns.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace media_natives {
QEN_ScriptValue* MMedia_Play(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* MMedia_IsPlaying(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* MMedia_Stop(QEN_Array* a, QEN_ScriptContext* c);
}  // namespace media_natives
