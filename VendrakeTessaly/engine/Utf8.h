#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Whether the bytes decode as UTF-8 without a single error: no stray continuation bytes,
// truncated sequences, overlong forms, surrogates or values beyond U+10FFFF. NUL is valid.
// Allocates nothing, so it may run inside a guarded read of a mapped file.
bool isValidUtf8(QByteArrayView bytes);

// The same for the sequences that start in [from, until) of bytes, so that a long content can be
// checked piece by piece: the position where the next sequence starts (a sequence that starts
// before `until` is read to its end, past it if need be), or -1 at the first error.
qsizetype validUtf8Until(QByteArrayView bytes, qsizetype from, qsizetype until);
