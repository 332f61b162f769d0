/*
 * Writes each message as a new .eml file and logs its link once the whole text has been written. A
 * failure is logged with the system's reason and returned as false.
 */
#include "Mailbox.h"

#include "Crypto.h"
#include "ServerLog.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool Mailbox::deliver(const std::string& to, const std::string& kind, const std::string& subject,
                      const std::string& text, const std::string& link) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The UTC time makes names sort by age to the second; the random part separates messages of
    // the same second.
    const std::string name = now.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + "-" + kind + "-"
        + crypto::randomHex(4) + ".eml";
    const std::string path = m_folder + "/" + name;
    // The C locale keeps day and month names English on any system, and the fixed +0000 holds
    // because now is in UTC.
    const std::string date =
        QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")).toStdString();
    // The address was validated on sign-up (no line breaks), so it cannot add header lines.
    const std::string message = "From: Vendrake Tessaly <no-reply@vendrake.invalid>\r\n"
                                "To: "
        + to + "\r\nSubject: " + subject + "\r\nDate: " + date
        + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n\r\n" + link + "\r\n";

    // O_EXCL makes an existing name an error instead of overwriting that message.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, message.data(), message.size()) == ssize_t(message.size());
    // Copied before close(), which may change errno.
    const std::string reason = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        serverLog("mail: cannot write " + path + ": " + reason, LogDelivery::Now);
        return false;
    }
    // At once: the user is waiting for the link.
    serverLog("mail: " + kind + " message for " + to + " in " + path + " link: " + link, LogDelivery::Now);
    return true;
}
