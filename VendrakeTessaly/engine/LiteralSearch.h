#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <array>

// Finds which of up to 64 fixed byte strings occur in some content, in one pass over it.
// Built once; find() only reads the set, so any number of threads may share one.
class LiteralSet {
public:
    // find() answers with one bit per literal in a 64-bit word. A table of literals fixed at
    // compile time checks its length against this with a static_assert beside it.
    static constexpr qsizetype capacity = 64;

    LiteralSet() = default;
    // Empty literals never occur. More literals than capacity stop the program, in every
    // build: a set that kept only some of them would report content clean that holds the rest.
    explicit LiteralSet(const QList<QByteArray>& literals);

    qsizetype size() const { return m_literals.size(); }
    const QByteArray& literal(qsizetype index) const { return m_literals.at(index); }

    // Bit i is set when literal(i) occurs in the content. Allocates nothing, so it may run
    // inside a guarded read of a mapped file; stops early once every literal was found.
    quint64 find(QByteArrayView content) const;

private:
    QList<QByteArray> m_literals;
    std::array<quint64, 256> m_startingWith {}; // the literals that begin with each byte value
    uchar m_lowestFirst = 0xFF;
    uchar m_highestFirst = 0;
    quint64 m_all = 0;
};
