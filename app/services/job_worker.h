// One worker thread that runs queued jobs, and two object lists. Start-up
// leaves it switched off: no thread runs and nothing is queued.
#pragma once
#include <cstdint>

class Render;

// A job: the worker calls its Run.
class WorkerJob {
 public:
  virtual ~WorkerJob() = default;
  virtual void Run() = 0;
  virtual void Update() {}
};

namespace JobWorker {

void Start(bool enabled);
void Stop();
bool IsEnabled();
// Hands a job to the worker (nothing when switched off; the job is not owned).
void Queue(WorkerJob* job);
void AddObject(WorkerJob* object);
void RemoveObject(WorkerJob* object);
// Takes any object out of both lists by its address; nothing when absent.
void ForgetObject(const void* object);
void BeginFrame(Render* render);
void UpdateAll();
// Times the worker has woken (to tell that it blocks while idle).
uint64_t WakeCount();
bool ThreadRunning();

}  // namespace JobWorker

// Runs an object's update operation.
inline void CallMove(WorkerJob* object) { object->Run(); }
