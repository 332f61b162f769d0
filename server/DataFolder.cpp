/*
 * Prepares the folder the server keeps its state in and hands out the signing key stored there.
 * The constructor is private, so objects come from prepare(), which makes the path absolute,
 * creates and restricts the folder, tests it with a probe file and then adds the mailbox inside
 * it. signingSecret() tries to create the key file and, when one exists already, checks it and
 * reads it back. Failures come back as an empty optional with the reason in error.
 */
#include "DataFolder.h"

#include "Crypto.h"
#include "ServerLog.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t secretSize = 32;

bool makePrivateFolder(const std::string& path, std::string& error)
{
    std::error_code problem;
    std::filesystem::create_directories(path, problem);
    if (problem) {
        error = "cannot create the data folder " + path + ": " + problem.message();
        return false;
    }
    // The mode is set in a separate step because create_directories leaves a folder that already
    // exists as it is and follows the umask for a new one.
    if (::chmod(path.c_str(), 0700) != 0) {
        error = "cannot restrict the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool proveWritable(const std::string& folder, std::string& error)
{
    const std::string probe = folder + "/.write-test";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Written and synced for real: a full or read-only disk does not show in the permission bits.
    if (fd < 0 || ::write(fd, "ok", 2) != 2 || ::fsync(fd) != 0) {
        error = "the data folder " + folder + " is not writable: " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

std::optional<DataFolder> DataFolder::prepare(const std::string& path, std::string& error)
{
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    DataFolder folder(absolute);
    // The || chain stops at the first failure, so error keeps that reason. The mailbox comes last
    // because it lies inside the folder.
    if (!makePrivateFolder(absolute, error) || !proveWritable(absolute, error)
        || !makePrivateFolder(folder.mailboxPath(), error))
        return std::nullopt;
    return folder;
}

std::optional<std::string> DataFolder::signingSecret(std::string& error) const
{
    const std::string path = signingSecretPath();
    // O_EXCL: two servers starting on one folder at once must not both write a secret.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string secret = crypto::randomBytes(secretSize);
        // A short write counts as failure. A partial key left in place would meet the next start
        // as an existing file of the wrong length, so it is removed below.
        const bool written = ::write(fd, secret.data(), secret.size()) == ssize_t(secret.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            error = "cannot write the signing secret " + path + ": " + std::strerror(errno);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        serverLog("created a new signing secret in " + path);
        return secret;
    }
    if (errno != EEXIST) {
        error = "cannot create the signing secret " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }

    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    // fstat looks at the open descriptor, so the file checked is the one read below, whatever the
    // path names by then.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot read the signing secret " + path;
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    if ((info.st_mode & 077) != 0) {
        serverLog("the signing secret was readable by others; restricting it to its owner");
        ::fchmod(fd, 0600);
    }
    // Room for one byte more than a key, so that a file that is too long shows as well: it reads
    // as 33, not 32.
    std::string secret(secretSize + 1, '\0');
    const ssize_t count = ::read(fd, secret.data(), secret.size());
    ::close(fd);
    if (count != ssize_t(secretSize)) {
        error = "the signing secret " + path + " is damaged; remove it to make a new one (everyone will sign in again)";
        return std::nullopt;
    }
    secret.resize(secretSize);
    return secret;
}
