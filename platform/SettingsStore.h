#pragma once

#include <QString>
#include <QVariant>

// The user-defaults store: one settings file per user (organisation "vendrake", application
// "VendrakeTessaly") with flat keys in lower camel case, exactly as the features name them.
// Safe from any thread; every write reaches the file before the call returns.
namespace SettingsStore {

QVariant value(const QString& key, const QVariant& defaultValue = {});
bool contains(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);

// Where the file lives (under $XDG_CONFIG_HOME); tests point that at a temporary folder.
QString filePath();

} // namespace SettingsStore
