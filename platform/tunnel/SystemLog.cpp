#include "platform/tunnel/SystemLog.h"

#include <QtGlobal>

#include <mutex>
#include <syslog.h>

void systemLog(const QString& line)
{
    static std::once_flag opened;
    std::call_once(opened, [] {
        int options = LOG_PID;
        if (qEnvironmentVariableIntValue("VENDRAKE_TUNNEL_LOG_STDERR") == 1)
            options |= LOG_PERROR;
        // A null identity tags the lines with the program's own name.
        openlog(nullptr, options, LOG_USER);
    });
    // The line is an argument, never the format: a '%' in it stays text.
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}
