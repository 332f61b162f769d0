#include "ServerLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace {

// Users take links from this log, so nothing a client sends may start a line of its own or
// dress itself up as one: control characters (also the C1 set and the Unicode line and
// paragraph separators) are written as \xNN or \uNNNN, and the backslash as \\.
std::string escaped(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    const auto hex = [&out](unsigned value, int digits) {
        static constexpr char digitsOf[] = "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += digitsOf[(value >> shift) & 0xf];
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0u;
        const auto third = i + 2 < line.size() ? static_cast<unsigned char>(line[i + 2]) : 0u;
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            hex(c, 2);
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += "\\u00";
            hex(next, 2);
            ++i;
        } else if (c == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9)) {
            out += third == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

void serverLog(const std::string& line)
{
    static std::mutex mutex;
    const std::string stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    const std::string text = escaped(line);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %s\n", stamp.c_str(), text.c_str());
    std::fflush(stderr);
}
