/*
 * Validates UTF-8 in one forward walk whose position stays on the start of a sequence: runs of
 * ASCII are skipped in blocks, and other sequences are measured by their lead byte and then
 * checked byte by byte.
 */
#include "engine/Utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool isValidUtf8(QByteArrayView bytes)
{
    // Empty content gives position 0, which counts as valid; only -1 is an error.
    return validUtf8Until(bytes, 0, bytes.size()) >= 0;
}

// `from` must be a sequence start, such as the position an earlier call returned. ASCII blocks may
// also pass `until`: with 20 ASCII bytes and `until` 10, the result is 16.
qsizetype validUtf8Until(QByteArrayView bytes, qsizetype from, qsizetype until)
{
    const auto* const begin = reinterpret_cast<const uchar*>(bytes.data());
    const auto* p = begin + from;
    const auto* const end = begin + bytes.size();
    const auto* const stop = begin + until;
    while (p < stop) {
        // Most content that decodes at all is mostly ASCII: skip it in blocks.
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // The mask gathers each byte's top bit, so zero means sixteen ASCII bytes.
            if (_mm_movemask_epi8(block) == 0) {
                p += 16;
                continue;
            }
        }
#endif
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The second byte's range depends on the lead (this is what rules out overlong forms,
        // surrogates and values past U+10FFFF); later bytes are plain continuation bytes.
        qsizetype length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            // Bytes 80 to C1 and F5 to FF can't start a sequence.
            return -1;
        }
        // The length test comes first, so p[1] is never read past the content. ED A0 80 fails here
        // because A0 exceeds 9F.
        if (end - p < length || p[1] < low || p[1] > high)
            return -1;
        for (qsizetype k = 2; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return -1;
        }
        p += length;
    }
    return p - begin;
}
