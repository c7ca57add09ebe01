// What the web and FTP transfers share: libcurl's one-time start, the settings
// and the options every transfer gets (verification, time-outs, trust store).
#pragma once

typedef void CURL;

namespace plat {

// Starts libcurl once per process; false when it cannot start.
bool WebGlobalInit();
// Certificate checks on, no signals (transfers run on worker threads), the
// time-outs and trust file of the current settings.
void WebApplyCommonOptions(CURL* easy);

}  // namespace plat
