// The remote script debugger: breakpoints on source lines, break and step
// requests, the stack and variable texts, and a line-oriented TCP protocol
// for one client. The socket threads only read the client's words; every
// command runs on the game thread, which drains the queue once per update.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/net/qen_socket.h"

class QEN_Script;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptSentence;

// What the debugger reaches of the game: the port it listens on (0: local
// commands only), whether the game is quitting, one waiting window message
// (true when none waited), the script engine, the game's run state and its
// step and run requests, the quit request, the refresh of the sentence hook
// after a breakpoint or request changed, and the system events it fires.
struct DebuggerLinks {
  std::function<int32_t()> remote_port;
  std::function<bool()> quitting;
  std::function<bool()> pump_message;
  std::function<QEN_Script*()> script;
  std::function<bool()> running;
  std::function<void()> run;
  std::function<void()> step;
  std::function<void()> exit;
  std::function<void()> listeners_changed;
  std::function<void(int32_t id, QEN_ScriptList* arguments)> fire_event;
};

class ScriptDebugger {
 public:
  // Texts read from the client are cut to this many bytes.
  static constexpr size_t kWordLimit = 255;
  // Commands waiting for the game thread; the reader waits for room beyond.
  static constexpr size_t kQueueLimit = 1024;
  enum Pending { kNone = 0, kStep = 1, kBreak = 3 };

  explicit ScriptDebugger(DebuggerLinks links);
  ~ScriptDebugger();
  ScriptDebugger(const ScriptDebugger&) = delete;
  ScriptDebugger& operator=(const ScriptDebugger&) = delete;

  // With a port: listens and waits (pumping window messages) until the
  // client sends "init". Without one it only marks the debugger started.
  bool Init();
  void Final();
  // Called for every executed sentence of the main script's contexts.
  void OnSentence(QEN_ScriptContext* context, QEN_ScriptSentence* sentence);
  // The local command interpreter: "command|word|word|word".
  QEN_String Command(const QEN_String& text);
  // Runs what the client sent, in order (game thread).
  void RunQueued();

  void AddBreakpoint(const std::string& file, int32_t line);
  bool RemoveBreakpoint(const std::string& file, int32_t line);
  void ClearBreakpoints();
  int32_t FindBreakpoint(const std::string& file, int32_t line) const;
  size_t BreakpointCount() const { return breakpoints_.size(); }

  // The innermost frame shows the running sentence when one is given: the
  // frame itself moves on to it only after the sentence hook.
  std::string StackText(const QEN_ScriptSentence* running = nullptr) const;
  std::string VarsText() const;
  static std::string Escape(const std::string& text);
  // The reply to a watch: type name, error flag and value.
  std::string WatchReply(const std::string& expression);

  int32_t PendingMode() const { return pending_; }
  // A breakpoint or a break or step request waits for a sentence.
  bool WantsSentences() const { return pending_ != kNone || !breakpoints_.empty(); }
  bool Initialised() const { return initialised_.load(); }

 private:
  struct Breakpoint {
    std::string file;
    int32_t line;
  };
  struct ClientCommand {
    std::string word, text;
    int32_t line = 0;
  };

  bool HasPort() const;
  void Listen();
  void Reader();
  // One byte; false when the client is gone or the debugger stops.
  bool ReadByte(char& c);
  bool ReadWord(std::string& word);
  bool ReadQuoted(std::string& text);
  bool ReadRestOfLine(std::string& text);
  void Queue(ClientCommand command);
  void Execute(const ClientCommand& command);
  void Send(const std::string& text);
  void CloseClient();
  void FireBreakpoint(const std::string& path, int32_t line, int32_t mode);

  DebuggerLinks links_;
  int32_t pending_ = kNone;
  QEN_ScriptContext* break_context_ = nullptr;
  QEN_ScriptContext* debug_context_ = nullptr;
  std::vector<Breakpoint> breakpoints_;

  std::atomic<bool> initialised_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  bool listening_ = false;
  std::mutex queue_lock_;  // guards queue_
  std::condition_variable queue_room_;
  std::vector<ClientCommand> queue_;
  QEN_TCPSocket listener_, client_;
  std::thread listener_thread_, reader_thread_;
};
