#include "engine/ShannonEntropy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void ByteHistogram::add(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype left = bytes.size();
    total += quint64(left);
    // 32-bit counters keep the tables in the first-level cache; a piece of at most 2^30 bytes
    // puts no more than 2^28 counts on any of them.
    constexpr qsizetype piece = qsizetype(1) << 30;
    while (left > 0) {
        const qsizetype size = std::min(left, piece);
        // Four tables so that runs of one value do not wait on a single counter. Bytes are
        // taken from whole words: stores to a table cannot then force the bytes to be reloaded.
        std::array<std::array<quint32, 256>, 4> partial {};
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            ++partial[0][word & 0xFF];
            ++partial[1][(word >> 8) & 0xFF];
            ++partial[2][(word >> 16) & 0xFF];
            ++partial[3][(word >> 24) & 0xFF];
            ++partial[0][(word >> 32) & 0xFF];
            ++partial[1][(word >> 40) & 0xFF];
            ++partial[2][(word >> 48) & 0xFF];
            ++partial[3][word >> 56];
        }
        for (; i < size; ++i)
            ++partial[0][data[i]];
        for (int value = 0; value < 256; ++value)
            counts[value] += quint64(partial[0][value]) + partial[1][value] + partial[2][value] + partial[3][value];
        data += size;
        left -= size;
    }
}

double ByteHistogram::entropy() const
{
    if (total == 0)
        return 0;
    const double length = double(total);
    double sum = 0;
    for (const quint64 count : counts) {
        if (count == 0)
            continue;
        const double p = double(count) / length;
        sum += -p * std::log2(p);
    }
    return sum;
}

double shannonEntropy(QByteArrayView bytes)
{
    ByteHistogram histogram;
    histogram.add(bytes);
    return histogram.entropy();
}
