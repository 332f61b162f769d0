#pragma once

#include <QDateTime>
#include <QHash>
#include <QUuid>

// A persistent model record with one stored property. The app sets up no store for it, so
// no Item is ever created, saved or fetched; it is kept as part of the data model.
// Its persistent identity serves as its identifier; equality and hashing follow it.
class Item {
public:
    explicit Item(const QDateTime& at)
        : m_id(QUuid::createUuid())
        , timestamp(at)
    {
    }

    QUuid id() const { return m_id; }

    friend bool operator==(const Item& a, const Item& b) { return a.m_id == b.m_id; }
    friend size_t qHash(const Item& item, size_t seed = 0) { return qHash(item.m_id, seed); }

private:
    QUuid m_id;

public:
    // Persisted under the key "timestamp".
    QDateTime timestamp;
};
