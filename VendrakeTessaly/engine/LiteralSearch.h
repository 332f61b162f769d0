#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <array>
#include <initializer_list>
#include <optional>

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
    quint64 find(QByteArrayView content) const { return find(content, 0, content.size(), 0); }
    // The same for the literals that start in [from, until) of the content (and may end past
    // it), added to those already found: a long content can be searched piece by piece.
    quint64 find(QByteArrayView content, qsizetype from, qsizetype until, quint64 found) const;
    // Every literal was found.
    bool complete(quint64 found) const { return found == m_all; }

private:
    friend class JoinedLiterals;
    QList<QByteArray> m_literals;
    std::array<quint64, 256> m_startingWith {}; // the literals that begin with each byte value
    uchar m_lowestFirst = 0xFF;
    uchar m_highestFirst = 0;
    quint64 m_all = 0;
};

// Literal sets searched as one: a single pass over some content with the joined set tells, for
// each set it was made of, which of that set's literals occur there.
class JoinedLiterals {
public:
    // The sets are kept by address and must outlive this; together they hold at most
    // LiteralSet::capacity literals.
    explicit JoinedLiterals(std::initializer_list<const LiteralSet*> sets);

    const LiteralSet& set() const { return m_joined; }
    // What a search with set() found, in the bits of one of the sets it was made of; none for
    // any other set.
    std::optional<quint64> foundIn(const LiteralSet& part, quint64 found) const;

private:
    struct Part {
        const LiteralSet* set;
        int firstBit;
    };
    LiteralSet m_joined;
    QList<Part> m_parts;
};
