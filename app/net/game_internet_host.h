// The game's side of the Internet and FTP natives: Internet objects live in
// the application's object lists, FTP objects in lists of their own here, where
// a deleted one waits for the next release pass.
#pragma once

class GameObjects;

// The application object installs it with its object lists while it lives.
void InstallGameInternetHost(GameObjects& objects);
void UninstallGameInternetHost();
// The release pass: FTP objects deleted since the last one are destroyed.
void ReleaseDeletedFTP();
// The final step: every FTP object goes, listed or waiting, and the HTTP
// service stops.
void FreeInternetObjects();
