#include "app/loop/game_signals.h"

#include <cstdio>

#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

void GameSignals::AddHandler(int32_t key, SignalCallback callback, void* object, const QEN_Array* arguments) {
  std::lock_guard<std::recursive_mutex> lock(handler_lock_);
  handlers_.push_back({callback, object, arguments ? new QEN_Array(*arguments) : new QEN_Array(), key, false});
}

void GameSignals::RemoveHandler(int32_t key, SignalCallback callback, void* object) {
  std::lock_guard<std::recursive_mutex> lock(handler_lock_);
  for (size_t i = handlers_.size(); i-- > 0;) {
    Handler& h = handlers_[i];
    if (h.key != key || h.object != object || (callback && h.callback != callback)) continue;
    // A dispatch walks the list: removal is then only marked.
    if (dispatching_ > 0) {
      h.removed = true;
      continue;
    }
    delete h.arguments;
    handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void GameSignals::Post(int32_t key, void* object) {
  std::lock_guard<std::mutex> lock(posted_lock_);
  posted_.push_back({object, key});
  posted_flag_ = true;
}

void GameSignals::Dispatch() {
  std::vector<Signal> list;
  {
    std::lock_guard<std::mutex> lock(posted_lock_);
    list.swap(posted_);
    posted_flag_ = false;
  }
  for (const Signal& p : list) {
    std::lock_guard<std::recursive_mutex> lock(handler_lock_);
    ++dispatching_;
    // Handlers a callback adds wait for the next signal; a nested pass (a
    // callback that blocks) may dispatch meanwhile, so the list is re-read.
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count && i < handlers_.size(); ++i) {
      Handler h = handlers_[i];
      if (h.key == p.key && h.object == p.object && !h.removed) h.callback(p.object, h.arguments);
    }
    char text[64];
    // Scripts hold objects by their engine handle, never by address.
    snprintf(text, sizeof text, "@I%d|@I%u", p.key, static_cast<unsigned>(HandleOf(p.object)));
    events_.Fire(event_, QEN_String(text), false, 0);
    if (--dispatching_ == 0) {
      for (size_t i = handlers_.size(); i-- > 0;) {
        if (handlers_[i].removed) {
          delete handlers_[i].arguments;
          handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
}

void GameSignals::Clear() {
  {
    std::lock_guard<std::recursive_mutex> lock(handler_lock_);
    for (Handler& h : handlers_) delete h.arguments;
    handlers_.clear();
  }
  std::lock_guard<std::mutex> lock(posted_lock_);
  posted_.clear();
  posted_flag_ = false;
}
