// The Spectrum's Z80 hooks.
#include "machines/zx/zx_cpu.h"

#include "machines/zx/zx.h"
#include "machines/zx/zx_interface1.h"
#include "machines/zx/zx_ula.h"

ZX_CPU::ZX_CPU(ZX* machine) : MSX_CPU(machine), zx_(machine) {
  chips::Z80Core& core = GetCore();
  core.contendedRead = &ReadMemoryContended;
  core.readAccess = &chips::Z80Core::ReadContended;
  core.fetchAccess = &chips::Z80Core::ReadContended;
  SetHookEntry(kCallbackAfterExecuteHook, &AfterInstruction, this);
}

uint8_t ZX_CPU::ReadMemoryContended(void* data, uint16_t address) {
  auto* cpu = static_cast<ZX_CPU*>(data);
  chips::Z80Core& core = cpu->GetCore();
  if (const ZX_ULA* ula = cpu->zx_->GetULA()) core.time += ula->ContentionDelay(address);
  return core.ReadMemory(address);
}

void ZX_CPU::AfterInstruction(void* data) {
  auto* cpu = static_cast<ZX_CPU*>(data);
  if (ZX_Interface1* unit = cpu->zx_->GetInterface1()) unit->AfterInstruction(cpu->GetCore().regs.pc);
}
