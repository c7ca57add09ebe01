// The engine's one lock type: a holder of a lock created on demand. The holding
// thread may enter it again (the log relies on that).
#pragma once

class CriticalSection {
 public:
  CriticalSection() = default;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Create();
  void Destroy();
  // Returns the lock entered, or null when the holder has none (nothing is taken).
  void* Enter();
  void Leave();
  bool Exists() const { return lock_ != nullptr; }

 private:
  struct Lock;
  Lock* lock_ = nullptr;
};

// Enters a CriticalSection for one scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& cs_;
};
