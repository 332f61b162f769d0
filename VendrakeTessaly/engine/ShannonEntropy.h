#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

// How often each byte value occurs in some content; counted in pieces if need be.
struct ByteHistogram {
    std::array<quint64, 256> counts {};
    quint64 total = 0;

    // Allocates nothing, so it may run inside a guarded read of a mapped file.
    void add(QByteArrayView bytes);

    // Shannon entropy in bits per byte, 0 to 8: for each value that occurs, p = its count / the
    // total, summed as -p × log2(p) in value order. No content gives 0.
    double entropy() const;
};

double shannonEntropy(QByteArrayView bytes);
