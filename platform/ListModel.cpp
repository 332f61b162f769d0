/*
 * Maps the properties of a row type to role numbers by position, so that this untemplated base can
 * read rows it knows only as untyped pointers from the subclass's rowAt().
 */
#include "platform/ListModel.h"

#include <QMetaProperty>

namespace {
// The first role of a row type's properties; the ones below belong to Qt.
constexpr int firstRole = Qt::UserRole + 1;
} // namespace

GadgetListModel::GadgetListModel(const QMetaObject& rowType, QObject* parent)
    : QAbstractListModel(parent)
    , m_rowType(rowType)
{
    // Property 0 becomes Qt::UserRole + 1, property 2 Qt::UserRole + 3; data() subtracts the same
    // offset to get back.
    for (int i = 0; i < rowType.propertyCount(); ++i)
        m_roleNames.insert(firstRole + i, rowType.property(i).name());
}

int GadgetListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GadgetListModel::data(const QModelIndex& index, int role) const
{
    // Qt's own roles, such as Qt::DisplayRole, would give a negative property index below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_roleNames.contains(role))
        return QVariant();
    return m_rowType.property(role - firstRole).readOnGadget(rowAt(index.row()));
}

QHash<int, QByteArray> GadgetListModel::roleNames() const
{
    return m_roleNames;
}

QList<int> GadgetListModel::differingRoles(const void* before, const void* after) const
{
    QList<int> roles;
    for (int i = 0; i < m_rowType.propertyCount(); ++i) {
        const QMetaProperty property = m_rowType.property(i);
        if (property.readOnGadget(before) != property.readOnGadget(after))
            roles.append(firstRole + i);
    }
    return roles;
}

void GadgetListModel::announceCount(qsizetype before)
{
    // Runs after the change: 3 rows replaced by 3 others emit nothing.
    if (size() != before)
        emit countChanged();
}
