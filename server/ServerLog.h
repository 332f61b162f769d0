#pragma once

#include <string>

// The server's log: one timestamped line per event on standard error, safe from any thread,
// with control characters escaped so that every event stays one line. Nothing secret is
// written here except the links of mailed messages, which a local user needs to open them
// (see the README).
//
// Lines are collected and written together, by a thread of the log's own, a quarter of a second
// after the first of them at the latest, so that a burst of requests costs no write per line.
// A line somebody waits for (where the server listens, a mailed link) is written at once, with
// every line before it. flushServerLog() writes what is collected; the server calls it before it
// exits, so a clean stop loses nothing.
enum class LogDelivery { Soon, Now };

void serverLog(const std::string& line, LogDelivery delivery = LogDelivery::Soon);
void flushServerLog();
