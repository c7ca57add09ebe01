// The virtual gamepad natives and constants; the input family's registrar
// places them around its own rows.
#pragma once

class NativeLibrary;

namespace pad_natives {

// Input_NewPad, Input_DeletePad, Input_RefreshPad, Input_GetPadInfo, Input_SetPadInfo.
void RegisterPadEntryNatives(NativeLibrary* library);
// The Pad_* natives.
void RegisterPadNatives(NativeLibrary* library);
// PAD_BUTTON_*, PAD_AXIS_* and PAD_MODE_*.
void RegisterPadConstants(NativeLibrary* library);

}  // namespace pad_natives
