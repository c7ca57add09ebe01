// What writing and reading compiled-class records needs of the class being
// saved or loaded. The compiled class implements it; the node and value
// records only see this interface, so they do not depend on the class itself.
#pragma once
#include <cstdint>

struct NativeFunction;
class QEN_Script;
class QEN_ScriptObjectProperty;
class QEN_ScriptObjectState;
class QEN_ScriptSentenceCall;
class QEN_ScriptValue;
class QEN_String;

class ScriptClassScope {
 public:
  // The tables a saved reference to a property is looked up in, in the order
  // a value record searches them (the engine's script globals come between
  // the class globals and the constants and are looked up by the runtime).
  enum Table { kProperties, kBodyLocals, kGlobals, kConstants };

  virtual ~ScriptClassScope() = default;
  // The compiler object whose allocator makes the loaded values.
  virtual QEN_Script* GetScopeScript() = 0;
  // The first property of that name in one table; null when it has none.
  virtual QEN_ScriptObjectProperty* FindScopeProperty(Table table, const QEN_String& name) = 0;
  // The class itself: what a saved reference to "this" designates.
  virtual void* GetScopeClass() = 0;
  // The id a saved call writes for the script function it targets.
  virtual int64_t GetFunctionId(const void* function) = 0;
  // A loaded call naming a script function by id; resolved when the outermost
  // class of the file is complete. Ids are kept whole: their low halves collide.
  virtual void AddCallFixup(uint64_t function_id, QEN_ScriptSentenceCall* call) = 0;
  // The state a loaded state call names (the class's own, then its bases');
  // null when there is none.
  virtual QEN_ScriptObjectState* FindScopeState(const QEN_String&) { return nullptr; }
};

// The compiler object a record is loaded for: the scope's, else the current one.
QEN_Script* ScopeScript(ScriptClassScope* scope);
// A value for a loaded record from that script's allocator, else from the heap.
QEN_ScriptValue* NewScopeValue(ScriptClassScope* scope);
// The native a loaded record names; null after "Compiled class -> native
// function <name> is not registered!" when there is none.
NativeFunction* FindScopeNative(ScriptClassScope* scope, const QEN_String& name);
