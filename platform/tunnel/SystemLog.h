#pragma once

#include <QString>

// The packet-tunnel extension's log: one line per call to the system log (syslog, user facility,
// notice level, tagged with the program's name). Callable from any thread.
//
// With VENDRAKE_TUNNEL_LOG_STDERR=1 in the environment every line is also copied to standard error,
// so that tests can read the log without a syslog daemon.
void systemLog(const QString& line);
