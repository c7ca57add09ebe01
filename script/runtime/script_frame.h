// ScriptFrame: one execution frame of the interpreter, with the local slots it
// owns or borrows. Function frames borrow their locals from the compiler
// object's preallocated locals stack; state frames (and function frames when
// the stack is full) allocate them on the heap.
#pragma once
#include <cstdint>

class QEN_Array;
class QEN_HashTable;
class QEN_ScriptContext;
class QEN_ScriptObjectProperty;
struct ScriptCondition;

struct ScriptFrame {
  // A frame with no locals, every field 0; null when memory runs out.
  static ScriptFrame* New();
  // Frees the frame's locals, then the frame.
  static void Delete(ScriptFrame* frame);

  // Gives the frame n local slots (none for n = 0). From the stack when asked
  // and when the stack can lend them, else from the heap.
  void AllocateLocals(bool from_stack_wanted, QEN_ScriptContext* context, uint32_t n);
  // Gives the slots back (stack) or destroys them (heap); values held in stack
  // slots are not cleared.
  void FreeLocals();

  QEN_ScriptObjectProperty* locals = nullptr;
  QEN_ScriptContext* owner = nullptr;  // the context whose script lent the locals
  uint32_t local_count = 0;
  uint8_t from_stack = 0;
  QEN_HashTable* local_names = nullptr;  // not owned
  QEN_Array* block = nullptr;            // sentences; not owned
  int32_t program_counter = 0;
  int32_t repeat_count = 0;
  ScriptCondition* repeat_condition = nullptr;  // not owned
  // Set on the frames of loops and on the sentinel of switch and select, so
  // that a loop in its last round (no count left) still stops break and
  // continue.
  uint8_t loop = 0;

  bool IsLoop() const { return loop != 0 || repeat_count != 0 || repeat_condition != nullptr; }
};
