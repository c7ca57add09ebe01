// The game's side of the Advertising, Social and Ranking natives: the lists
// of advertising and social objects, where a deleted advertising object waits
// for the next release pass and a deleted social one for the final step.
#pragma once
#include <cstddef>
#include <functional>

#include "foundation/core/qen_string.h"

// The application object installs it while it lives, with the user name the
// ranking services report.
void InstallGamePlatformServices(std::function<QEN_String()> user_name);
void UninstallGamePlatformServices();
// The release pass: advertising objects deleted since the last one go.
void ReleaseDeletedAdvertising();
// The final step: every advertising and social object goes, listed or waiting.
void FreePlatformServiceObjects();
// Listed and waiting objects, for the tests.
size_t CountAdvertising(bool queued);
size_t CountSocial(bool queued);
