// glib's headers use "signals" as an identifier, so they come before anything of Qt's.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// The attributes the items are found by. The schema name keeps other programs' items with the
// same attributes out of our look-ups.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "vendrake.VendrakeTessaly.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// The synchronous calls run a private main context each; one at a time, across every store of
// the process, keeps them from competing for libsecret's one service connection.
QMutex g_serviceConnection;

class LibsecretStore final : public SecretStore {
public:
    Read read(const QString& name) override
    {
        QMutexLocker lock(&g_serviceConnection);
        const QByteArray id = name.toUtf8();
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(
            schema(), nullptr, &error, "service", id.constData(), "account", id.constData(), nullptr);
        if (error) {
            g_error_free(error);
            if (value)
                secret_value_unref(value);
            return {Status::failed, {}};
        }
        if (!value)
            return {Status::notFound, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        Read result{Status::ok, QByteArray(bytes, qsizetype(length))};
        secret_value_unref(value);
        return result;
    }

    bool write(const QString& name, const QString& label, const QByteArray& data) override
    {
        QMutexLocker lock(&g_serviceConnection);
        const QByteArray id = name.toUtf8();
        const QByteArray labelText = label.toUtf8();
        SecretValue* value = secret_value_new(data.constData(), gssize(data.size()), "text/plain");
        GError* error = nullptr;
        const gboolean stored = secret_password_store_binary_sync(
            schema(), SECRET_COLLECTION_DEFAULT, labelText.constData(), value, nullptr, &error,
            "service", id.constData(), "account", id.constData(), nullptr);
        secret_value_unref(value);
        if (error)
            g_error_free(error);
        return stored;
    }

    Status remove(const QString& name) override
    {
        QMutexLocker lock(&g_serviceConnection);
        const QByteArray id = name.toUtf8();
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(
            schema(), nullptr, &error, "service", id.constData(), "account", id.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return Status::failed;
        }
        return removed ? Status::ok : Status::notFound;
    }
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::createDesktopStore()
{
    return std::make_unique<LibsecretStore>();
}
