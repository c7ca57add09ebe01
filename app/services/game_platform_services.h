// The game's side of the Advertising, Social and Ranking natives: the lists
// of advertising and social objects, where a deleted advertising object waits
// for the next release pass and a deleted social one for the final step.
#pragma once
#include <cstddef>

// The application object installs it while it lives.
void InstallGamePlatformServices();
void UninstallGamePlatformServices();
// The release pass: advertising objects deleted since the last one go.
void ReleaseDeletedAdvertising();
// The final step: every advertising and social object goes, listed or waiting.
void FreePlatformServiceObjects();
// Listed and waiting objects, for the tests.
size_t CountAdvertising(bool queued);
size_t CountSocial(bool queued);
