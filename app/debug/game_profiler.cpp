// The script profiler.
#include "app/debug/game_profiler.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script.h"

namespace {

const char* const kRule113 =
    "-----------------------------------------------------------------------------------------------------------------";

}  // namespace

GameProfiler::GameProfiler(ProfilerLinks links) : links_(std::move(links)) {}

GameProfiler::~GameProfiler() {
  for (ProfileRecord* r : records_) delete r;
}

void GameProfiler::Start() {
  if (on_) End();
  on_ = true;
  links_.script()->SetProfiling(true);
}

ProfileRecord* GameProfiler::BeginRecord(const QEN_String& class_name, const QEN_String& function, bool global) {
  if (!on_) return nullptr;
  std::string key = global ? function.CStr() : std::string(class_name.CStr()) + "::" + function.CStr();
  ProfileRecord* record = nullptr;
  for (ProfileRecord* r : records_)
    if (strcasecmp(r->name.c_str(), key.c_str()) == 0) record = r;
  if (record) {
    ++record->calls;
  } else {
    record = new ProfileRecord{key, 1, 0.0, 0.0};
    records_.push_back(record);
  }
  record->start = links_.seconds();
  return record;
}

void GameProfiler::End() {
  if (on_) {
    on_ = false;
    if (!records_.empty()) {
      Log("%s", kRule113);
      Log("PROFILE INFO");
      Log("%s", kRule113);
      Print();
      Log("%s", kRule113);
    }
  }
  for (ProfileRecord* r : records_) delete r;
  records_.clear();
  links_.script()->SetProfiling(false);
}

void GameProfiler::Print() {
  std::vector<ProfileRecord*> sorted = records_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ProfileRecord* a, const ProfileRecord* b) { return a->total > b->total; });
  double sum = 0.0;
  for (const ProfileRecord* r : sorted) sum += r->total;
  Log("%-75s\t%10s\t\t%s\t%s", "NAME", "NUM_CALLS", "CPU_TIME", "CPU_PERC");
  Log("%s", kRule113);
  for (const ProfileRecord* r : sorted)
    Log("%-75s\t%10d\t\t%f\t%2.2f%%", r->name.c_str(), r->calls, r->total, sum > 0.0 ? r->total / sum * 100.0 : 0.0);
  Log("%s", "");
  Log("%-75s\t%10s\t\t%f", "TOTAL:", "", sum);
}
