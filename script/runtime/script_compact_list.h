// Lists in the compact form: a loop reads number items of a list variable
// (`l[i]`) and appends numbers to it (`l += [x]`) without leaving the form.
// Anything else (no value list there, an index outside it, an item that is
// no plain number, a typed list that does not take the literal's element
// type) is left to the tree walker, which then runs the whole sentence or
// condition as it always does.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_form.h"

class QEN_ScriptContext;
class QEN_ScriptExpression;
class QEN_ScriptList;
class QEN_ScriptObjectProperty;
class QEN_ScriptSentenceAssignation;

namespace script_compact {

// `l[i]` with one index on a plain variable: its declaration, and the index
// in *index; null for any other reference.
const QEN_ScriptObjectProperty* ListReadShape(const QEN_ScriptValue* value, QEN_ScriptExpression** index);

// The one-item list literal on the right of a `+=`, or null.
const QEN_ScriptList* ListAppendLiteral(const QEN_ScriptSentenceAssignation* assign);

// Whether the translation's list and text variables are only read and
// appended to by list and text steps: a loop that also reads one as a
// number or assigns it stays with the tree walker.
bool ListSlotsKept(const ScriptCompactLoop& form);

// The list steps' work on the values in place.
class ListAccess {
 public:
  // The item at index of the value list held by holder, as a number, marked
  // as a list element the way an indexed read marks it; false (nothing
  // touched) when the tree walker must do the read.
  static bool Read(QEN_ScriptValue* holder, const Number& index, Number* out);
  // The object pointer or text item at index of holder's value list, marked
  // as Read marks an item; null (nothing touched) for anything else.
  static QEN_ScriptValue* ReadWhole(QEN_ScriptValue* holder, const Number& index);
  // Read, and where it fails on an item ReadWhole takes, that item in
  // *whole as ReadWhole gives it: the list is looked in once.
  static bool ReadOrWhole(QEN_ScriptValue* holder, const Number& index, Number* out, QEN_ScriptValue** whole);
  // ReadOrWhole in the caller's own code, for a loop that reads items whole
  // on every step.
  [[gnu::always_inline]] static bool ReadOrWholeHere(QEN_ScriptValue* holder, const Number& index, Number* out,
                                                     QEN_ScriptValue** whole) {
    QEN_ScriptValue* item = nullptr;
    Found found = ItemAt(holder, index, out, &item);
    if (found != Found::kValue) return found == Found::kInt;
    if (!item->data_ && PlainNumber(item)) {
      *out = Payload(item);
      item->MarkListElement();
      return true;
    }
    *whole = Whole(item);
    return false;
  }
  // A new item holding x at the end of holder's value list, which must take
  // the literal's element type, with the list-element mark when x is an item
  // read as it is; false, with nothing done, when the tree walker must do
  // the append.
  static bool Append(QEN_ScriptContext* context, QEN_ScriptValue* holder, const Number& x, const void* literal,
                     bool item_read);

  // A plain number as a value holds it (bool, int and float in the word,
  // long and double in the cell), read and written in place; the runner's
  // slot reads and stores go through these too.
  static Number Payload(const QEN_ScriptValue* v) {
    Number x;
    x.tag = v->type_;
    x.l = 0;
    switch (v->type_) {
      case TYPE_INT: x.i = static_cast<int32_t>(v->word_); break;
      case TYPE_FLOAT: std::memcpy(&x.f, &v->word_, 4); break;
      default: std::memcpy(&x.l, &v->cell_, 8); break;  // long and double
    }
    return x;
  }
  static void SetPayload(QEN_ScriptValue* v, const Number& x) {
    v->type_ = x.tag;
    v->word_ = 0;
    v->cell_ = 0;
    switch (x.tag) {
      case TYPE_BOOL:
      case TYPE_INT: v->word_ = static_cast<uint32_t>(x.i); break;
      case TYPE_FLOAT: std::memcpy(&v->word_, &x.f, 4); break;
      default: std::memcpy(&v->cell_, &x.l, 8); break;  // long and double
    }
  }

 private:
  // What index names in holder's value list: nothing, a compact int (in
  // *out), or an item's value (in *item).
  enum class Found : uint8_t { kNothing, kInt, kValue };
  [[gnu::always_inline]] static Found ItemAt(QEN_ScriptValue* holder, const Number& index, Number* out,
                                             QEN_ScriptValue** item) {
    if (holder->type_ != TYPE_LIST_VALUES || holder->GetRefKind() != SCRIPT_REF_NONE || index.tag != TYPE_INT ||
        index.i < 0)
      return Found::kNothing;
    auto* list = static_cast<QEN_ScriptList*>(holder->data_);
    if (!list || static_cast<uint32_t>(index.i) >= list->GetCount()) return Found::kNothing;
    int32_t n;
    if (list->ReadCompactInt(static_cast<uint32_t>(index.i), &n)) {
      *out = MakeInt(n);
      return Found::kInt;
    }
    *item = list->GetValue(static_cast<uint32_t>(index.i));  // a value item: in range, checked above
    return *item ? Found::kValue : Found::kNothing;
  }
  // A plain number item, read as it is.
  static bool PlainNumber(const QEN_ScriptValue* v) {
    uint8_t ref = v->GetRefKind();
    return IsFastType(v->GetType()) && (ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT) &&
           !v->HasAddresses();
  }
  // An object pointer or text item, marked as Read marks an item; null,
  // nothing touched, for anything else.
  [[gnu::always_inline]] static QEN_ScriptValue* Whole(QEN_ScriptValue* item) {
    uint8_t ref = item->GetRefKind();
    if ((item->type_ != TYPE_POINTER && item->type_ != TYPE_STRING) || item->HasAddresses() ||
        (ref != SCRIPT_REF_NONE && ref != SCRIPT_REF_LIST_ELEMENT))
      return nullptr;
    item->MarkListElement();
    return item;
  }
};

}  // namespace script_compact
