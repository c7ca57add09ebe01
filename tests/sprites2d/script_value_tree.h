// Script values written as C++ trees, for the list arguments of the sprite
// controllers: L({1, 2.5f, "name", L({...})}) fills a value with a value list.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/core/handle_table.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

namespace value_tree {

struct V {
  enum Kind { kInt, kFloat, kText, kList, kPointer };
  V(int n) : kind(kInt), i(n) {}
  V(float x) : kind(kFloat), f(x) {}
  V(const char* t) : kind(kText), text(t) {}

  static V Pointer(QEN_ScriptContext* owner, EngineHandle h) {
    V v(0);
    v.kind = kPointer;
    v.owner = owner;
    v.handle = h;
    return v;
  }

  void AddTo(QEN_ScriptList* list) const {
    switch (kind) {
      case kInt: ScriptList_AddInt(i, list, nullptr); break;
      case kFloat: ScriptList_AddFloat(f, list, nullptr); break;
      case kText: ScriptList_AddString(QEN_String(text.c_str()), list, nullptr); break;
      case kPointer: ScriptList_AddPointer(owner, handle, list, nullptr); break;
      case kList: {
        QEN_ScriptList* sub = ScriptList_AddList(list, nullptr);
        for (const V& item : items) item.AddTo(sub);
        break;
      }
    }
  }
  void Fill(QEN_ScriptValue& out) const {
    switch (kind) {
      case kInt: out.SetInt(i); break;
      case kFloat: out.SetFloat(f); break;
      case kText: out.SetString(QEN_String(text.c_str())); break;
      case kPointer: out.SetPointer(owner, handle, QEN_String()); break;
      case kList: {
        QEN_ScriptList* list = ScriptList_MakeValue(&out);
        for (const V& item : items) item.AddTo(list);
        break;
      }
    }
  }

  Kind kind;
  int i = 0;
  float f = 0;
  std::string text;
  std::vector<V> items;
  QEN_ScriptContext* owner = nullptr;
  EngineHandle handle = 0;
};

inline V L(std::initializer_list<V> items) {
  V v(0);
  v.kind = V::kList;
  v.items = items;
  return v;
}

}  // namespace value_tree
