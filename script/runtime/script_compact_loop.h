// A compact form of numeric loops: a for, while or do-while loop whose
// conditions and body are plain number work on variables of the running
// object (assignments, ++/--, compound arithmetic, ifs, nested loops, break,
// continue, a closing return) is translated once into a flat list of steps
// over pre-resolved variable slots, with intermediate results in a small
// array of tagged numbers instead of heap values. The tree stays what is
// stored and reflected; the translation hangs on the loop sentence and dies
// with it, so replaced code is never run from a stale copy.
//
// The form reads and writes the same slots the tree walker does, computes by
// the same rules (type promotion, wrap, division by zero with its warning and
// result), sets the same source positions and reports warnings under the
// frame the tree walker would have on top. A sentence whose variables hold
// anything but int, long, float or double when it starts runs through the
// tree walker instead; a loop outside the form is left to it entirely.
#pragma once
#include <cstdint>

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObjectFunction;
class QEN_ScriptSentence;
class QEN_ScriptValue;

class ScriptCompactLoop;

// Runs the loop sentence (a for after its initial sentence, or a while or
// do-while before anything) to its end in the compact form. False when the
// loop is outside the form or cannot run in it now: the caller runs it.
bool RunCompactLoop(QEN_ScriptContext* context, QEN_Array* frames, QEN_ScriptSentence* loop);

// Runs a call of a script function on the context in the compact form when
// its body is inside the form (number parameters and locals, the loop
// form's sentences, returns and calls of such functions): locals are slots
// of a per-thread number stack, no frame stack is taken. False when the call
// is left to the tree walker; else *result is the call's result (a
// temporary, null for a function returning nothing).
bool RunCompactFunction(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                        QEN_ScriptContext* step_owner, QEN_ScriptValue** result);

// A call with int arguments, made from outside any object's code (a native
// calling back, as a sort's comparison does), of a public or hidden function
// whose body is in the form: no argument or result values are made. Gives 1
// with *result the call's result read as an int (0 for a function returning
// nothing), -1 when the call stopped the object (*result 0), and 0 when the
// call is left to the tree walker (nothing has run).
int32_t RunCompactIntCall(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, const int32_t* arguments,
                          uint32_t n, int32_t* result);

// Frees a translation (the loop sentences' and functions' destructors call it).
void DeleteCompactLoop(ScriptCompactLoop* loop);
