// The translation of list reads and literal appends for the compact form's
// translator (a friend: it uses the translator's own emitters). Included by
// the translator only.
#pragma once
#include <cstdint>

#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_compact_list.h"

namespace script_compact {

struct ListTranslation {
  // A failing list step hands its whole sentence or condition to the tree
  // walker: nothing before it in there may have made a report already.
  template <typename T>
  static bool Quiet(const T& t) {
    for (int32_t at = t.check_ + 1; at < t.Here(); ++at) {
      const Step& step = t.out_.steps[static_cast<size_t>(at)];
      // A native giving a number is not called again when the sentence is handed over.
      if ((step.kind == kBinary && IsDivision(step.op)) || (step.kind == kNative && step.op != kNativeNumber))
        return false;
    }
    return true;
  }

  // l[i] in a loop: the item into a register.
  template <typename T>
  static bool Read(T& t, const QEN_ScriptObjectProperty* list, QEN_ScriptExpression* index, uint16_t* operand) {
    if (t.function_ || t.check_ < 0) return false;
    Step step;
    bool truth;
    if (!t.Expression(index, &step.b, &truth) || truth || !Quiet(t)) return false;
    step.kind = kListRead;
    step.a = static_cast<uint16_t>(t.SlotAt(list->GetPropertyIndex(), 1));
    t.Mention(list->GetPropertyIndex());
    step.dst = t.Register();
    step.target = t.check_;
    t.Emit(step);
    *operand = step.dst;
    return true;
  }

  // l += [x] in a loop, a sentence of its own.
  template <typename T>
  static bool Append(T& t, QEN_ScriptSentence* sentence, QEN_ScriptSentenceAssignation* assign,
                     const QEN_ScriptList* literal, const Site& site) {
    const QEN_ScriptObjectProperty* list = t.PlainVariable(assign->target);
    if (t.function_ || !list) return false;
    int32_t check = t.BeginCheck(kCheck, sentence, t.AddSite(site));
    t.Mention(list->GetPropertyIndex());
    uint32_t mark = t.next_register_;
    Step step;
    bool truth;
    if (!t.Expression(literal->GetExpression(0), &step.a, &truth) || truth || !Quiet(t)) return false;
    step.mark = t.MarkOf(step.a);
    t.next_register_ = mark;
    step.kind = kListAppend;
    step.subject = literal;
    step.dst = static_cast<uint16_t>(t.SlotAt(list->GetPropertyIndex(), 1));
    step.target = check;
    t.Emit(step);
    t.FinishCheck(check);
    t.out_.steps[static_cast<size_t>(check)].target = t.Here();
    return true;
  }
};

}  // namespace script_compact
