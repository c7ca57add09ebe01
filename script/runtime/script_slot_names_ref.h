// A counted reference to the shared name index of an instance's slots: one
// word, where a shared pointer would take two in every script object.
#pragma once

struct ScriptSlotNames;

class ScriptSlotNamesRef {
 public:
  ScriptSlotNamesRef() = default;
  // Takes a new index (its count starts at none) or another holder's.
  explicit ScriptSlotNamesRef(ScriptSlotNames* names) : names_(names) { Retain(names_); }
  ScriptSlotNamesRef(const ScriptSlotNamesRef& other) : names_(other.names_) { Retain(names_); }
  ScriptSlotNamesRef(ScriptSlotNamesRef&& other) noexcept : names_(other.names_) { other.names_ = nullptr; }
  ~ScriptSlotNamesRef() { Release(names_); }
  ScriptSlotNamesRef& operator=(const ScriptSlotNamesRef& other) {
    if (names_ != other.names_) {
      Retain(other.names_);
      Release(names_);
      names_ = other.names_;
    }
    return *this;
  }
  ScriptSlotNamesRef& operator=(ScriptSlotNamesRef&& other) noexcept {
    if (this != &other) {
      Release(names_);
      names_ = other.names_;
      other.names_ = nullptr;
    }
    return *this;
  }
  void reset() {
    Release(names_);
    names_ = nullptr;
  }
  const ScriptSlotNames* get() const { return names_; }
  const ScriptSlotNames* operator->() const { return names_; }
  explicit operator bool() const { return names_ != nullptr; }

 private:
  // The last holder frees the index.
  static void Retain(ScriptSlotNames* names);
  static void Release(ScriptSlotNames* names);
  ScriptSlotNames* names_ = nullptr;
};
