// The social object behind the Social natives: one social network's
// application id and the one event that reports how an action ended. No
// network exists here: the object is never started and every action of the
// known systems is reported as failed at once.
#pragma once
#include <cstdint>

#include "events/event_manager.h"
#include "events/service_object.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptList;
class QEN_ScriptValue;

enum SocialSystem : int32_t {
  SOCIAL_SYSTEM_DEFAULT = 0,
  SOCIAL_SYSTEM_FACEBOOK = 1,
  SOCIAL_SYSTEM_TWITTER = 2,
};

enum SocialProperty : int32_t {
  SOCIAL_ID = 0,
  SOCIAL_USERNAME = 1,
  SOCIAL_FIRSTNAME = 2,
  SOCIAL_LASTNAME = 3,
};

enum SocialSuccess : int32_t {
  SOCIAL_SUCCESS_ERROR_UNKNOWN = 0,
  SOCIAL_SUCCESS_ACTION_OK = 1,
  SOCIAL_SUCCESS_ACTION_FAILED = 2,
};

constexpr int32_t SOCIAL_EVENT_SUCCESS = 0;

// What the network calls when an action has ended.
class SocialEventHandler {
 public:
  virtual ~SocialEventHandler() = default;
  virtual void OnResult(int32_t code, const QEN_String& text) = 0;
};

class Social final : public SocialEventHandler, public QEN_IUnknown {
 public:
  static constexpr uint64_t kTypeMask = kPlatformServiceKindBit | (1ull << 2);

  explicit Social(int32_t system);
  ~Social() override;

  int32_t System() const { return system_; }
  bool IsInitialised() const { return initialised_; }
  EngineHandle GetHandle() const { return handle_; }
  EventManager& Events() { return events_; }

  // No network to start: false.
  bool Init();
  void Exit() { initialised_ = false; }
  // Only SOCIAL_ID is kept here.
  void SetProperty(int32_t property, const QEN_ScriptValue& value);
  // Other properties leave the result as it is.
  void GetProperty(int32_t property, QEN_ScriptValue* result) const;
  // The known systems report the action failed (the event fires before this
  // returns) and set the result to int 0; other systems leave it as it is.
  void DoAction(const QEN_String& action, const QEN_ScriptList* arguments, QEN_ScriptValue* result);
  // "SUCCESS" (letter case ignored) fires the event with the text; another
  // name is logged.
  void DoEvent(const char* name, const QEN_String& text);

  void OnResult(int32_t code, const QEN_String& text) override;

 private:
  int32_t system_;
  bool initialised_ = false;
  EventManager events_;
  QEN_String id_;
  EngineHandle handle_ = 0;
};
