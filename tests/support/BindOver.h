#pragma once

#include <QByteArray>

#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

// For a test in a mount namespace of its own: binds a file holding text over target (a system
// file such as /etc/hosts). The file itself is removed at once; the mount keeps it.
inline bool bindOver(const char* target, const QByteArray& text)
{
    char path[] = "/tmp/vendrake-bind-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), std::size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    const bool bound = written && ::mount(path, target, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    return bound;
}
