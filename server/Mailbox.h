#pragma once

#include <string>

// Mail is not sent anywhere: each message becomes a file in the mailbox folder, readable by
// its owner only, and its link goes to the server's log so a local user can open it.
class Mailbox {
public:
    explicit Mailbox(std::string folder) : m_folder(std::move(folder)) {}

    // kind names the message in its file name ("verify-email", "reset-password").
    bool deliver(const std::string& to, const std::string& kind, const std::string& subject,
                 const std::string& text, const std::string& link) const;

private:
    std::string m_folder;
};
