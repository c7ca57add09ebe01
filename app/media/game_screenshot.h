// Screenshots: the renderer's back buffer as a picture.
#pragma once
#include "foundation/core/qen_string.h"

class Render;

// Written by the name's extension (.tga, .pcx, .jpg or .png); an empty name
// makes a time-stamped one under "screenshots/". False without a renderer,
// for an unknown extension, or when the file cannot be written.
bool SaveScreenshot(Render* render, const QEN_String& name);
