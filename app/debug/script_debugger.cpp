// The remote script debugger. The listener and reader threads never touch
// script state: the reader turns the client's words into commands queued
// under a lock, and the game thread runs them between updates, so watches
// compile and run on the thread that owns the scripts. Only the game
// thread sends to the client.
#include "app/debug/script_debugger.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/services/game_service.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "platform/clock.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_types.h"

namespace {

constexpr int32_t kSystemEventDbpBreakpoint = 24;
// Without an explicit setting the debugger answers on this machine only:
// a client can quit the game and run code in it.
constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr const char* kAddressSetting = "KOLVEN_DEBUG_REMOTE_ADDRESS";

const char* TypeName(uint8_t type) {
  switch (type) {
    case 2: return "ubyte";
    case 3: return "byte";
    case 4: return "ushort";
    case 5: return "short";
    case 6: return "uint";
    case 7: return "int";
    case 8: return "ulong";
    case 9: return "long";
    case 10: return "float";
    case 11: return "double";
    case 12: return "pointer";
    case 13: return "string";
    case 14: return "list";
    case 15: return "buffer";
    case 16: return "list";
    case 30: return "void";
    default: return nullptr;
  }
}

// The sentence a frame is at: the one before its program counter.
const QEN_ScriptSentence* FrameSentence(const ScriptFrame* frame) {
  if (!frame || !frame->block || frame->block->IsEmpty()) return nullptr;
  int32_t count = static_cast<int32_t>(frame->block->GetCount());
  int32_t index = frame->program_counter > 0 ? frame->program_counter - 1 : 0;
  if (index >= count) index = count - 1;
  return static_cast<const QEN_ScriptSentence*>(frame->block->Get(index));
}

std::string FullPath(const ScriptDebugInfo& where) {
  return std::string(where.PathName().CStr()) + where.FileName().CStr();
}

std::string TextOf(const QEN_ScriptValue& value) {
  QEN_String text;
  value.GetString(text);
  if (text.IsWide()) text.ToNarrow();
  return text.CStr() ? text.CStr() : "";
}

void Cut(std::string& text) {
  if (text.size() > ScriptDebugger::kWordLimit) text.resize(ScriptDebugger::kWordLimit);
}

}  // namespace

ScriptDebugger::ScriptDebugger(DebuggerLinks links) : links_(std::move(links)) {}

ScriptDebugger::~ScriptDebugger() { Final(); }

bool ScriptDebugger::HasPort() const { return links_.remote_port() != 0; }

bool ScriptDebugger::Init() {
  pending_ = kNone;
  break_context_ = nullptr;
  debug_context_ = nullptr;
  if (!HasPort()) {
    initialised_ = true;
    return true;
  }
  if (listening_) return true;
  const char* setting = std::getenv(kAddressSetting);
  std::string address = setting && *setting ? setting : kDefaultAddress;
  listener_.SetIPv6(address.find(':') != std::string::npos);
  initialised_ = false;
  stopping_ = false;
  if (!listener_.Init() || !listener_.Listen(address.c_str(), links_.remote_port())) {
    // Waiting for a client that can never connect would hang the game.
    Log("Debugger can not listen on %s:%d", address.c_str(), static_cast<int>(links_.remote_port()));
    listener_.Exit();
    initialised_ = true;
    return true;
  }
  listening_ = true;
  listener_thread_ = std::thread([this] { Listen(); });
  while (!initialised_.load() && !links_.quitting()) {
    if (links_.pump_message()) plat::SleepMicros(1000);
    RunQueued();
  }
  return true;
}

void ScriptDebugger::Listen() {
  while (!stopping_.load()) {
    if (!listener_.Accept(&client_)) {
      if (stopping_.load()) return;
      continue;
    }
    connected_ = true;
    reader_thread_ = std::thread([this] { Reader(); });
    return;
  }
}

void ScriptDebugger::CloseClient() {
  if (!listening_) return;
  stopping_ = true;
  // Shutting the sockets down wakes the threads out of accept and receive.
  if (listener_.IsOpen()) plat::SocketShutdown(listener_.GetHandle());
  if (listener_thread_.joinable()) listener_thread_.join();
  if (client_.IsOpen()) plat::SocketShutdown(client_.GetHandle());
  if (reader_thread_.joinable()) reader_thread_.join();
  connected_ = false;
  client_.Exit();
  listener_.Exit();
  listening_ = false;
}

void ScriptDebugger::Final() {
  CloseClient();
  ClearBreakpoints();
  std::lock_guard<std::mutex> lock(queue_lock_);
  queue_.clear();
}

// ---------------------------------------------------------------------------
// Reader thread

bool ScriptDebugger::ReadByte(char& c) {
  if (stopping_.load()) return false;
  return client_.Recv(&c, 1, false) == 1;
}

bool ScriptDebugger::ReadWord(std::string& word) {
  word.clear();
  char c;
  do {
    if (!ReadByte(c)) return false;
  } while (c == ' ' || c == '\r' || c == '\n');
  while (c != ' ' && c != '\r' && c != '\n' && c != 0) {
    if (word.size() < kWordLimit) word += c;
    if (!ReadByte(c)) return !word.empty();
  }
  return true;
}

bool ScriptDebugger::ReadQuoted(std::string& text) {
  text.clear();
  char c;
  do {
    if (!ReadByte(c)) return false;
  } while (c != '"');
  for (;;) {
    if (!ReadByte(c)) return false;
    if (c == '"' || c == '\r' || c == '\n') return true;
    if (text.size() < kWordLimit) text += c;
  }
}

bool ScriptDebugger::ReadRestOfLine(std::string& text) {
  text.clear();
  char c;
  for (;;) {
    if (!ReadByte(c)) return !text.empty();
    if (c == '\r' || c == '\n') return true;
    if (text.size() < kWordLimit) text += c;
  }
}

void ScriptDebugger::Reader() {
  std::string word;
  while (ReadWord(word)) {
    ClientCommand command;
    command.word = word;
    if (word == "breakpoint_add" || word == "breakpoint_clear") {
      std::string line;
      if (!ReadQuoted(command.text) || !ReadWord(line)) break;
      command.line = std::atoi(line.c_str());
    } else if (word == "watch") {
      if (!ReadRestOfLine(command.text)) break;
    }
    Queue(std::move(command));
  }
  // A client that leaves ends only its own session; the game goes on.
}

// A client that sends faster than the game drains waits here, so what it
// can make the debugger hold stays bounded.
void ScriptDebugger::Queue(ClientCommand command) {
  std::unique_lock<std::mutex> lock(queue_lock_);
  while (queue_.size() >= kQueueLimit) {
    if (stopping_.load()) return;
    queue_room_.wait_for(lock, std::chrono::milliseconds(10));
  }
  queue_.push_back(std::move(command));
}

// ---------------------------------------------------------------------------
// Game thread

void ScriptDebugger::RunQueued() {
  std::vector<ClientCommand> commands;
  {
    std::lock_guard<std::mutex> lock(queue_lock_);
    commands.swap(queue_);
  }
  queue_room_.notify_one();
  for (const ClientCommand& c : commands) Execute(c);
  if (!commands.empty()) links_.listeners_changed();
}

void ScriptDebugger::Execute(const ClientCommand& c) {
  if (c.word == "init") {
    initialised_ = true;
  } else if (c.word == "exit") {
    links_.exit();
  } else if (c.word == "resume") {
    links_.run();
  } else if (c.word == "break") {
    links_.run();
    pending_ = kBreak;
  } else if (c.word == "step") {
    links_.run();
    pending_ = kStep;
  } else if (c.word == "breakpoint_add") {
    AddBreakpoint(c.text, c.line);
  } else if (c.word == "breakpoint_clear") {
    RemoveBreakpoint(c.text, c.line);
  } else if (c.word == "watch") {
    Send("watch_end \"" + c.text + "\" " + WatchReply(c.text) + "\r\n");
  } else {
    Log("Unknown Token <%s>", c.word.c_str());
  }
}

void ScriptDebugger::Send(const std::string& text) {
  if (connected_.load()) client_.Send(text.data(), static_cast<int32_t>(text.size()));
}

std::string ScriptDebugger::WatchReply(const std::string& expression) {
  std::string reply = "null 1 Error";
  QEN_Script* script = links_.script();
  if (links_.running() || !break_context_ || !script || !script->IsContextRegistered(break_context_)) return reply;
  QEN_ScriptValue* value = break_context_->Evaluate(break_context_->GetFrames(), QEN_String(expression.c_str()));
  if (!value) return reply;
  const char* type = TypeName(value->GetType());
  return std::string(type ? type : "null") + " 0 " + Escape(TextOf(*value));
}

void ScriptDebugger::FireBreakpoint(const std::string& path, int32_t line, int32_t mode) {
  // A ready value list: a "|" in the path stays inside its field.
  QEN_ScriptList list;
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetString(QEN_String(path.c_str()));
    list.Push(v);
  }
  for (int32_t n : {line, mode}) {
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      v->SetInt(n);
      list.Push(v);
    }
  }
  links_.fire_event(kSystemEventDbpBreakpoint, &list);
  for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
}

void ScriptDebugger::OnSentence(QEN_ScriptContext* context, QEN_ScriptSentence* sentence) {
  if (!HasPort() && !initialised_.load()) return;
  if (debug_context_ && context != debug_context_) return;
  break_context_ = context;
  if (pending_ != kNone) {
    std::string path;
    int32_t line = 0;
    if (!sentence) {
      Log("Breakpoint in a sentence NULL!!!");
    } else if (!sentence->debug_info) {
      Log("Breakpoint in a sentence without debuginfo (Code:%d)", static_cast<int>(sentence->kind));
    } else {
      path = FullPath(*sentence->debug_info);
      line = sentence->debug_info->line;
    }
    const int32_t mode = pending_;
    if (HasPort())
      Send(std::string(mode == kStep ? "step_end \"" : "break_end \"") + path + "\" " + std::to_string(line) +
           StackText(sentence));
    pending_ = kNone;
    if (debug_context_) debug_context_->SetFlags(debug_context_->GetBreak(), debug_context_->GetLeave(), true);
    links_.step();
    FireBreakpoint(path, line, mode);
    links_.listeners_changed();
    return;
  }
  // Runs for every sentence: no path text is built while no breakpoint is set.
  if (breakpoints_.empty() || !sentence || !sentence->debug_info) return;
  const std::string path = FullPath(*sentence->debug_info);
  const int32_t index = FindBreakpoint(path, sentence->debug_info->line);
  if (index < 0) return;
  const Breakpoint hit = breakpoints_[static_cast<size_t>(index)];
  pending_ = kNone;
  links_.step();
  FireBreakpoint(hit.file, hit.line, 2);
  if (HasPort()) Send("breakpoint_hit \"" + hit.file + "\" " + std::to_string(hit.line) + StackText(sentence));
  links_.listeners_changed();
}

// ---------------------------------------------------------------------------
// Breakpoints and texts

void ScriptDebugger::AddBreakpoint(const std::string& file, int32_t line) {
  Breakpoint b{file, line};
  Cut(b.file);
  breakpoints_.push_back(b);
  links_.listeners_changed();
}

int32_t ScriptDebugger::FindBreakpoint(const std::string& file, int32_t line) const {
  for (size_t i = 0; i < breakpoints_.size(); ++i)
    if (breakpoints_[i].line == line && strcasecmp(breakpoints_[i].file.c_str(), file.c_str()) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

bool ScriptDebugger::RemoveBreakpoint(const std::string& file, int32_t line) {
  const int32_t index = FindBreakpoint(file, line);
  if (index < 0) return false;
  breakpoints_.erase(breakpoints_.begin() + index);
  links_.listeners_changed();
  return true;
}

void ScriptDebugger::ClearBreakpoints() {
  breakpoints_.clear();
  links_.listeners_changed();
}

std::string ScriptDebugger::StackText(const QEN_ScriptSentence* running) const {
  QEN_Script* script = links_.script();
  const int32_t count = script ? script->GetFrameStackCount() : 0;
  std::string text = " " + std::to_string(count);
  bool innermost = true;
  for (int32_t i = count; i-- > 0;) {
    QEN_Array* stack = script->GetFrameStack(i);
    if (!stack) {
      // A call of the compact form: where its context is.
      innermost = false;
      if (const ScriptDebugInfo* at = script->FrameStackPosition(i))
        text += "|" + FullPath(*at) + "|" + std::to_string(at->line);
      continue;
    }
    if (stack->IsEmpty()) continue;
    auto* frame = static_cast<const ScriptFrame*>(stack->Get(static_cast<int32_t>(stack->GetCount() - 1)));
    const QEN_ScriptSentence* sentence = innermost && running ? running : FrameSentence(frame);
    innermost = false;
    if (!sentence || !sentence->debug_info) continue;
    text += "|" + FullPath(*sentence->debug_info) + "|" + std::to_string(sentence->debug_info->line);
  }
  return text + "\r\n";
}

std::string ScriptDebugger::VarsText() const {
  QEN_ScriptContext* c = break_context_;
  QEN_Script* script = links_.script();
  if (!c || !script || !script->IsContextRegistered(c)) return "0\r\n";
  std::string items;
  int count = 0;
  for (uint32_t i = 0; i < c->GetPropertyCount(); ++i) {
    QEN_ScriptObjectProperty* p = c->GetPropertyAt(i);
    if (!p || (p->GetFlags() & SCRIPT_SAFETYPE_MASK) == SCRIPT_SAFETYPE_HIDDEN) continue;
    if (c->FindFunction(p->GetName(), -1)) continue;
    ++count;
    items += "|" + std::string(p->GetName().CStr()) + "|" + Escape(TextOf(*p));
  }
  return std::to_string(count) + items + "\r\n";
}

std::string ScriptDebugger::Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '|') {
      out += "\\|";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

QEN_String ScriptDebugger::Command(const QEN_String& text) {
  QEN_String narrow = text;
  if (narrow.IsWide()) narrow.ToNarrow();
  std::vector<std::string> w;
  std::string all = narrow.CStr() ? narrow.CStr() : "";
  for (size_t start = 0; w.size() < 4;) {
    const size_t bar = all.find('|', start);
    w.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  while (w.size() < 4) w.emplace_back();
  auto is = [&](const char* name) { return strcasecmp(w[0].c_str(), name) == 0; };
  const int32_t line = std::atoi(w[2].c_str());
  std::string result;
  if (is("init")) {
    Init();
  } else if (is("exit")) {
    CloseClient();
    ClearBreakpoints();
  } else if (is("break")) {
    links_.run();
    pending_ = kBreak;
  } else if (is("resume")) {
    links_.run();
  } else if (is("stepout") || is("stepin")) {
    links_.run();
    pending_ = kStep;
  } else if (is("runto")) {
    links_.run();
    AddBreakpoint(w[1], line);
  } else if (is("bpadd")) {
    AddBreakpoint(w[1], line);
  } else if (is("bpdel")) {
    RemoveBreakpoint(w[1], line);
  } else if (is("bpclr")) {
    ClearBreakpoints();
  } else if (is("stack")) {
    result = StackText();
  } else if (is("setctx")) {
    const auto handle = static_cast<EngineHandle>(std::strtoul(w[1].c_str(), nullptr, 10));
    auto* service = handle ? static_cast<GameService*>(HandleLookup(handle, kServiceTypeMask)) : nullptr;
    debug_context_ = service ? service->GetContext() : nullptr;
  } else if (is("vars")) {
    result = VarsText();
  }
  links_.listeners_changed();
  return QEN_String(result.c_str());
}
