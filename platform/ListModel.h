#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>

#include <type_traits>
#include <utility>

// A list of rows as views read it: one role per property of the row type (a Q_GADGET), named
// after the property, so that a delegate reads `model.destination` or declares `required
// property string destination`. Every change is told as the rows it touches: a prepend is one
// inserted row, a changed row one dataChanged with the roles whose values differ, so a view
// keeps the delegates of the rows that stay. Models hold ListModel<Row>; screens see this base.
//
// QtCore only, so that every model that owns a list holds it directly. It belongs to its thread
// (the main thread for every list of the app).
class GadgetListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int count() const { return int(size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The role of the row type's property of that name; -1 for none.
    int roleOf(const QByteArray& name) const { return m_roleNames.key(name, -1); }

signals:
    void countChanged();

protected:
    GadgetListModel(const QMetaObject& rowType, QObject* parent);

    virtual qsizetype size() const = 0;
    virtual const void* rowAt(qsizetype index) const = 0;

    // The roles whose values differ between two rows of the row type.
    QList<int> differingRoles(const void* before, const void* after) const;
    void announceCount(qsizetype before);

private:
    const QMetaObject& m_rowType;
    QHash<int, QByteArray> m_roleNames;
};

template <class Row>
class ListModel : public GadgetListModel {
public:
    explicit ListModel(QObject* parent = nullptr)
        : GadgetListModel(Row::staticMetaObject, parent)
    {
    }

    const QList<Row>& rows() const { return m_rows; }
    const Row& at(qsizetype index) const { return m_rows.at(index); }
    qsizetype size() const override { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // The rows of a new reading, as a whole. An empty list made empty tells nothing.
    void reset(QList<Row> rows)
    {
        if (m_rows.isEmpty() && rows.isEmpty())
            return;
        const qsizetype before = m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        announceCount(before);
    }

    void clear() { reset({}); }

    void insert(qsizetype index, Row row)
    {
        insertRow(index, std::move(row));
        emit countChanged();
    }

    void prepend(Row row) { insert(0, std::move(row)); }
    void append(Row row) { insert(m_rows.size(), std::move(row)); }

    // Tells the roles whose values change, and nothing when none does.
    void replace(qsizetype index, Row row)
    {
        const QList<int> roles = differingRoles(&m_rows.at(index), &row);
        m_rows[index] = std::move(row);
        if (roles.isEmpty())
            return;
        const QModelIndex changed = this->index(int(index));
        emit dataChanged(changed, changed, roles);
    }

    void removeAt(qsizetype index)
    {
        removeRange(index, index + 1);
        emit countChanged();
    }

    // Keeps the first `limit` rows.
    void cut(qsizetype limit)
    {
        if (m_rows.size() <= limit)
            return;
        removeRange(limit, m_rows.size());
        emit countChanged();
    }

    // Brings the list to `rows`, matching rows by keyOf(row): a row whose key is listed again
    // stays (moved to its new place, with its changed roles told), the others go, and rows of a
    // new key come in. Rows that share a key are matched in order.
    template <class KeyOf>
    void update(const QList<Row>& rows, KeyOf keyOf)
    {
        using Key = std::decay_t<std::invoke_result_t<KeyOf&, const Row&>>;
        const qsizetype before = m_rows.size();

        // Rows whose key is not listed again go first, so that the others only need moving.
        QHash<Key, qsizetype> wanted;
        for (const Row& row : rows)
            ++wanted[keyOf(row)];
        const auto take = [&](const Row& row) {
            const auto found = wanted.find(keyOf(row));
            if (found == wanted.end() || found.value() == 0)
                return false;
            --found.value();
            return true;
        };
        for (qsizetype first = 0; first < m_rows.size(); ++first) {
            qsizetype end = first;
            while (end < m_rows.size() && !take(m_rows.at(end)))
                ++end;
            if (end > first)
                removeRange(first, end);
        }

        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Key key = keyOf(rows.at(i));
            qsizetype from = i;
            while (from < m_rows.size() && !(keyOf(m_rows.at(from)) == key))
                ++from;
            if (from == m_rows.size()) {
                insertRow(i, rows.at(i));
                continue;
            }
            if (from != i) {
                beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(i));
                m_rows.move(from, i);
                endMoveRows();
            }
            replace(i, rows.at(i));
        }
        announceCount(before);
    }

protected:
    const void* rowAt(qsizetype index) const override { return &m_rows.at(index); }

private:
    void insertRow(qsizetype index, Row row)
    {
        beginInsertRows(QModelIndex(), int(index), int(index));
        m_rows.insert(index, std::move(row));
        endInsertRows();
    }

    void removeRange(qsizetype first, qsizetype end)
    {
        beginRemoveRows(QModelIndex(), int(first), int(end - 1));
        m_rows.remove(first, end - first);
        endRemoveRows();
    }

    QList<Row> m_rows;
};
