// The list, search, sort and path natives. An argument that must be a list
// and is not one gives the neutral result (an empty list, -1 or nothing).
#include "api/core/list_natives.h"

#include <vector>

#include "api/core/native_args.h"
#include "foundation/files/file_path.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_types.h"

namespace list_natives {

using native_args::ReturnList;
using native_args::Value;

namespace {

QEN_ScriptList* ListOf(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = Value(a, i);
  return v ? v->GetList() : nullptr;
}

// The comparison a running sort calls. Each thread has its own current sort
// (the resource loader's thread also runs natives), and a sort started from
// inside a comparison stacks its own on top until it ends.
struct SortTarget {
  QEN_ScriptContext* object = nullptr;
  QEN_String name;
  // Once a call finds no function, the rest compare equal: one report per sort,
  // and none when a comparison removed its own function.
  bool failed = false;
  bool called = false;
  // The two argument values, made once per sort and refilled per comparison
  // the tree walker makes.
  QEN_ScriptList arguments;
  // The function found last, good while the object keeps its class and no
  // class has changed its functions since (a comparison may add or remove some).
  QEN_ScriptObjectFunction* function = nullptr;
  QEN_ScriptObject* function_class = nullptr;
  int32_t function_serial = 0;
  uint32_t function_changes = 0;
  bool looked_up = false;
};

thread_local SortTarget* t_sort_target = nullptr;

QEN_ScriptObjectFunction* Comparison(SortTarget* target) {
  QEN_ScriptObject* now = target->object->GetClass();
  uint32_t changes = ScriptFunctionChanges();
  if (!target->looked_up || now != target->function_class || changes != target->function_changes ||
      (now && now->GetSerial() != target->function_serial)) {
    target->function = target->object->FindFunction(target->name, 2);
    target->function_class = now;
    target->function_serial = now ? now->GetSerial() : 0;
    target->function_changes = changes;
    target->looked_up = true;
  }
  return target->function;
}

// The comparison's function, or null after reporting its absence once.
QEN_ScriptObjectFunction* ComparisonOrReport(SortTarget* target) {
  QEN_ScriptObjectFunction* function = Comparison(target);
  if (!function) {
    if (!target->called)
      target->object->CallFunctionByName(target->name, &target->arguments, nullptr, nullptr);  // reports it
    target->failed = true;
    return nullptr;
  }
  target->called = true;
  return function;
}

// The tree walker's call with the arguments as they are now.
int32_t CallComparison(SortTarget* target, QEN_ScriptObjectFunction* function) {
  QEN_ScriptContext* object = target->object;
  // The answer is read here and freed with the comparison's own step, not
  // kept until the sort's sentence ends.
  object->PushTemporaries();
  QEN_ScriptValue* result = object->CallFunction(function, &target->arguments, nullptr, nullptr);
  int32_t order = result ? result->GetInt() : 0;
  object->PopTemporaries();
  return order;
}

int32_t CompareItems(QEN_ScriptValue* x, QEN_ScriptValue* y) {
  SortTarget* target = t_sort_target;
  if (!target || !target->object || target->failed || target->arguments.GetCount() != 2) return 0;
  target->arguments.GetValue(0)->Assign(*x);
  target->arguments.GetValue(1)->Assign(*y);
  QEN_ScriptObjectFunction* function = ComparisonOrReport(target);
  return function ? CallComparison(target, function) : 0;
}

// An int item of a list kept as a word, with its list-element mark.
struct IntItem {
  int32_t n;
  bool marked;
};

// The same comparison on int items: in the compact form when the function's
// body is in it (no values made), else through the tree walker with the
// argument values a value item would give.
int32_t CompareInts(const IntItem& x, const IntItem& y) {
  SortTarget* target = t_sort_target;
  if (!target || !target->object || target->failed || target->arguments.GetCount() != 2) return 0;
  QEN_ScriptObjectFunction* function = ComparisonOrReport(target);
  if (!function) return 0;
  const int32_t arguments[2] = {x.n, y.n};
  int32_t order = 0;
  if (RunCompactIntCall(target->object, function, arguments, 2, &order) != 0) return order;
  const IntItem* items[2] = {&x, &y};
  for (uint32_t i = 0; i < 2; ++i) {
    QEN_ScriptValue* argument = target->arguments.GetValue(i);
    argument->SetInt(items[i]->n);
    if (items[i]->marked) argument->MarkListElement();
  }
  return CallComparison(target, function);
}

// A merge sort: whatever a script comparison answers (inconsistent, or
// changing between calls), every access stays inside the two arrays.
template <typename Item, typename Compare>
void MergeSort(std::vector<Item>& items, Compare compare) {
  size_t n = items.size();
  std::vector<Item> scratch(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = lo + width < n ? lo + width : n;
      size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
      while (i < mid) scratch[k++] = items[i++];
      while (j < hi) scratch[k++] = items[j++];
    }
    items.swap(scratch);
  }
}

// The items of a list whose items are all ints kept as words; false for
// any other list.
bool IntItems(const QEN_ScriptList& source, std::vector<IntItem>* items) {
  uint32_t n = source.GetCount();
  items->resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!source.PeekCompactInt(i, &(*items)[i].n, &(*items)[i].marked)) return false;
  }
  return true;
}

// Runs the sort with `target` as the thread's current one.
template <typename Item, typename Compare>
void SortWith(SortTarget& target, std::vector<Item>& items, Compare compare) {
  SortTarget* outer = t_sort_target;
  t_sort_target = &target;
  MergeSort(items, compare);
  t_sort_target = outer;
  for (uint32_t i = 0; i < target.arguments.GetCount(); ++i) ReleaseScriptValue(target.arguments.GetValue(i));
}

}  // namespace

QEN_ScriptValue* Path_Split(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  char drive[kFilePathFieldSize], directory[kFilePathFieldSize], name[kFilePathFieldSize],
      extension[kFilePathFieldSize];
  SplitPath(path.CStr(), drive, directory, name, extension);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(c, &list);
  for (const char* part : {drive, directory, name, extension}) ScriptList_AddString(QEN_String(part), list, c);
  return v;
}

QEN_ScriptValue* List_Revert(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* source = ListOf(a, 0);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(c, &list);
  if (source && Value(a, 0)->GetType() == TYPE_LIST_VALUES) {
    for (uint32_t i = source->GetCount(); i-- > 0;) {
      if (QEN_ScriptValue* item = source->GetValue(i)) ScriptList_AddCopy(*item, list, c);
    }
  }
  return v;
}

// Calls the caller's script function of that name once per item, in order,
// with the item as its one argument. The items are copied first, so a
// function that changes the list does not change what is visited.
QEN_ScriptValue* List_ApplyFunction(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* lv = Value(a, 0);
  QEN_ScriptList* source = lv && lv->GetType() == TYPE_LIST_VALUES ? lv->GetList() : nullptr;
  if (!source || !c) return nullptr;
  QEN_String name = native_args::Text(a, 1);
  QEN_ScriptList copies;
  for (uint32_t i = 0; i < source->GetCount(); ++i) {
    if (QEN_ScriptValue* item = source->GetValue(i)) c->AddValueArgument(&copies, *item, false);
  }
  for (uint32_t i = 0; i < copies.GetCount(); ++i) {
    QEN_ScriptList arguments;
    c->AddValueArgument(&arguments, *copies.GetValue(i), false);
    c->CallFunctionByName(name, &arguments, nullptr, nullptr);
    for (uint32_t k = 0; k < arguments.GetCount(); ++k) ReleaseScriptValue(arguments.GetValue(k));
    if (!c->FindFunction(name, 1)) break;  // reported once by the call
  }
  for (uint32_t i = 0; i < copies.GetCount(); ++i) ReleaseScriptValue(copies.GetValue(i));
  return nullptr;
}

QEN_ScriptValue* indexof(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* haystack = Value(a, 0);
  QEN_ScriptValue* needle = Value(a, 1);
  int32_t found = -1;
  if (haystack && needle && c) {
    switch (haystack->GetType()) {
      case TYPE_STRING: {
        QEN_String text, pattern;
        haystack->GetString(text);
        needle->GetString(pattern);
        found = text.Find(pattern, false) - 1;
        break;
      }
      case TYPE_LIST_VALUES:
        found = c->IndexOfValue(haystack->GetList(), needle);
        break;
      case TYPE_LIST:
        found = c->IndexOfExpressionValue(c->GetFrames(), haystack->GetList(), needle);
        break;
      default:
        break;
    }
  }
  return native_args::ReturnInt(c, found);
}

QEN_ScriptValue* indexvalid(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  int32_t index = native_args::Int(a, 1);
  int64_t size = -1;
  if (v && v->GetType() == TYPE_STRING) {
    QEN_String text;
    size = v->GetString(text).GetLength();
  } else if (v && v->IsList()) {
    QEN_ScriptList* list = v->GetList();
    size = list ? list->GetCount() : 0;
  }
  return native_args::ReturnBool(c, index >= 0 && index < size);
}

// The input list is left as it is; the result holds copies of its items in the
// comparison's order. Without a script object the order stays as given.
QEN_ScriptValue* qsort(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* lv = Value(a, 0);
  QEN_ScriptList* source = lv && lv->GetType() == TYPE_LIST_VALUES ? lv->GetList() : nullptr;
  QEN_ScriptValue* object = Value(a, 1);
  SortTarget target;
  target.object = object ? object->GetPointerContext() : nullptr;
  target.name = native_args::Text(a, 2);
  // Ints kept as words are sorted as words: no value is made per item or
  // per comparison, and the result keeps them so.
  std::vector<IntItem> ints;
  if (source && c && IntItems(*source, &ints)) {
    if (target.object && ints.size() > 1) {
      target.object->AddIntArgument(&target.arguments, 0, false);
      target.object->AddIntArgument(&target.arguments, 0, false);
      SortWith(target, ints, CompareInts);
    }
    QEN_ScriptList* list;
    QEN_ScriptValue* v = ReturnList(c, &list);
    for (const IntItem& item : ints) {
      if (list && !list->PushCompactInt(item.n, c, item.marked)) {
        ScriptList_AddInt(item.n, list, c);
        if (item.marked && list->GetCount()) list->GetValue(list->GetCount() - 1)->MarkListElement();
      }
    }
    return v;
  }
  // The sort works on copies of its own: a comparison may change or free the
  // script's list while the sort runs. The result is made after the sort.
  QEN_ScriptList held;
  for (uint32_t i = 0; source && c && i < source->GetCount(); ++i) {
    if (QEN_ScriptValue* item = source->GetValue(i)) c->AddValueArgument(&held, *item, false);
  }
  std::vector<QEN_ScriptValue*> items;
  for (uint32_t i = 0; i < held.GetCount(); ++i) items.push_back(held.GetValue(i));
  if (target.object && items.size() > 1) {
    target.object->AddValueArgument(&target.arguments, *items[0], false);
    target.object->AddValueArgument(&target.arguments, *items[1], false);
    SortWith(target, items, CompareItems);
  }
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(c, &list);
  for (QEN_ScriptValue* item : items) ScriptList_AddCopy(*item, list, c);
  for (QEN_ScriptValue* item : items) ReleaseScriptValue(item);
  return v;
}

}  // namespace list_natives
