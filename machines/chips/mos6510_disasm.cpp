// One-line listings of 6510 instructions from the core's mnemonic and mode
// tables: mnemonic, one blank, operand; no '$', no address, no bytes.
#include <cstdio>

#include "foundation/containers/buffer.h"
#include "foundation/core/qen_string.h"
#include "machines/chips/mos6510_core.h"

namespace {

// Operand printf format per mode, and whether it takes the word or the byte.
struct OperandFormat {
  const char* format;
  bool word;
};

constexpr OperandFormat kOperandFormats[14] = {
    {" ", false},       // implied
    {" ", false},       // accumulator
    {"#%02X", false},   // immediate
    {"%02X", false},    // zero page
    {"%02X,X", false},  // zero page,X
    {"%02X,Y", false},  // zero page,Y
    {"%04X", true},     // absolute
    {"%04X,X", true},   // absolute,X
    {"%04X,Y", true},   // absolute,Y
    {"(%04X,X)", false},
    {"(%04X),Y", false},
    {"%04X", true},  // relative: the target, worked out below
    {"%04X", true},  // jump
    {"(%04X)", true},
};

constexpr uint32_t kLengths[14] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2, 3, 3};

}  // namespace

uint32_t Mos6510Core::InstructionLength(uint32_t mode) { return mode < 14 ? kLengths[mode] : 1; }

void Mos6510Core::FormatInstruction(QEN_String& text, uint16_t address, uint8_t opcode,
                                    uint8_t operandByte, uint16_t operandWord) const {
  uint32_t mode = modeTable[opcode];
  const OperandFormat& f = kOperandFormats[mode < 14 ? mode : 0];
  unsigned value = f.word ? operandWord : operandByte;
  if (mode == kRelative)
    value = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(operandByte));
  char operand[16];
  std::snprintf(operand, sizeof operand, f.format, value);
  text.Format("%s %s", mnemonicTable[opcode], operand);
}

int32_t Mos6510Core::Disassemble(int32_t address, QEN_String& text, uint32_t, const Buffer* memory) {
  uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    if (memory)
      bytes[i] = memory->GetData()[address + i];
    else
      bytes[i] = Read(static_cast<uint16_t>(address + i));
  }
  FormatInstruction(text, static_cast<uint16_t>(address), bytes[0], bytes[1],
                    static_cast<uint16_t>(bytes[1] | (bytes[2] << 8)));
  return 1;
}
