#pragma once

#include <QByteArray>

// Writes one line (the line feed is added) to the host on standard output and flushes it.
// Callable from any thread: lines never interleave.
void writeHostLine(const QByteArray& line);

// Waits (on the main thread; at most two seconds) until the work that providers queued on the global
// thread pool, such as a start completing on a worker, is done. A worker stuck longer is left behind.
void waitForQueuedCompletions();

// Ends the extension's process with the given status, once completions still running on worker
// threads have been answered (called on the main thread; at most two seconds) and every line written
// so far has reached the host. Destructors do not run: a stuck worker may still be busy, and nothing
// is kept between runs.
[[noreturn]] void endExtensionProcess(int status);
