// The Ranking family: a leaderboard and achievement service. No service
// exists here: every request answers false, the scores stay an undefined
// value, and the user name is the account running the program.
#include <new>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/services/platform_services_host.h"
#include "events/ranking.h"

namespace {

using native_args::ReturnBool;
using native_args::Text;

Ranking* RankingArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<Ranking>(context, native_args::Handle(arguments, 0), Ranking::kTypeMask, "Ranking");
}

QEN_ScriptValue* Ranking_New(QEN_Array*, QEN_ScriptContext* context) {
  auto* ranking = new (std::nothrow) Ranking();
  if (ranking && !ranking->GetHandle()) {
    delete ranking;
    ranking = nullptr;
  }
  if (ranking) ranking->Init();  // the service's answer is not used
  return native_args::ReturnHandle(context, ranking ? ranking->GetHandle() : 0);
}

QEN_ScriptValue* Ranking_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (Ranking* ranking = RankingArg(arguments, context)) {
    ranking->Exit();
    delete ranking;
  }
  return nullptr;
}

// Requests of the ranking alone.
template <bool (Ranking::*Request)()>
QEN_ScriptValue* RankingRequest(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  return ReturnBool(context, ranking && (ranking->*Request)());
}

QEN_ScriptValue* Ranking_Login(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  return ReturnBool(context, ranking && ranking->Login(Text(arguments, 1), Text(arguments, 2)));
}

QEN_ScriptValue* Ranking_QueryScores(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  return ReturnBool(context, ranking && ranking->QueryScores(Text(arguments, 1), native_args::UInt(arguments, 2)));
}

QEN_ScriptValue* Ranking_GetScores(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (ranking && result) ranking->GetScores(result, context);
  return result;
}

QEN_ScriptValue* Ranking_PublishScore(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  return ReturnBool(context, ranking && ranking->PublishScore(Text(arguments, 1), native_args::UInt(arguments, 2), 0));
}

QEN_ScriptValue* Ranking_PublishAchievement(QEN_Array* arguments, QEN_ScriptContext* context) {
  Ranking* ranking = RankingArg(arguments, context);
  return ReturnBool(context,
                    ranking && ranking->PublishAchievement(Text(arguments, 1), native_args::Float(arguments, 2)));
}

QEN_ScriptValue* Ranking_GetUserName(QEN_Array* arguments, QEN_ScriptContext* context) {
  PlatformServicesHost* host = GetPlatformServicesHost();
  Ranking* ranking = RankingArg(arguments, context);
  return native_args::ReturnText(context, ranking && host ? host->GetUserName() : QEN_String());
}

constexpr native_args::NativeRow kRankingNatives[] = {
    {"Ranking_New", Ranking_New, 0, 0, TYPE_POINTER},
    {"Ranking_Delete", Ranking_Delete, 1, 1, TYPE_VOID},
    {"Ranking_Login", Ranking_Login, 3, 3, TYPE_BOOL},
    {"Ranking_IsLogged", RankingRequest<&Ranking::IsLogged>, 1, 1, TYPE_BOOL},
    {"Ranking_QueryScores", Ranking_QueryScores, 3, 3, TYPE_BOOL},
    {"Ranking_QueryScoresReady", RankingRequest<&Ranking::QueryScoresReady>, 1, 1, TYPE_BOOL},
    {"Ranking_GetScores", Ranking_GetScores, 1, 1, TYPE_LIST_VALUES},
    {"Ranking_PublishScore", Ranking_PublishScore, 3, 3, TYPE_BOOL},
    {"Ranking_PublishAchievement", Ranking_PublishAchievement, 3, 3, TYPE_BOOL},
    {"Ranking_ShowScores", RankingRequest<&Ranking::ShowScores>, 1, 1, TYPE_BOOL},
    {"Ranking_ShowAchievements", RankingRequest<&Ranking::ShowAchievements>, 1, 1, TYPE_BOOL},
    {"Ranking_GetUserName", Ranking_GetUserName, 1, 1, TYPE_STRING},
};

}  // namespace

void RegisterRankingNatives(NativeLibrary* library) { native_args::RegisterRows(library, kRankingNatives); }
