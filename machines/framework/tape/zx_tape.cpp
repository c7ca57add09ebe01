#include "machines/framework/tape/zx_tape.h"

#include <cstring>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/tape_signal.h"
#include "machines/framework/tape/tape_wav_reader.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

ZX_Tape::ZX_Tape(ZK_Machine* machine) : machine_(machine), timer_(this, &ZX_Tape::OnTimer) {
  if (machine_->GetCPU()) last_time_ = machine_->GetCPU()->GetTime();
}

ZX_Tape::~ZX_Tape() {
  timer_.Unlink();
  Release();
}

void ZX_Tape::Release() {
  delete first_block_;
  first_block_ = current_block_ = last_block_ = nullptr;
  open_loop_ = nullptr;
  nested_loop_logged_ = false;
  delete wav_source_;
  wav_source_ = nullptr;
  if (live_source_) {
    live_source_->Stop();
    delete live_source_;
    live_source_ = nullptr;
  }
}

void ZX_Tape::Unload() { Release(); }

void ZX_Tape::AttachSignal(TapeSignal* signal) {
  // A second live source is not wanted; the chain and any WAV stay.
  if (live_source_) {
    delete signal;
    return;
  }
  live_source_ = signal;
}

void ZX_Tape::AppendBlock(ZX_TapeBlock* block) {
  // From the kept tail, so a long file loads in linear time.
  if (last_block_)
    last_block_->Append(block);
  else
    first_block_ = block;
  last_block_ = block;
  // Loops do not nest in a tape file. A loop start inside a loop ends the
  // open loop there (its body plays once) and an end pairs only with the one
  // loop still open, so repetitions can never multiply.
  if (auto* loop = dynamic_cast<LoopBlock*>(block)) {
    if (open_loop_ && !nested_loop_logged_) {
      Log("TAPE :: loop start inside a loop, the outer loop plays once");
      nested_loop_logged_ = true;
    }
    open_loop_ = loop;
  } else if (auto* end = dynamic_cast<EndLoopBlock*>(block); end && !end->loop_ && open_loop_) {
    open_loop_->Close(end);
    open_loop_ = nullptr;
  }
}

bool ZX_Tape::LoadTapeFile(const QEN_String& name) {
  Release();
  halted_ = 1;
  file_name_ = "";
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return false;
  uint8_t head[10];
  bool tzx = file->ReadBytes(head, 10) == 10 && std::memcmp(head, "ZXTape!\x1A", 8) == 0 && head[8] == 1;
  FileSystemClose(file);
  if ((tzx ? LoadTZX(name) : LoadTAP(name)) != 0) return false;
  file_name_ = name;
  StartChain();
  return true;
}

void ZX_Tape::StartChain() {
  current_block_ = first_block_;
  if (current_block_) current_block_->Start();
}

int ZX_Tape::LoadWAV(const QEN_String& name) {
  Release();
  halted_ = 1;
  file_name_ = "";
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return 1;
  wav_source_ = TapeWavReader::Open(file);  // closes the file when it refuses it
  if (!wav_source_) return 1;
  Halt();
  file_name_ = name;
  return 0;
}

int ZX_Tape::LoadTAP(const QEN_String& name) {
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return 1;
  for (;;) {
    auto* block = new TAPBlock(this);
    if (block->Load(file)) {
      // End of file or a block cut short: the rest is dropped.
      delete block;
      break;
    }
    AppendBlock(block);
  }
  FileSystemClose(file);
  return 0;
}

namespace {

ZX_TapeBlock* NewTzxBlock(ZX_Tape* tape, uint8_t id) {
  switch (id) {
    case 0x10: return new TZXBlock(tape);
    case 0x11: return new TurboBlock(tape);
    case 0x12: return new ToneBlock(tape, 0, 0);
    case 0x13: return new PulsesBlock(tape);
    case 0x14: return new PureDataBlock(tape);
    case 0x15: return new DirectRecording(tape);
    case 0x20: return new PauseBlock(tape, 0);
    case 0x21: return new GroupStartBlock(tape);
    case 0x22: return new GroupEndBlock(tape);
    case 0x24: return new LoopBlock(tape, 0);
    case 0x25: return new EndLoopBlock(tape);
    case 0x2B:
      Log("ERROR -> TODO SignalLevel Block");
      return new SignalLevel(tape);
    case 0x30: return new TextBlock(tape);
    case 0x32: return new InfoBlock(tape);
    case 0x35: return new CustomInfoBlock(tape);
    case 0x4B: return new KansasBlock(tape);
    case 0x5A:
      Log("ERROR -> TODO GLUE Block");
      return new GLUEBlock(tape);
    default: return nullptr;
  }
}

}  // namespace

int ZX_Tape::LoadTZX(const QEN_String& name) {
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return 1;
  int result = 1;
  uint8_t head[10];
  if (file->ReadBytes(head, 10) == 10) {
    for (;;) {
      uint8_t id;
      if (file->ReadBytes(&id, 1) != 1) {
        result = 0;
        break;
      }
      ZX_TapeBlock* block = NewTzxBlock(this, id);
      if (!block) {
        Log("Error - Block unknown: %X\n", unsigned(id));
        break;
      }
      if (block->Load(file)) {
        delete block;
        break;
      }
      AppendBlock(block);
    }
  }
  FileSystemClose(file);
  return result;
}

void ZX_Tape::Play() {
  playing_ = 1;
  if (halted_) {
    halted_ = 0;
    if (live_source_) live_source_->Start();
  }
  uint32_t now = machine_->GetCPU()->GetTime();
  last_time_ = now;
  machine_->SetTimer(&timer_, now + 1);
}

void ZX_Tape::Stop() {
  playing_ = 0;
  if (!halted_) Halt();
  timer_.Unlink();
}

void ZX_Tape::Rewind() {
  if (wav_source_) {
    wav_source_->Rewind();
    return;
  }
  StartChain();
}

void ZX_Tape::Reset() {
  Stop();
  Rewind();
}

void ZX_Tape::SetMotor(uint8_t on) {
  if (on == motor_) return;
  Log("VERBOSE - TAPE::MOTOR %d", int(on));
  motor_ = on;
  if (!playing_) return;
  uint8_t want_halted = on == 0;
  if (want_halted == halted_) return;
  if (want_halted) {
    Halt();
  } else {
    halted_ = 0;
    if (live_source_) live_source_->Start();
  }
}

uint8_t ZX_Tape::GetLevel() const {
  if (wav_source_ || live_source_) return source_level_;
  if (current_block_) return current_block_->GetLevel();
  return 0;
}

void ZX_Tape::Halt() {
  halted_ = 1;
  if (current_block_) current_block_->SetLevel(0);
  source_level_ = 0;
  sample_credit_ = 0.0f;
  if (live_source_) live_source_->Stop();
}

void ZX_Tape::EndOfTape() {
  if (halted_) return;
  halted_ = 1;
  source_level_ = 0;
  sample_credit_ = 0.0f;
  if (live_source_) live_source_->Stop();
}

void ZX_Tape::Update(uint32_t cycles) {
  if (halted_) return;
  if (wav_source_) {
    // A cycle counts as 350 ns of recording; at most one sample per call.
    sample_credit_ += float(wav_source_->GetRate() * cycles * 350u) / 1e9f;
    if (sample_credit_ < 1.0f) return;
    source_level_ = wav_source_->ReadLevel();
    sample_credit_ = 0.0f;
    return;
  }
  if (live_source_) {
    sample_credit_ += float(uint32_t(live_source_->sample_rate_) * cycles * 350u) / 1e9f;
    if (sample_credit_ < 1.0f) return;
    // With nothing captured the line keeps its last level; waiting for bits
    // here would stall the emulation.
    if (live_source_->HasBits()) source_level_ = live_source_->ReadBit();
    sample_credit_ = 0.0f;
    return;
  }
  uint32_t left = cycles;
  uint32_t idle = 0;
  while (current_block_) {
    const uint32_t rest = current_block_->Advance(left);
    played_cycles_ += left - rest;
    if (!rest) return;
    // Silent blocks and empty pulse pairs take no time, so a file could hold
    // the machine in this call with them: after a few the call ends, and the
    // cycles it had left are dropped.
    if (rest == left && ++idle > kIdleStepsPerUpdate) return;
    left = rest;
    ++steps_;
    if (!current_block_->Step()) {
      current_block_ = current_block_->Next();
      if (!current_block_) {
        EndOfTape();
        return;
      }
      current_block_->Start();
    }
    if (halted_) return;
  }
}

void ZX_Tape::OnTimer(void* owner, uint32_t) {
  auto* tape = static_cast<ZX_Tape*>(owner);
  ZK_Machine* machine = tape->machine_;
  uint32_t now = machine->GetCPU()->GetTime();
  uint32_t elapsed = now - tape->last_time_;
  tape->last_time_ = now;
  uint32_t ratio = machine->GetMasterClock() / machine->cpu_clock_;
  tape->Update(ratio ? elapsed / ratio : elapsed);
  machine->SetTimer(&tape->timer_, machine->GetCPU()->GetTime() + 1);
  if (tape->halted_) return;
  machine->SetTapeLevel(tape->GetLevel());
}
