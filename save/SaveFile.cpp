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
using system::retried;

// How many of our names a save tries before it gives up (kNameTaken): each held by something not
// ours, or by a file of ours that cannot be locked.
constexpr int kNames = 1000;
// How often a save takes one name anew because other saves made, renamed or removed what it named
// meanwhile, before it gives up as if it had waited for the lock in vain.
constexpr int kRetakes = 100;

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
    // Closes now and gives close's result. The descriptor is gone even when that fails: its number
    // may already be another file's, so it is never closed again.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// One of the save's names for a target: "." + target + "." + mark + "-" + the user's number, and
// for the second and later ones "." + their number. Hidden, so that programs that load every file
// of a folder pass it by, and never ending in the target's extension; the names other tools give
// their temporary files, and why ours is none of them: save/README.md.
std::string ourName(const std::string& target, const std::string& mark, int index)
{
    std::string name = '.' + target + '.' + mark + '-' + std::to_string(::geteuid());
    if (index > 0)
        name += '.' + std::to_string(index);
    return name;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder refuses the change of a name: it may not be written, or keeps the names it has (a
// sticky folder and someone else's file, an append-only folder).
bool isRefusedByFolder(int code)
{
    return code == EACCES || code == EPERM;
}

// The file system keeps no locks (NFS without its lock daemon, some FUSE file systems).
bool hasNoLocks(int code)
{
    return code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP;
}

// Writes all of bytes from the descriptor's offset on, continuing partial and interrupted writes.
// A write that moves nothing would be tried for ever: it fails as an I/O error.
std::optional<Failure> writeAll(int fd, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = retried([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0)
            return Failure{Failure::Write, errno};
        if (written == 0)
            return Failure{Failure::Write, EIO};
        bytes = bytes.subspan(size_t(written));
    }
    return {};
}

// Takes the file's exclusive lock, waiting until the deadline for another save to let it go; a
// lock let go during the wait is taken within a pause. Gives 0, or flock's errno: EWOULDBLOCK
// when the wait ran out.
int lockBy(int fd, Clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return 0;
        const int code = errno;
        if (code != EWOULDBLOCK || Clock::now() >= deadline)
            return code;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// The folder of the file being saved, opened once, so that every step works on this one folder
// even if its path is changed meanwhile, and with no more rights than the save needs.
class Folder
{
public:
    explicit Folder(std::string path) : m_path(std::move(path))
    {
        m_descriptor.reset(retried([&] { return system::openSearchOnly(m_path.c_str()); }));
        if (m_descriptor.isOpen())
            return;
        m_error = errno;
        // Refused for a folder that may be searched all the same (macOS 12 answers so, with
        // EACCES or EINVAL): the steps go by the folder's path, as a plain save would. What
        // the path then says is what is reported (ENOENT for a folder that is not there).
        if (m_error == EACCES || m_error == EINVAL) {
            struct stat status;
            if (retried([&] { return ::stat(m_path.c_str(), &status); }) != 0)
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

    // Makes the folder's names durable: by syncing the folder where it may be read and its file
    // system can sync a folder, otherwise by syncing what holds them, through file, a file in it.
    // Gives 0 or the errno of the sync.
    int sync(int file) const
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        const Descriptor readable(retried([&] {
            return m_descriptor.isOpen() ? ::openat(m_descriptor.get(), ".", flags) : ::open(m_path.c_str(), flags);
        }));
        if (readable.isOpen()) {
            if (const int code = system::syncToDisk(readable.get()); code != EINVAL)
                return code;
        }
        return system::syncNamesOf(file);
    }

private:
    std::string m_path; // ends in "/"
    Descriptor m_descriptor;
    int m_error = 0;
};

// The file a save writes: one it has made itself, under the first of our names that it can have.
// A free name is taken. A name that holds a regular file of the user (an earlier save's leftover,
// or another save's file) is locked, waiting for the save that holds it, and once it still names
// that file, removed and made again; so what is renamed onto the target always has the mode a new
// file has. A name that holds anything else, or a file whose lock cannot be had (no locks here, a
// file its owner may not open), is passed by for the next. Only a save that holds a file's lock
// removes its name, and a save holds its own file's lock until that file has its final name, so
// no save renames or removes the file of another; where the file system keeps no locks, no name is
// removed and each save writes one of its own.
class TemporaryFile
{
public:
    TemporaryFile(const Folder& folder, const std::string& target, const std::string& mark,
                  Clock::time_point deadline)
        : m_folder(folder)
    {
        m_error = make(target, mark, deadline);
        if (m_error != 0)
            discard();
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 when the file is made, empty and ours to write; otherwise the errno or refusal.
    int error() const { return m_error; }
    // Whether the error says that no file of ours can take a name in this folder.
    bool folderRefuses() const { return m_folderRefuses; }
    int fd() const { return m_file.get(); }
    // A second descriptor of the file, open (and holding its lock) until the file is discarded.
    int lockFd() const { return m_lock.get(); }
    int close() { return m_file.close(); }

    // Renames the file to target; gives 0 or renameat's errno.
    int renameTo(const std::string& target)
    {
        const std::string to = m_folder.at(target);
        if (retried([&] { return ::renameat(m_folder.fd(), m_name.c_str(), m_folder.fd(), to.c_str()); }) != 0)
            return errno;
        // The name is free now, and may soon be another save's.
        m_named = false;
        return 0;
    }

    // Removes the file unless it was renamed, and lets go of it. By its name: while we hold the
    // lock no other save changes what the name names.
    void discard()
    {
        if (m_named)
            retried([&] { return ::unlinkat(m_folder.fd(), m_name.c_str(), 0); });
        m_named = false;
        m_file.reset();
        m_lock.reset();
    }

private:
    enum class Leftover { Gone, PassBy, Kept, Failed };

    int make(const std::string& target, const std::string& mark, Clock::time_point deadline)
    {
        int index = 0;
        for (int retakes = 0; retakes < kRetakes;) {
            if (index >= kNames)
                return kNameTaken;
            m_name = m_folder.at(ourName(target, mark, index));
            // O_EXCL: the file is one made now, whatever the name held before; it never follows a
            // link or opens a pipe or a device.
            m_file.reset(retried([&] {
                return ::openat(m_folder.fd(), m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                0666);
            }));
            if (m_file.isOpen()) {
                // Until it is locked and still under the name, the name is not ours to remove: a
                // file of ours that stays is the next save's to remove.
                if (retried([&] { return ::flock(m_file.get(), LOCK_EX | LOCK_NB); }) != 0 && !hasNoLocks(errno)) {
                    if (errno != EWOULDBLOCK)
                        return errno;
                    // Another save locked it first, as a leftover: it is that save's to remove.
                    ++retakes;
                    continue;
                }
                // Between the open and the lock another save may have taken it for a leftover
                // and removed it.
                struct stat opened, named;
                if (retried([&] { return ::fstat(m_file.get(), &opened); }) != 0)
                    return errno;
                if (retried([&] { return ::fstatat(m_folder.fd(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0
                    || !isSameFile(opened, named)) {
                    ++retakes;
                    continue;
                }
                m_named = true;
                m_lock.reset(retried([&] { return ::fcntl(m_file.get(), F_DUPFD_CLOEXEC, 0); }));
                return m_lock.isOpen() ? 0 : errno;
            }
            const int code = errno;
            if (code != EEXIST) {
                m_folderRefuses = isRefusedByFolder(code);
                return code;
            }
            int keptCode = 0;
            switch (takeLeftover(deadline, keptCode)) {
            case Leftover::Gone:
                ++retakes;
                break;
            case Leftover::PassBy:
                ++index;
                break;
            case Leftover::Kept:
                // The folder keeps our leftover's name: it would keep a new file's too, which
                // could then never take the target's name.
                m_folderRefuses = true;
                return keptCode;
            case Leftover::Failed:
                return keptCode;
            }
        }
        return EWOULDBLOCK;
    }

    // For a name that holds something: removes it if it is a leftover of ours that no save holds.
    // Gone: the name is free now, to be taken anew; PassBy: it is not ours to take; Kept: ours, but
    // the folder will not let it go; Failed. Kept and Failed give their errno in code.
    Leftover takeLeftover(Clock::time_point deadline, int& code)
    {
        struct stat named;
        if (retried([&] { return ::fstatat(m_folder.fd(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0) {
            code = errno;
            return code == ENOENT ? Leftover::Gone : Leftover::Failed;
        }
        if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            return Leftover::PassBy;
        // Any descriptor holds a lock: for writing, or for reading where its owner may not write
        // it (made under umask 0222). Without following a link, waiting on a pipe or taking a
        // terminal, should the name have changed since.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        Descriptor held(retried([&] { return ::openat(m_folder.fd(), m_name.c_str(), O_WRONLY | flags); }));
        if (!held.isOpen() && errno == EACCES)
            held.reset(retried([&] { return ::openat(m_folder.fd(), m_name.c_str(), O_RDONLY | flags); }));
        if (!held.isOpen())
            return errno == ENOENT ? Leftover::Gone : Leftover::PassBy;
        struct stat opened;
        if (retried([&] { return ::fstat(held.get(), &opened); }) != 0) {
            code = errno;
            return Leftover::Failed;
        }
        if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
            return Leftover::PassBy;
        if (const int locked = lockBy(held.get(), deadline); locked != 0) {
            if (hasNoLocks(locked))
                return Leftover::PassBy;
            code = locked;
            return Leftover::Failed;
        }
        // The save that held it may have renamed or removed it meanwhile: the name is then
        // taken anew.
        if (retried([&] { return ::fstatat(m_folder.fd(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0
            || !isSameFile(named, opened)) {
            return Leftover::Gone;
        }
        // Another name keeps the file, if it has one (a backup made by linking): only ours goes.
        if (retried([&] { return ::unlinkat(m_folder.fd(), m_name.c_str(), 0); }) == 0)
            return Leftover::Gone;
        code = errno;
        return isRefusedByFolder(code) ? Leftover::Kept : Leftover::Failed;
    }

    const Folder& m_folder;
    std::string m_name;   // as the *at calls take it
    bool m_named = false; // the name is ours to remove
    bool m_folderRefuses = false;
    Descriptor m_file;
    Descriptor m_lock;
    int m_error = 0;
};

// Overwrites name in the folder in place, for a folder that takes no new file of ours; refusal is
// the errno with which it refused. The file is never created: the folder would not take it, or
// could only take it under its name, half written until the write ends. Nothing is truncated
// until the file has been checked and its space reserved.
Outcome overwriteInPlace(const Folder& folder, const std::string& name, std::span<const std::byte> bytes,
                         int refusal)
{
    // As for a leftover: no link followed, no waiting on a named pipe, no terminal taken.
    Descriptor file(retried([&] {
        return ::openat(folder.fd(), folder.at(name).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!file.isOpen())
        return failed(Failure::Create, errno == ENOENT ? refusal : errno);
    struct stat status;
    if (retried([&] { return ::fstat(file.get(), &status); }) != 0)
        return failed(Failure::Create, errno);
    if (!S_ISREG(status.st_mode))
        return failed(Failure::Create, kNotARegularFile);
    if (status.st_nlink != 1)
        return failed(Failure::Create, kOtherNameExists);
    // A regular file is written without O_NONBLOCK, which some file systems would honour.
    const int flags = retried([&] { return ::fcntl(file.get(), F_GETFL); });
    if (flags < 0 || retried([&] { return ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK); }) != 0)
        return failed(Failure::Create, errno);

    const auto size = off_t(bytes.size());
    if (const int code = system::reserveSpace(file.get(), size, status.st_size))
        return failed(Failure::Write, code);
    if (auto failure = writeAll(file.get(), bytes))
        return {failure};
    if (retried([&] { return ::ftruncate(file.get(), size); }) != 0)
        return failed(Failure::Write, errno);
    if (const int code = system::syncToDisk(file.get()))
        return failed(Failure::Write, code);
    if (file.close() != 0)
        return failed(Failure::Close, errno);
    return {};
}

} // namespace

Outcome SaveFile(const std::string& path, std::span<const std::byte> bytes, const std::string& mark,
                 std::chrono::milliseconds lockWait)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    const Folder folder(folderPath);
    if (const int code = folder.error())
        return failed(Failure::Create, code);

    TemporaryFile temporary(folder, name, mark, Clock::now() + lockWait);
    if (const int code = temporary.error())
        return temporary.folderRefuses() ? overwriteInPlace(folder, name, bytes, code) : failed(Failure::Create, code);
    if (auto failure = writeAll(temporary.fd(), bytes))
        return {failure};
    if (const int code = system::syncToDisk(temporary.fd()))
        return failed(Failure::Write, code);
    if (temporary.close() != 0)
        return failed(Failure::Close, errno);
    if (const int code = temporary.renameTo(name)) {
        // A folder that takes new files but will not let this one take the target's name (a
        // sticky folder, the target someone else's; an append-only folder).
        if (!isRefusedByFolder(code))
            return failed(Failure::Create, code);
        temporary.discard();
        return overwriteInPlace(folder, name, bytes, code);
    }

    // From here on the folder holds the whole new file, and the old one is gone: the outcome must
    // say so. The new name is durable once the folder is synced; a failure of that goes to the
    // caller beside the success.
    Outcome saved;
    saved.folderSyncError = folder.sync(temporary.lockFd());
    return saved;
}

} // namespace save
