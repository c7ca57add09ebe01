// A context that keeps every runtime report it receives, for the tests of the
// interpreter: the composed line, its prefix and whether it was an error.
#pragma once
#include <string>
#include <vector>

#include "script/runtime/qen_script_context.h"

namespace st {

struct Report {
  std::string line;
  std::string prefix;
  bool error = false;
};

class RecordingContext : public QEN_ScriptContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool, bool error, QEN_String*) override {
    reports.push_back({text, prefix, error});
  }
  // The message part of a report, after the state and frame fields.
  std::string Message(size_t i) const {
    if (i >= reports.size()) return std::string();
    const std::string& line = reports[i].line;
    size_t from = line.find("REPCOND:");
    size_t dash = line.find(" - ", from == std::string::npos ? 0 : from);
    return dash == std::string::npos ? line : line.substr(dash + 3);
  }

  std::vector<Report> reports;
};

}  // namespace st
