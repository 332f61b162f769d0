#pragma once

#include <QByteArrayView>

// Whether the bytes decode as UTF-8 without a single error: no stray continuation bytes,
// truncated sequences, overlong forms, surrogates or values beyond U+10FFFF. NUL is valid.
// Allocates nothing, so it may run inside a guarded read of a mapped file.
bool isValidUtf8(QByteArrayView bytes);
