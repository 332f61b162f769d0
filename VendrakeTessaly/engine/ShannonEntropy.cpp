#include "engine/ShannonEntropy.h"

#include <cmath>

void ByteHistogram::add(QByteArrayView bytes)
{
    // Four tables so that runs of one value do not serialise on a single counter.
    std::array<std::array<quint64, 256>, 4> partial {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        ++partial[0][data[i]];
        ++partial[1][data[i + 1]];
        ++partial[2][data[i + 2]];
        ++partial[3][data[i + 3]];
    }
    for (; i < size; ++i)
        ++partial[0][data[i]];
    for (int value = 0; value < 256; ++value)
        counts[value] += partial[0][value] + partial[1][value] + partial[2][value] + partial[3][value];
    total += quint64(size);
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
