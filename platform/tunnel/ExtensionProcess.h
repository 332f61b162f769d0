#pragma once

#include <QByteArray>

// Writes one line (the line feed is added) to the host on standard output and flushes it.
// Callable from any thread: lines never interleave.
void writeHostLine(const QByteArray& line);

// Ends the extension's process at once with the given status, after every line written so far has
// reached the host. Destructors do not run: worker threads may still be busy, and nothing is kept
// between runs.
[[noreturn]] void endExtensionProcess(int status);
