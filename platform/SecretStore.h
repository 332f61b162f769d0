#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The user's secrets store (the desktop keyring). An item is identified by one name, which is
// both its service and its account attribute, so that a look-up on either finds it. Every call
// is synchronous, may be made from any thread, and fails in milliseconds when no keyring is
// reachable: a secret is never kept in a file as a fallback.
class SecretStore {
public:
    enum class Status { ok, notFound, failed };

    struct Read {
        Status status = Status::failed;
        QByteArray data; // the item's content, only with Status::ok
    };

    virtual ~SecretStore() = default;

    virtual Read read(const QString& name) = 0;
    // Adds the item, or replaces the content of the existing one; false leaves it as it was.
    virtual bool write(const QString& name, const QString& label, const QByteArray& data) = 0;
    // Status::notFound when there was no such item.
    virtual Status remove(const QString& name) = 0;

    // The desktop's Secret Service.
    static std::unique_ptr<SecretStore> createDesktopStore();
};
