#include "script/runtime/native_fast.h"

#include <mutex>
#include <vector>


namespace native_fast {

constinit thread_local uint64_t t_serial = 0;

namespace {

// Natives register at start-up and translations look here once per call
// site, so a short list under a lock is enough.
struct Registry {
  std::mutex lock;
  std::vector<Form> forms;
};

Registry& Forms() {
  static Registry* registry = new Registry();  // outlives every static that may still translate
  return *registry;
}

}  // namespace

void Register(const void* callback, Function function, Gives gives) {
  if (!callback || !function) return;
  Registry& registry = Forms();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (Form& form : registry.forms) {
    if (form.callback != callback) continue;
    form.function = function;
    form.gives = gives;
    return;
  }
  registry.forms.push_back(Form{callback, function, gives});
}

bool Find(const void* callback, Form* form) {
  if (!callback) return false;
  Registry& registry = Forms();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (const Form& known : registry.forms) {
    if (known.callback != callback) continue;
    *form = known;
    return true;
  }
  return false;
}

}  // namespace native_fast
