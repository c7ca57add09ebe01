// The debug console's commands and the exception report.
#include "app/debug/game_console_commands.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/debug/game_console_lines.h"
#include "app/debug/script_debugger.h"
#include "app/services/game_service.h"
#include "app/services/game_timers.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/render.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"

namespace {

unsigned AddressOf(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xffffffffu); }

std::vector<std::string> SplitWords(const char* line, int limit) {
  std::vector<std::string> words;
  std::string text = std::string(line ? line : "") + " ";
  std::string word;
  for (char ch : text) {
    if (static_cast<signed char>(ch) <= 32) {
      if (!word.empty()) {
        if (static_cast<int>(words.size()) < limit) words.push_back(word);
        word.clear();
      }
      continue;
    }
    word += ch;
  }
  return words;
}

std::string Joined(const std::vector<std::string>& words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) text += words[i];
  return text;
}

const char* ClassNameOf(QEN_ScriptContext* c) { return c && c->GetClass() ? c->GetClass()->GetName().CStr() : ""; }
const char* ResourceNameOf(QEN_ScriptContext* c) {
  return c && c->GetClass() ? c->GetClass()->GetResourceName().CStr() : "";
}

}  // namespace

GameConsoleCommands::GameConsoleCommands(ConsoleCommandLinks links) : links_(std::move(links)) {}

bool GameConsoleCommands::Run(const char* line) {
  std::vector<std::string> w = SplitWords(line, kWordLimit);
  if (w.empty()) return false;
  const char* command = w[0].c_str();
  auto is = [&](const char* name) { return strcasecmp(command, name) == 0; };
  QEN_ScriptContext*& console_context = links_.context();
  QEN_ScriptContext* current = console_context ? console_context : links_.main_context();

  if (is("help")) {
    Log("bpadd bpdel break cls ctx do exit props print reset report run services timers ver");
  } else if (is("cls")) {
    links_.lines->Clear();
  } else if (is("reset")) {
    links_.exit(true);
  } else if (is("exit")) {
    links_.close_console();
  } else if (is("ver")) {
    // The program carries no version block here: the build version is the default.
    Log("version: %s", "1.0.0.0");
  } else if (is("fps")) {
    Log("FPS: %d  AVG_FPS: %2.2f", links_.frames_per_second(), links_.average_fps());
  } else if (is("break")) {
    Log("break...");
    links_.debug_step();
  } else if (is("run")) {
    Log("run...");
    links_.debug_run();
  } else if (is("bpadd") || is("bpdel")) {
    bool add = is("bpadd");
    if (w.size() < 3) {
      Log(add ? "breakpoint add in <file> <line>" : "breakpoint del in <file> <line>");
    } else if (add) {
      links_.debugger().AddBreakpoint(w[1], atoi(w[2].c_str()));
    } else {
      Log(links_.debugger().RemoveBreakpoint(w[1], atoi(w[2].c_str())) ? "breakpoint deleted!"
                                                                        : "breakpoint not found!");
    }
  } else if (is("ctx")) {
    if (w.size() < 2) {
      Log("current context > name:%s class:%s address:0x%04x", ResourceNameOf(current), ClassNameOf(current),
          AddressOf(current));
      return true;
    }
    const std::string& path = w[1];
    QEN_ScriptContext* reached = nullptr;
    bool failed = false;
    size_t start = 0;
    for (int part = 0; !failed; ++part) {
      size_t dot = path.find('.', start);
      std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (strcasecmp(name.c_str(), "this") == 0) {
        reached = current;
      } else if (strcasecmp(name.c_str(), "main") == 0) {
        reached = links_.main_context();
      } else if (part == 0) {
        GameService* s = links_.find_service(QEN_String(name.c_str()));
        reached = s ? s->GetContext() : nullptr;
        if (!reached) {
          Log("service <%s> not found!", name.c_str());
          failed = true;
        }
      } else {
        QEN_ScriptObjectProperty* p = reached ? reached->FindProperty(QEN_String(name.c_str())) : nullptr;
        if (!p) {
          Log("property <%s> not found!", name.c_str());
          failed = true;
        } else if (!p->GetPointerContext()) {
          Log("property <%s> has not context!", name.c_str());
          failed = true;
        } else {
          reached = p->GetPointerContext();
        }
      }
      if (!failed && !reached) failed = true;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (failed) {
      Log("context <%s> not found!", path.c_str());
    } else {
      console_context = reached;
      Log("set context > name:%s class:%s address:0x%04x", ResourceNameOf(reached), ClassNameOf(reached),
          AddressOf(reached));
    }
  } else if (is("services")) {
    const std::vector<GameService*>* list = &links_.services();
    if (w.size() >= 2) {
      GameService* parent = links_.find_service(QEN_String(w[1].c_str()));
      if (!parent) {
        Log("service not found");
        return true;
      }
      list = &parent->Children();
    }
    int index = 0;
    for (GameService* s : *list) {
      QEN_ScriptContext* c = s->GetContext();
      std::string name = c ? ResourceNameOf(c) : s->name.CStr();
      std::string cls = c ? std::string(ClassNameOf(c)) + "(" + s->name.CStr() + ")" : "SPRITEMANAGER";
      bool paused = (s->flags & SERVICE_SLEEPING) != 0;
      Log("[%02d] name:%32s class:%32s address:0x%04x [%s|%s]", index++, name.c_str(), cls.c_str(), AddressOf(s),
          paused ? "PAUSED" : "RUN", (s->flags & SERVICE_VISIBLE) ? "VISIBLE" : "HIDDEN");
    }
    Log("%d contexts found", index);
  } else if (is("timers")) {
    int index = 0;
    for (GameTimer* t : links_.timers().List()) {
      Log("[%02d] name:%32s class:%32s address:0x%04x [%s|ms:%d]", index++, t->name.CStr(), ClassNameOf(t->context),
          AddressOf(t), t->stopped ? "PAUSED" : "RUN", static_cast<int>(t->period));
    }
    Log("%d timers found", index);
  } else if (is("props")) {
    uint32_t n = current ? current->GetPropertyCount() : 0;
    int index = 0;
    for (uint32_t i = 0; i < n; ++i) {
      QEN_ScriptObjectProperty* p = current->GetPropertyAt(i);
      if (!p) continue;
      QEN_String value;
      p->GetString(value);
      Log("[%02d] %s = %s", index++, p->GetName().CStr(), value.CStr());
    }
    Log("%d properties found", index);
  } else if (is("print") && w.size() >= 2) {
    std::string expression = Joined(w, 1);
    QEN_ScriptValue* value =
        current ? current->Evaluate(current->GetFrames(), QEN_String(expression.c_str())) : nullptr;
    if (!value) {
      Log("%s = Error!", expression.c_str());
    } else {
      QEN_String text;
      value->GetString(text);
      Log("%s = %s", expression.c_str(), text.CStr());
    }
  } else if (is("do") && w.size() >= 2) {
    std::string block = Joined(w, 1);
    if (block.back() != ';') block += ';';
    if (current && current->RunBlock(QEN_String(block.c_str())))
      Log("Ok!");
    else
      Log("Error: %s", links_.script()->GetErrorText().CStr());
  } else if (is("report")) {
    links_.report();
  } else {
    return false;
  }
  return true;
}

void GameConsoleCommands::ReportException() {
  Log("============== EXCEPTION ==============");
  QEN_Script* script = links_.script();
  QEN_ScriptContext* c = script->GetCurrentContext() ? script->GetCurrentContext() : links_.main_context();
  if (links_.debug_mode() && c) c->MessageHook("", "", true, true, nullptr);
  Log("MemValueStatMax : %d", script->GetPeakValues());
  uint32_t used = MemGetUsed();
  Log("MemUsed : %d bytes / %d kbytes", static_cast<int>(used), static_cast<int>(used / 1024));
  Render* render = links_.render();
  uint64_t vram = render ? render->ResourceList().TextureMemory() : 0;
  Log("VRAMUsed : %d bytes / %d kbytes", static_cast<int>(vram), static_cast<int>(vram / 1024));
  Log("=======================================");
  links_.exit(false);
}
