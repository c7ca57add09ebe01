// The ranking object behind the Ranking natives: a leaderboard and
// achievement service with a score list for it to fill. No service exists
// here: every operation answers false and the list stays empty.
#pragma once
#include <cstdint>

#include "events/service_object.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptValue;

class Ranking {
 public:
  static constexpr uint64_t kTypeMask = kPlatformServiceKindBit | (1ull << 14);

  Ranking();
  ~Ranking();
  Ranking(const Ranking&) = delete;
  Ranking& operator=(const Ranking&) = delete;

  EngineHandle GetHandle() const { return handle_; }
  uint32_t CountScores() const { return scores_.GetCount(); }

  bool Init() { return false; }
  void Exit() {}
  bool Login(const QEN_String& user, const QEN_String& password) { return false; }
  bool IsLogged() { return false; }
  bool QueryScores(const QEN_String& board, uint32_t count) { return false; }
  bool QueryScoresReady() { return false; }
  // The service would fill the result; it stays as it is here.
  bool GetScores(QEN_ScriptValue* result, QEN_ScriptContext* context) { return false; }
  bool PublishScore(const QEN_String& board, uint32_t score, int32_t extra) { return false; }
  bool PublishAchievement(const QEN_String& achievement, float value) { return false; }
  bool ShowScores() { return false; }
  bool ShowAchievements() { return false; }

 private:
  QEN_Array scores_{0, 8};
  EngineHandle handle_ = 0;
};
