// GPIO, SPI, I2C and PWM natives over the game's hardware I/O back end. Only
// the three pin natives look at the init count; the rest call straight through.
#include <algorithm>
#include <cstdint>

#include "api/core/buffer_args.h"
#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "api/services/hardware_io_host.h"
#include "platform/hardware_io.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::BufferBytes;
using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnInt;
using native_args::ReturnUInt;
using native_args::Value;

plat::PlatformHardwareIO* g_hardware_io = nullptr;

plat::PlatformHardwareIO* Io() { return g_hardware_io; }

// A range past the buffer's end transfers only what lies inside.
BufferBytes BytesArg(QEN_Array* a, int32_t buffer_index, int32_t length, QEN_ScriptContext* c) {
  Buffer* buffer = native_args::BufferArg(a, buffer_index, c);
  return buffer ? native_args::BytesWithin(*buffer, Int(a, buffer_index + 1), length) : BufferBytes{};
}

QEN_ScriptValue* GPIO_Init(QEN_Array*, QEN_ScriptContext* c) { return ReturnBool(c, Io() && Io()->Init()); }

QEN_ScriptValue* GPIO_Exit(QEN_Array*, QEN_ScriptContext*) {
  if (Io()) Io()->Exit();
  return nullptr;
}

QEN_ScriptValue* GPIO_SetPinMode(QEN_Array* a, QEN_ScriptContext*) {
  if (Io() && Io()->GetInitCount() != 0) Io()->SetPinMode(Int(a, 0), Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* GPIO_Write(QEN_Array* a, QEN_ScriptContext*) {
  if (Io() && Io()->GetInitCount() != 0) Io()->WritePin(Int(a, 0), Int(a, 1));
  return nullptr;
}

// Before any initialisation there is no level to read: 0.
QEN_ScriptValue* GPIO_Read(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, Io() && Io()->GetInitCount() != 0 ? Io()->ReadPin(Int(a, 0)) : 0);
}

QEN_ScriptValue* GPIO_SPI_Init(QEN_Array* a, QEN_ScriptContext* c) {
  // An absent mode reads as 0.
  return ReturnBool(c, Io() && Io()->SPIInit(Int(a, 0), Int(a, 1), Int(a, 2)));
}

QEN_ScriptValue* GPIO_SPI_ReadWrite(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, Io() && b.data ? Io()->SPIReadWrite(Int(a, 0), b.data, b.length) : 0);
}

// Buffer B is handed over first.
QEN_ScriptValue* GPIO_SPI_ReadWrite2(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t length = Int(a, 5);
  const BufferBytes first = BytesArg(a, 1, length, c);
  const BufferBytes second = BytesArg(a, 3, length, c);
  if (!Io() || !first.data || !second.data) return ReturnInt(c, 0);
  return ReturnInt(c, Io()->SPIReadWrite2(Int(a, 0), second.data, first.data, std::min(first.length, second.length)));
}

QEN_ScriptValue* GPIO_SPI_Read(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, Io() && b.data ? Io()->SPIRead(Int(a, 0), b.data, b.length) : 0);
}

QEN_ScriptValue* GPIO_SPI_Write(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, int32_t(Io() && b.data ? Io()->SPIWrite(Int(a, 0), b.data, b.length) : 0));
}

QEN_ScriptValue* GPIO_SPI_Exit(QEN_Array* a, QEN_ScriptContext*) {
  if (Io()) Io()->SPIExit(Int(a, 0));
  return nullptr;
}

QEN_ScriptValue* GPIO_I2C_Init(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnBool(c, Io() && Io()->I2CInit(Int(a, 0), Int(a, 1)));
}

QEN_ScriptValue* GPIO_I2C_Read(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, Io() && b.data ? Io()->I2CRead(Int(a, 0), b.data, b.length) : 0);
}

QEN_ScriptValue* GPIO_I2C_Write(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, Io() && b.data ? Io()->I2CWrite(Int(a, 0), b.data, b.length) : 0);
}

QEN_ScriptValue* GPIO_I2C_ReadReg(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetUByte(Io() ? Io()->I2CReadReg(Int(a, 0), Int(a, 1)) : 0xFF);
  return v;
}

QEN_ScriptValue* GPIO_I2C_WriteReg(QEN_Array* a, QEN_ScriptContext*) {
  if (Io()) Io()->I2CWriteReg(Int(a, 0), Int(a, 1), uint8_t(Int(a, 2)));
  return nullptr;
}

QEN_ScriptValue* GPIO_I2C_Exit(QEN_Array* a, QEN_ScriptContext*) {
  if (Io()) Io()->I2CExit(Int(a, 0));
  return nullptr;
}

QEN_ScriptValue* GPIO_PWM_Init(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnBool(c, Io() && Io()->PWMInit(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4)));
}

QEN_ScriptValue* GPIO_PWM_Write(QEN_Array* a, QEN_ScriptContext* c) {
  const BufferBytes b = BytesArg(a, 1, Int(a, 3), c);
  return ReturnInt(c, int32_t(Io() && b.data ? Io()->PWMWrite(Int(a, 0), b.data, b.length) : 0));
}

QEN_ScriptValue* GPIO_PWM_Exit(QEN_Array* a, QEN_ScriptContext*) {
  if (Io()) Io()->PWMExit(Int(a, 0));
  return nullptr;
}

const native_args::NativeRow kGpioNatives[] = {
    {"GPIO_Init", GPIO_Init, 0, 0, TYPE_BOOL},
    {"GPIO_Exit", GPIO_Exit, 0, 0, TYPE_VOID},
    {"GPIO_SetPinMode", GPIO_SetPinMode, 2, 2, TYPE_VOID},
    {"GPIO_Write", GPIO_Write, 2, 2, TYPE_VOID},
    {"GPIO_Read", GPIO_Read, 1, 1, TYPE_INT},
    {"GPIO_SPI_Init", GPIO_SPI_Init, 2, 3, TYPE_BOOL},
    {"GPIO_SPI_ReadWrite", GPIO_SPI_ReadWrite, 4, 4, TYPE_INT},
    {"GPIO_SPI_ReadWrite2", GPIO_SPI_ReadWrite2, 6, 6, TYPE_INT},
    {"GPIO_SPI_Read", GPIO_SPI_Read, 4, 4, TYPE_INT},
    {"GPIO_SPI_Write", GPIO_SPI_Write, 4, 4, TYPE_UINT},
    {"GPIO_SPI_Exit", GPIO_SPI_Exit, 1, 1, TYPE_VOID},
    {"GPIO_I2C_Init", GPIO_I2C_Init, 2, 2, TYPE_BOOL},
    {"GPIO_I2C_Read", GPIO_I2C_Read, 4, 4, TYPE_INT},
    {"GPIO_I2C_Write", GPIO_I2C_Write, 4, 4, TYPE_INT},
    {"GPIO_I2C_ReadReg", GPIO_I2C_ReadReg, 2, 2, TYPE_UBYTE},
    {"GPIO_I2C_WriteReg", GPIO_I2C_WriteReg, 3, 3, TYPE_VOID},
    {"GPIO_I2C_Exit", GPIO_I2C_Exit, 1, 1, TYPE_VOID},
    {"GPIO_PWM_Init", GPIO_PWM_Init, 5, 5, TYPE_BOOL},
    {"GPIO_PWM_Write", GPIO_PWM_Write, 4, 4, TYPE_UINT},
    {"GPIO_PWM_Exit", GPIO_PWM_Exit, 1, 1, TYPE_VOID},
};

const native_args::ConstantRow kGpioConstants[] = {
    {"GPIO_PINMODE_INPUT", 0},
    {"GPIO_PINMODE_INPUT_PULLUP", int32_t(0x80000000u)},
    {"GPIO_PINMODE_INPUT_PULLDOWN", 0x40000000},
    {"GPIO_PINMODE_OUTPUT", 1},
    {"GPIO_PINMODE_PWM_OUTPUT", 3},
    {"GPIO_PINMODE_CLOCK", 4},
    {"GPIO_SPI_MIN_HZ", 4000},
    {"GPIO_SPI_MAX_HZ", 160000000},
    {"GPIO_SPI_MODE_LOOP", 0},
    {"GPIO_SPI_MODE_CPHA", 0},
    {"GPIO_SPI_MODE_CPOL", 0},
    {"GPIO_SPI_MODE_LSB_FIRST", 0},
    {"GPIO_SPI_MODE_CS_HIGH", 0},
    {"GPIO_SPI_MODE_3WIRE", 0},
    {"GPIO_SPI_MODE_NO_CS", 0},
    {"GPIO_SPI_MODE_READY", 0},
    {"GPIO_SPI_MODE_0", 0},
    {"GPIO_SPI_MODE_1", 0},
    {"GPIO_SPI_MODE_2", 0},
    {"GPIO_SPI_MODE_3", 0},
    {"GPIO_PWM_MODE_SOFT", 1},
    {"GPIO_PWM_MODE_HARD", 0},
    {"GPIO_PWM_MODE_MARKSPACE", 0},
    {"GPIO_PWM_MODE_BALANCED", 2},
    {"GPIO_LOW", 0},
    {"GPIO_HIGH", 1},
};

}  // namespace

void SetGameHardwareIO(plat::PlatformHardwareIO* io) { g_hardware_io = io; }
plat::PlatformHardwareIO* GetGameHardwareIO() { return g_hardware_io; }

void RegisterGPIONatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kGpioNatives);
  native_args::RegisterConstants(library, kGpioConstants);
}
