// The game's side of the Render natives: the installed RenderHost, which
// hands them the game's renderer and its drawing and resource back ends.
#pragma once

// The application object installs it while it lives.
void InstallGameRenderHost();
void UninstallGameRenderHost();

// The same for the Texture, VirtualTexture, Font and TextDoc natives.
void InstallGameTextureFontHost();
void UninstallGameTextureFontHost();
