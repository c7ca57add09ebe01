// The worker waits on its queue instead of polling it: an idle worker costs
// nothing.
#include "app/services/job_worker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct State {
  bool enabled = false;
  std::mutex lock;
  std::condition_variable wake;
  std::vector<WorkerJob*> queue;
  std::thread thread;
  bool stopping = false;
  uint64_t wakes = 0;
  std::vector<WorkerJob*> update_list, second_list;
  Render* render = nullptr;
};

State& S() {
  static State s;
  return s;
}

void WorkerLoop() {
  State& s = S();
  std::unique_lock<std::mutex> guard(s.lock);
  for (;;) {
    s.wake.wait(guard, [&] { return s.stopping || !s.queue.empty(); });
    ++s.wakes;
    if (s.stopping) return;
    WorkerJob* job = s.queue.back();
    s.queue.pop_back();
    guard.unlock();
    job->Run();
    guard.lock();
  }
}

}  // namespace

namespace JobWorker {

void Start(bool enabled) {
  State& s = S();
  s.enabled = enabled;
  if (!enabled || s.thread.joinable()) return;
  s.stopping = false;
  s.thread = std::thread(WorkerLoop);
}

void Stop() {
  State& s = S();
  if (s.enabled && s.thread.joinable()) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.stopping = true;
    }
    s.wake.notify_all();
    s.thread.join();
    s.queue.clear();
  }
  s.enabled = false;
  s.update_list.clear();
  s.second_list.clear();
}

bool IsEnabled() { return S().enabled; }

void Queue(WorkerJob* job) {
  State& s = S();
  if (!s.enabled || !job) return;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.queue.push_back(job);
  }
  s.wake.notify_one();
}

void AddObject(WorkerJob* object) { S().update_list.push_back(object); }

void RemoveObject(WorkerJob* object) {
  State& s = S();
  for (auto* list : {&s.second_list, &s.update_list}) {
    auto it = std::find(list->begin(), list->end(), object);
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

void ForgetObject(const void* object) {
  State& s = S();
  for (auto* list : {&s.second_list, &s.update_list})
    list->erase(std::remove_if(list->begin(), list->end(), [&](WorkerJob* job) { return job == object; }), list->end());
}

void BeginFrame(Render* render) {
  S().update_list.clear();
  S().render = render;
}

void UpdateAll() {
  for (WorkerJob* o : S().update_list) o->Update();
}

uint64_t WakeCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().wakes;
}

bool ThreadRunning() { return S().thread.joinable(); }

}  // namespace JobWorker
