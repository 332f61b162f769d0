#include "platform/SettingsStore.h"

#include <QSettings>

namespace {
// QSettings objects are cheap to open: instances share one cached copy of the file.
class Store : public QSettings {
public:
    Store()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vendrake"),
                    QStringLiteral("VendrakeTessaly"))
    {
    }
};
} // namespace

namespace SettingsStore {

QVariant value(const QString& key, const QVariant& defaultValue)
{
    return Store().value(key, defaultValue);
}

bool contains(const QString& key)
{
    return Store().contains(key);
}

void setValue(const QString& key, const QVariant& value)
{
    Store store;
    store.setValue(key, value);
    store.sync();
}

void remove(const QString& key)
{
    Store store;
    store.remove(key);
    store.sync();
}

QString filePath()
{
    return Store().fileName();
}

} // namespace SettingsStore
