#pragma once

#include <optional>
#include <string>

// The server's data folder: the account database, the signing secret and the mailbox.
// Everything in it is readable by its owner only.
class DataFolder {
public:
    // Creates the folder (and its mailbox) when missing and proves that it is writable.
    // On failure, error says why in a sentence fit for the command line.
    static std::optional<DataFolder> prepare(const std::string& path, std::string& error);

    std::string path() const { return m_path; }
    std::string databasePath() const { return m_path + "/accounts.sqlite3"; }
    std::string mailboxPath() const { return m_path + "/mailbox"; }
    std::string signingSecretPath() const { return m_path + "/signing-secret"; }

    // The secret identity tokens are signed with: made on first start, then read back, so
    // tokens stay valid across restarts. Nothing (and error set) when it cannot be had.
    std::optional<std::string> signingSecret(std::string& error) const;

private:
    explicit DataFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};
