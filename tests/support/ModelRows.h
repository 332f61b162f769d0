#pragma once

#include <QAbstractItemModel>
#include <QVariantList>
#include <QVariantMap>

// The rows of a list model as a screen's delegates read them: one map a row, from role name to
// value.
inline QVariantList rowsOf(const QAbstractItemModel* model)
{
    QVariantList rows;
    const QHash<int, QByteArray> roles = model->roleNames();
    for (int row = 0; row < model->rowCount(); ++row) {
        QVariantMap values;
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            values.insert(QString::fromLatin1(role.value()), model->data(model->index(row, 0), role.key()));
        rows.append(values);
    }
    return rows;
}
