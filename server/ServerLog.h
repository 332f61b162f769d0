#pragma once

#include <string>

// The server's log: one timestamped line per event on standard error, safe from any thread,
// with control characters escaped so that every event stays one line. Nothing secret is
// written here except the links of mailed messages, which a local user needs to open them
// (see the README).
void serverLog(const std::string& line);
