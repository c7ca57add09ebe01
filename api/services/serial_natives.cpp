// Serial natives: a script owns each port from Serial_Open to Serial_Close.
// Ports are engine handles; buffer ranges are kept inside their buffer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/core/buffer_args.h"
#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "platform/serial_port.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::BufferBytes;
using native_args::Int;
using native_args::ReturnUInt;
using native_args::Value;

constexpr uint64_t kSerialPortTypeMask = (1ull << 45) | (1ull << 17);

struct ScriptSerialPort {
  ScriptSerialPort() { handle = HandleRegister(this, kSerialPortTypeMask); }
  ~ScriptSerialPort() {
    if (handle) HandleUnregister(handle);
  }
  ScriptSerialPort(const ScriptSerialPort&) = delete;
  ScriptSerialPort& operator=(const ScriptSerialPort&) = delete;
  plat::SerialPort port;
  EngineHandle handle = 0;
};

ScriptSerialPort* PortArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<ScriptSerialPort>(a, 0, c, kSerialPortTypeMask, "SerialPort");
}

// The buffer of argument 1 and the range the optional offset and size give;
// the whole buffer is used when the size is absent (and, per native, when 0 or
// negative).
enum class SizeRule { kZeroIsWhole, kNegativeIsWhole, kZeroOrNegativeIsWhole };
BufferBytes RangeArg(QEN_Array* a, QEN_ScriptContext* c, SizeRule rule) {
  Buffer* buffer = native_args::BufferArg(a, 1, c);
  if (!buffer) return {};
  const int64_t offset = Int(a, 2);
  int64_t wanted = buffer->GetSize();
  if (a->GetCount() > 3) {
    const int32_t given = Int(a, 3);
    const bool whole = (rule == SizeRule::kZeroIsWhole && given == 0) ||
                       (rule == SizeRule::kNegativeIsWhole && given < 0) ||
                       (rule == SizeRule::kZeroOrNegativeIsWhole && given <= 0);
    if (!whole) wanted = given;
  }
  return native_args::BytesWithin(*buffer, offset, wanted);
}

int32_t WriteLogged(ScriptSerialPort* p, const uint8_t* bytes, int32_t count) {
  const int32_t written = p->port.Write(bytes, count);
  if (written < count) {
    // Only the bytes that exist are shown.
    std::string data;
    for (int32_t i = 0; i < std::min(count, 3); ++i) {
      char part[8];
      std::snprintf(part, sizeof part, i ? "-%x" : "%x", unsigned(bytes[i]));
      data += part;
    }
    Log("error send handle:%x size:%d written:%d data:%s", unsigned(p->handle), int(count), int(written), data.c_str());
  }
  return written;
}

QEN_ScriptValue* Serial_Open(QEN_Array* a, QEN_ScriptContext* c) {
  auto* p = new ScriptSerialPort();
  QEN_ScriptValue* port = Value(a, 0);
  const int32_t baud = Int(a, 1), byte_size = Int(a, 2), stop_bits = Int(a, 3), parity = Int(a, 4);
  const int32_t configure = Int(a, 5);
  bool opened = false;
  if (port && port->GetType() == TYPE_STRING) {
    QEN_String name;
    port->GetString(name);
    opened = p->port.Open(name.CStr(), baud, byte_size, stop_bits, parity, configure);
  } else {
    opened = p->port.OpenNumber(Int(a, 0), baud, byte_size, stop_bits, parity, configure);
  }
  if (!opened || !p->handle) {
    delete p;
    return native_args::ReturnHandle(c, 0);
  }
  return native_args::ReturnHandle(c, p->handle);
}

QEN_ScriptValue* Serial_Close(QEN_Array* a, QEN_ScriptContext* c) {
  delete PortArg(a, c);
  return nullptr;
}

QEN_ScriptValue* Serial_Send(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSerialPort* p = PortArg(a, c);
  if (!p) return ReturnUInt(c, 0);
  const BufferBytes r = RangeArg(a, c, SizeRule::kZeroIsWhole);
  return ReturnUInt(c, r.data ? uint32_t(WriteLogged(p, r.data, r.length)) : 0);
}

QEN_ScriptValue* Serial_Print(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSerialPort* p = PortArg(a, c);
  if (!p) return ReturnUInt(c, 0);
  const QEN_String text = native_args::Text(a, 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.CStr());
  const int32_t length = int32_t(text.GetLength());
  return ReturnUInt(c, length > 0 ? uint32_t(WriteLogged(p, bytes, length)) : 0);
}

QEN_ScriptValue* Serial_Recv(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSerialPort* p = PortArg(a, c);
  if (!p) return ReturnUInt(c, 0);
  const BufferBytes r = RangeArg(a, c, SizeRule::kNegativeIsWhole);
  return ReturnUInt(c, r.data ? uint32_t(p->port.Read(r.data, r.length)) : 0);
}

QEN_ScriptValue* Serial_RecvUntil(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSerialPort* p = PortArg(a, c);
  if (!p) return ReturnUInt(c, 0);
  const BufferBytes r = RangeArg(a, c, SizeRule::kZeroOrNegativeIsWhole);
  const uint8_t delimiter = uint8_t(Int(a, 4));
  return ReturnUInt(c, r.data ? uint32_t(p->port.ReadUntil(r.data, r.length, delimiter)) : 0);
}

QEN_ScriptValue* Serial_IsAvailable(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSerialPort* p = PortArg(a, c);
  return ReturnUInt(c, p ? uint32_t(p->port.Available()) : 0);
}

QEN_ScriptValue* Serial_Flush(QEN_Array* a, QEN_ScriptContext* c) {
  if (ScriptSerialPort* p = PortArg(a, c)) p->port.Flush();
  return nullptr;
}

const native_args::NativeRow kSerialNatives[] = {
    {"Serial_Open", Serial_Open, 6, 6, TYPE_POINTER},
    {"Serial_Close", Serial_Close, 1, 1, TYPE_POINTER},
    {"Serial_Send", Serial_Send, 2, 4, TYPE_UINT},
    {"Serial_Print", Serial_Print, 2, 2, TYPE_UINT},
    {"Serial_Recv", Serial_Recv, 2, 4, TYPE_UINT},
    {"Serial_RecvUntil", Serial_RecvUntil, 2, 5, TYPE_UINT},
    {"Serial_IsAvailable", Serial_IsAvailable, 1, 1, TYPE_BOOL},
    {"Serial_Flush", Serial_Flush, 1, 1, TYPE_VOID},
};

}  // namespace

void RegisterSerialNatives(NativeLibrary* library) { native_args::RegisterRows(library, kSerialNatives); }
