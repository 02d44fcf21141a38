// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "save/SaveFile.h"

#include "save/SystemCalls.h"

#include <algorithm>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save {

namespace {

using Clock = std::chrono::steady_clock;

// How often a save takes our temporary file's name anew because other saves renamed or removed
// the file it had opened, before it gives up as if it had waited for the lock in vain.
constexpr int kOpenAttempts = 100;

Outcome failed(Failure::Step step, int code)
{
    return {Failure{step, code}};
}

// A descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and gives close's result; the descriptor is gone even when that fails.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// Hidden, so that programs that load every file of a folder pass it by, and never ending in the
// target's extension. The names other tools give their temporary files, and why ours is none of
// them: save/README.md.
std::string temporaryName(const std::string& target)
{
    return '.' + target + ".QuolFontInstall-" + std::to_string(::geteuid());
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder may not be written: creating or replacing a name there is refused.
bool isFolderNotWritable(int code)
{
    return code == EACCES || code == EPERM;
}

// The file system keeps no locks (some network and FUSE file systems).
bool hasNoLocks(int code)
{
    return code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP;
}

// Writes all of bytes from the descriptor's offset on, continuing partial and interrupted
// writes. A write that moves nothing would loop for ever; it fails like an error, with errno as
// it stands.
std::optional<Failure> writeAll(int fd, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Failure{Failure::Write, errno};
        bytes = bytes.subspan(size_t(written));
    }
    return {};
}

// Takes the file's exclusive lock, waiting until the deadline for another save to let it go.
// Gives 0, or flock's errno: EWOULDBLOCK when the wait ran out.
int lockBy(int fd, Clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int code = errno;
        if (code == EINTR)
            continue;
        if (code != EWOULDBLOCK || Clock::now() >= deadline)
            return code;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// A regular file may be written without O_NONBLOCK, and some file systems would honour it.
int makeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

// The folder of the file being saved, opened once, so that every step works on this one folder
// even if its path is changed meanwhile, and with no more rights than the save needs.
class Folder
{
public:
    explicit Folder(std::string path) : m_path(std::move(path))
    {
        m_descriptor.reset(system::openSearchOnly(m_path.c_str()));
        if (m_descriptor.isOpen())
            return;
        m_error = errno;
        // Refused for a folder that may be searched all the same (macOS 12 answers so, with
        // EACCES or EINVAL): the steps go by the folder's path, as a plain save would. What
        // the path then says is what is reported (ENOENT for a folder that is not there).
        if (m_error == EACCES || m_error == EINVAL) {
            struct stat status;
            if (::stat(m_path.c_str(), &status) != 0)
                m_error = errno;
            else
                m_error = S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
        }
    }

    // 0 when the folder can be worked in, otherwise the errno of opening it.
    int error() const { return m_error; }

    // The folder and a name in it, as the *at calls take them.
    int fd() const { return m_descriptor.isOpen() ? m_descriptor.get() : AT_FDCWD; }
    std::string at(const std::string& name) const { return m_descriptor.isOpen() ? name : m_path + name; }

    // Opens the folder for reading, which syncing it needs; -1 where it may not be read.
    int openForReading() const
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        return m_descriptor.isOpen() ? ::openat(m_descriptor.get(), ".", flags) : ::open(m_path.c_str(), flags);
    }

private:
    std::string m_path; // ends in "/"
    Descriptor m_descriptor;
    int m_error = 0;
};

// Our temporary file for one target, from its opening until it has been renamed or removed.
// While it is written its save holds its lock; the lock is held through a second descriptor, so
// that the file can be closed, and the close checked, before the rename, while no other save can
// take the file before it has its final name.
class TemporaryFile
{
public:
    TemporaryFile(const Folder& folder, const std::string& target, Clock::time_point deadline)
        : m_folder(folder), m_name(folder.at(temporaryName(target)))
    {
        m_error = open(deadline);
        if (m_error != 0)
            discard();
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 when the file is ours to write, emptied; otherwise the errno or refusal of the attempt.
    int error() const { return m_error; }
    int fd() const { return m_file.get(); }
    int close() { return m_file.close(); }

    // Renames the file to target; gives 0 or renameat's errno.
    int renameTo(const std::string& target)
    {
        if (::renameat(m_folder.fd(), m_name.c_str(), m_folder.fd(), m_folder.at(target).c_str()) != 0)
            return errno;
        m_named = false;
        return 0;
    }

    // Removes the file unless it was renamed, and lets go of it. By its name: while we hold the
    // lock no other save changes what the name names.
    void discard()
    {
        if (m_named)
            ::unlinkat(m_folder.fd(), m_name.c_str(), 0);
        m_named = false;
        m_file.reset();
        m_lock.reset();
    }

private:
    int open(Clock::time_point deadline)
    {
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            // O_NOFOLLOW: a link is refused (ELOOP), never written through. O_NONBLOCK: a named
            // pipe fails (ENXIO) instead of waiting for a reader. O_WRONLY: a file that its
            // owner may not read (umask 0477) is ours all the same.
            m_file.reset(::openat(m_folder.fd(), m_name.c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
            if (!m_file.isOpen())
                return errno;
            struct stat opened;
            if (::fstat(m_file.get(), &opened) != 0)
                return errno;
            if (!S_ISREG(opened.st_mode))
                return kNotARegularFile;
            if (opened.st_uid != ::geteuid())
                return kNameTaken;
            if (const int code = lockBy(m_file.get(), deadline); code != 0 && !hasNoLocks(code))
                return code;
            // The save that held the lock may have renamed or removed the file meanwhile: the
            // name is then taken anew.
            struct stat named;
            if (::fstatat(m_folder.fd(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
                || !isSameFile(named, opened)) {
                continue;
            }
            if (named.st_nlink != 1) {
                // Another name keeps the file (a backup made by linking, say): only ours goes,
                // and a new file takes it.
                if (::unlinkat(m_folder.fd(), m_name.c_str(), 0) != 0)
                    return kOtherNameExists;
                continue;
            }
            m_named = true;
            if (const int code = makeBlocking(m_file.get()))
                return code;
            if (::ftruncate(m_file.get(), 0) != 0)
                return errno;
            m_lock.reset(::fcntl(m_file.get(), F_DUPFD_CLOEXEC, 0));
            return m_lock.isOpen() ? 0 : errno;
        }
        return EWOULDBLOCK;
    }

    const Folder& m_folder;
    const std::string m_name; // as the *at calls take it
    bool m_named = false;     // the name is ours to remove
    Descriptor m_file;
    Descriptor m_lock;
    int m_error = 0;
};

// Overwrites name in the folder in place, for a folder that may not be written. Nothing is
// truncated until the file has been checked and its space reserved.
Outcome overwriteInPlace(const Folder& folder, const std::string& name, std::span<const std::byte> bytes)
{
    // As for the temporary file; O_CREAT creates nothing in such a folder, but it makes an absent
    // file fail with EACCES, as a new file there does.
    Descriptor file(::openat(folder.fd(), folder.at(name).c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return failed(Failure::Create, errno);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return failed(Failure::Create, errno);
    if (!S_ISREG(status.st_mode))
        return failed(Failure::Create, kNotARegularFile);
    if (status.st_nlink != 1)
        return failed(Failure::Create, kOtherNameExists);
    if (const int code = makeBlocking(file.get()))
        return failed(Failure::Create, code);

    const auto size = off_t(bytes.size());
    if (const int code = system::reserveSpace(file.get(), size, status.st_size))
        return failed(Failure::Write, code);
    if (auto failure = writeAll(file.get(), bytes))
        return {failure};
    if (::ftruncate(file.get(), size) != 0)
        return failed(Failure::Write, errno);
    if (const int code = system::syncToDisk(file.get()))
        return failed(Failure::Write, code);
    if (file.close() != 0)
        return failed(Failure::Close, errno);
    return {};
}

} // namespace

Outcome SaveFile(const std::string& path, std::span<const std::byte> bytes, std::chrono::milliseconds lockWait)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    const Folder folder(folderPath);
    if (const int code = folder.error())
        return failed(Failure::Create, code);

    TemporaryFile temporary(folder, name, Clock::now() + lockWait);
    if (const int code = temporary.error())
        return isFolderNotWritable(code) ? overwriteInPlace(folder, name, bytes) : failed(Failure::Create, code);
    if (auto failure = writeAll(temporary.fd(), bytes))
        return {failure};
    if (const int code = system::syncToDisk(temporary.fd()))
        return failed(Failure::Write, code);
    if (temporary.close() != 0)
        return failed(Failure::Close, errno);
    if (const int code = temporary.renameTo(name)) {
        // A folder that lets us add files but not replace this one (a sticky folder, the file
        // someone else's; an append-only folder): the file can still be written where it is.
        if (!isFolderNotWritable(code))
            return failed(Failure::Create, code);
        temporary.discard();
        return overwriteInPlace(folder, name, bytes);
    }
    temporary.discard();

    // From here on the folder holds the whole new file, and the old one is gone: the outcome must
    // say so. The new name is durable once the folder is synced; a failure of that goes to the
    // caller beside the success. A folder that may not be read cannot be synced.
    Outcome saved;
    const Descriptor readable(folder.openForReading());
    if (readable.isOpen()) {
        if (const int code = system::syncToDisk(readable.get()); code != EINVAL)
            saved.folderSyncError = code;
    }
    return saved;
}

} // namespace save
