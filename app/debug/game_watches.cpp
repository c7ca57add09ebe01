// Debug watches and the per-sentence trace.
#include "app/debug/game_watches.h"

#include <algorithm>
#include <utility>

#include "app/services/game_service.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

GameWatches::GameWatches(WatchLinks links) : links_(std::move(links)) {}

GameWatches::~GameWatches() { Clear(); }

WatchRecord* GameWatches::Add(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text,
                              bool once) {
  QEN_ScriptObjectFunction* condition = context ? context->FindFunction(function, -1) : nullptr;
  if (!condition) return nullptr;
  auto* watch = new WatchRecord{context, condition, text.CStr(), once};
  watches_.push_back(watch);
  links_.listeners_changed();
  return watch;
}

bool GameWatches::Remove(WatchRecord* watch) {
  auto it = std::find(watches_.begin(), watches_.end(), watch);
  if (it == watches_.end()) return false;
  watches_.erase(it);
  delete watch;
  links_.listeners_changed();
  return true;
}

void GameWatches::Run(QEN_ScriptContext* at, QEN_ScriptSentence* sentence) {
  // A condition runs sentences of its own: they check no watches.
  if (in_watch_ || watches_.empty()) return;
  in_watch_ = true;
  for (size_t i = watches_.size(); i-- > 0;) {
    if (i >= watches_.size()) continue;
    WatchRecord* w = watches_[i];
    QEN_ScriptValue* result = w->context->CallFunction(w->condition, nullptr, nullptr, nullptr);
    if (!result || result->GetInt() == 0) continue;
    Log("%s", w->text.c_str());
    const ScriptDebugInfo* p = sentence && sentence->debug_info ? sentence->debug_info : at->GetSourcePosition();
    // The compiler keeps no sentence text: the location ends the line.
    if (p)
      Log("\t%s%s(%d, %d)", links_.folder_prefix(p->PathName()).CStr(), p->FileName().CStr(),
          static_cast<int>(p->line), static_cast<int>(p->column));
    if (w->once) Remove(w);
  }
  in_watch_ = false;
}

void GameWatches::SetTrace(QEN_ScriptContext* context, int32_t counter) {
  if (!context) return;
  auto it = std::find(traced_contexts_.begin(), traced_contexts_.end(), context);
  if (counter != 0 && it == traced_contexts_.end()) traced_contexts_.push_back(context);
  if (counter == 0 && it != traced_contexts_.end()) traced_contexts_.erase(it);
  context->SetTraceCounter(counter);
  links_.listeners_changed();
}

void GameWatches::SetTraceAll(int32_t counter) {
  std::vector<GameService*> stack(links_.services().begin(), links_.services().end());
  while (!stack.empty()) {
    GameService* s = stack.back();
    stack.pop_back();
    if (QEN_ScriptContext* c = s->GetContext()) SetTrace(c, counter);
    stack.insert(stack.end(), s->Children().begin(), s->Children().end());
  }
  links_.trace() = counter != 0;
  links_.listeners_changed();
}

bool GameWatches::TraceSentence(QEN_ScriptContext* context) {
  const int32_t counter = context->GetTraceCounter();
  if (counter < 0) return true;
  if (counter == 0) return links_.trace();
  context->SetTraceCounter(counter - 1);
  return traced_contexts_.empty() ||
         std::find(traced_contexts_.begin(), traced_contexts_.end(), context) != traced_contexts_.end();
}

void GameWatches::ForgetContext(QEN_ScriptContext* context) {
  for (size_t i = watches_.size(); i-- > 0;)
    if (watches_[i]->context == context) Remove(watches_[i]);
  traced_contexts_.erase(std::remove(traced_contexts_.begin(), traced_contexts_.end(), context),
                         traced_contexts_.end());
  links_.listeners_changed();
}

// Deleting a watch gives its handle back; the hook is left to the caller.
void GameWatches::Clear() {
  for (WatchRecord* w : watches_) delete w;
  watches_.clear();
  traced_contexts_.clear();
}
