/*
 * Searches content for many fixed byte strings in one pass, giving each literal one bit of a
 * 64-bit word. The constructor indexes literals by first byte, and find() compares only where some
 * literal can begin. JoinedLiterals concatenates several sets into one, and foundIn() shifts one
 * set's bits back out of the joint answer.
 */
#include "engine/LiteralSearch.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LiteralSet::LiteralSet(const QList<QByteArray>& literals)
    : m_literals(literals)
{
    if (literals.size() > capacity) {
        qFatal("LiteralSet: %lld literals given, but a set holds at most %lld", static_cast<long long>(literals.size()),
               static_cast<long long>(capacity));
    }
    for (qsizetype i = 0; i < m_literals.size(); ++i) {
        const QByteArray& literal = m_literals.at(i);
        if (literal.isEmpty())
            continue;
        const auto first = uchar(literal.front());
        m_startingWith[first] |= quint64(1) << i;
        m_lowestFirst = std::min(m_lowestFirst, first);
        m_highestFirst = std::max(m_highestFirst, first);
        m_all |= quint64(1) << i;
    }
}

quint64 LiteralSet::find(QByteArrayView content, qsizetype from, qsizetype until, quint64 found) const
{
    // Past this check at least one literal is non-empty, so the lowest first byte is not above the
    // highest and the span cannot wrap.
    if (m_all == 0 || found == m_all)
        return found;
    const auto* data = reinterpret_cast<const uchar*>(content.data());
    const qsizetype size = content.size();

    // Checks every literal that may start at position i; true once all are found.
    const auto tryAt = [&](qsizetype i) {
        quint64 candidates = m_startingWith[data[i]] & ~found;
        while (candidates) {
            const int index = std::countr_zero(candidates);
            candidates &= candidates - 1;
            const QByteArray& literal = m_literals.at(index);
            // The length test comes first so that memcmp never reads past the content; a match may
            // still end beyond until.
            if (size - i >= literal.size() && std::memcmp(data + i, literal.constData(), size_t(literal.size())) == 0)
                found |= quint64(1) << index;
        }
        return found == m_all;
    };

    qsizetype i = from;
#if defined(__SSE2__)
    // Text mostly consists of bytes no literal starts with; skip sixteen of them at a time.
    const __m128i lowest = _mm_set1_epi8(char(m_lowestFirst));
    const __m128i span = _mm_set1_epi8(char(m_highestFirst - m_lowestFirst));
    for (; i + 16 <= until; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i offset = _mm_sub_epi8(block, lowest);
        // True where offset <= span, unsigned. With first bytes 'a' to 'f' the span is 5: 'c'
        // gives 2 and passes, 'A' wraps to 224 and fails.
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
        auto mask = unsigned(_mm_movemask_epi8(inRange));
        while (mask) {
            const int bit = std::countr_zero(mask);
            mask &= mask - 1;
            if (tryAt(i + bit))
                return found;
        }
    }
#endif
    for (; i < until; ++i) {
        const uchar byte = data[i];
        if (byte >= m_lowestFirst && byte <= m_highestFirst && tryAt(i))
            return found;
    }
    return found;
}

JoinedLiterals::JoinedLiterals(std::initializer_list<const LiteralSet*> sets)
{
    QList<QByteArray> literals;
    for (const LiteralSet* set : sets) {
        m_parts.append(Part{set, int(literals.size())});
        literals += set->m_literals;
    }
    m_joined = LiteralSet(literals);
}

std::optional<quint64> JoinedLiterals::foundIn(const LiteralSet& part, quint64 found) const
{
    for (const Part& known : m_parts) {
        if (known.set != &part)
            continue;
        const qsizetype size = part.size();
        // An empty set joined after 64 literals has firstBit 64, and shifting a 64-bit word that
        // far is undefined.
        if (size == 0)
            return 0;
        // Three literals at firstBit 4 own bits 4 to 6: shift by 4, then mask with 0b111. A full
        // set needs its own case, as above.
        const quint64 mask = size == 64 ? ~quint64(0) : (quint64(1) << size) - 1;
        return (found >> known.firstBit) & mask;
    }
    return std::nullopt;
}
