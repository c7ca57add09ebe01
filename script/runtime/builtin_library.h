// The built-in native library every compiler object owns ahead of the
// engine's "API": the conversion natives scripts use as casts, range, isnan
// and the number and type constants.
#pragma once

class NativeLibrary;

// Registers the fourteen natives, then the constants. False when a
// registration could not be stored.
bool FillBuiltinLibrary(NativeLibrary* library);
