// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/SaveFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The refusals of the in-place write, as error numbers shown like any other. The file has another
// name too (a hard link): writing would change a file the user knows by that other name.
constexpr int kOtherNameExists = EMLINK;
// It is not a regular file (a named pipe, a device): the number POSIX has posix_fallocate give for
// such a file, the call that would reserve the space next.
constexpr int kNotARegularFile = ENODEV;

// How many names a save tries for its temporary file before it gives up with EEXIST.
constexpr int kNameAttempts = 100;

SaveFailure failure(SaveFailure::Step step, int code)
{
    return {step, code};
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

// Temporary names are "." + the file's name + "." + six of these: hidden, so that font systems
// pass them by (they load any other file whose content is a font, whatever its name), and never
// ending in a font's extension.
constexpr QByteArrayView kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameSuffixLength = 6;

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name + '.';
}

bool isTemporaryName(QByteArrayView entry, const QByteArray& prefix)
{
    if (entry.size() != prefix.size() + kNameSuffixLength || !entry.startsWith(prefix))
        return false;
    for (const char c : entry.sliced(prefix.size())) {
        if (!kNameLetters.contains(c))
            return false;
    }
    return true;
}

QByteArray randomTemporaryName(const QByteArray& prefix)
{
    QByteArray name = prefix;
    for (int i = 0; i < kNameSuffixLength; ++i)
        name += kNameLetters[QRandomGenerator::global()->bounded(int(kNameLetters.size()))];
    return name;
}

// Makes what was written durable. On macOS fsync only hands the data to the drive, which may keep
// it in its cache and write it later, out of order; F_FULLFSYNC asks the drive to write it out.
// File systems that cannot do that (network, FAT) refuse it, and get the plain fsync.
int syncToDisk(int fd)
{
#ifdef F_FULLFSYNC
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
        return errno;
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Writes all of bytes from the descriptor's offset on, continuing partial writes. A write that
// moves nothing would loop for ever; it fails like an error, with errno as it stands.
std::optional<SaveFailure> writeAll(int fd, QByteArrayView bytes)
{
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failure(SaveFailure::Write, errno);
        next += written;
        left -= written;
    }
    return {};
}

// Reserves the blocks for the first size bytes of the file without changing its size or content,
// so that a full disk fails here and not halfway through overwriting. Gives 0 also where the file
// system cannot reserve space: the write then goes on unprotected, as any write would.
int reserveSpace(int fd, off_t size, off_t currentSize)
{
    if (size <= currentSize)
        return 0;
#if defined(__linux__)
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
#elif defined(__APPLE__)
    // Allocates beyond the blocks the file has, all or nothing. APFS refuses some requests with
    // EINVAL, which is taken as "cannot". APFS copies on write, so overwriting the old bytes needs
    // free blocks of its own: the reservation covers the growth only.
    fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, size - currentSize, 0};
    return ::fcntl(fd, F_PREALLOCATE, &store) == 0 || errno == ENOTSUP || errno == EINVAL ? 0 : errno;
#else
    (void)fd;
    return 0;
#endif
}

// Overwrites name in the folder in place, for a folder that may not be written. Nothing is
// truncated until the file has been checked and its space reserved.
std::optional<SaveFailure> overwriteInPlace(int folder, const QByteArray& name, QByteArrayView bytes)
{
    // O_NOFOLLOW: a link is refused (ELOOP), never written through. O_NONBLOCK: opening a named
    // pipe does not wait for a reader. O_CREAT creates nothing in such a folder, but it makes an
    // absent file fail with EACCES, as a new file there does.
    Descriptor file(::openat(folder, name.constData(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return failure(SaveFailure::Create, errno);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return failure(SaveFailure::Create, errno);
    if (!S_ISREG(status.st_mode))
        return failure(SaveFailure::Create, kNotARegularFile);
    if (status.st_nlink != 1)
        return failure(SaveFailure::Create, kOtherNameExists);
    // A regular file's writes do not need O_NONBLOCK, and some file systems would honour it.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failure(SaveFailure::Create, errno);

    if (const int code = reserveSpace(file.get(), off_t(bytes.size()), status.st_size))
        return failure(SaveFailure::Write, code);
    if (auto failed = writeAll(file.get(), bytes))
        return failed;
    if (::ftruncate(file.get(), off_t(bytes.size())) != 0)
        return failure(SaveFailure::Write, errno);
    if (const int code = syncToDisk(file.get()))
        return failure(SaveFailure::Write, code);
    if (file.close() != 0)
        return failure(SaveFailure::Close, errno);
    return {};
}

// Our temporary file, from its exclusive creation until it has been renamed or removed.
//
// While it exists its writer holds an flock on it. A writer that dies loses its lock with its
// process, and that is how a later save tells a file that is still being written from one left
// behind: it removes only those whose lock it can take (removeLeftovers). The lock is held
// through a second descriptor, so that the file can be closed, and the close checked, before
// the rename, while it stays locked until it has its final name.
class TemporaryFile
{
public:
    TemporaryFile(int folder, const QByteArray& target) : m_folder(folder)
    {
        const QByteArray prefix = temporaryPrefix(target);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            m_name = randomTemporaryName(prefix);
            const int fd = ::openat(m_folder, m_name.constData(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                m_error = errno;
                m_name.clear();
                if (m_error == EEXIST)
                    continue;
                return;
            }
            m_file.reset(fd);
            if (!lockedWhileStillOurs()) {
                // Another save took the new file for a leftover in the moment before it was
                // locked, and removes it; this one takes another name.
                m_file.reset();
                m_name.clear();
                m_error = EEXIST;
                continue;
            }
            m_lock.reset(::dup(m_file.get()));
            m_error = m_lock.isOpen() ? 0 : errno;
            if (m_error != 0)
                discard();
            return;
        }
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 when the file was created, otherwise the errno of the creation.
    int error() const { return m_error; }
    int fd() const { return m_file.get(); }
    int close() { return m_file.close(); }

    // Renames the file to target; gives 0 or renameat's errno.
    int renameTo(const QByteArray& target)
    {
        if (::renameat(m_folder, m_name.constData(), m_folder, target.constData()) != 0)
            return errno;
        m_name.clear();
        return 0;
    }

    // Removes the file unless it was renamed. By its name: nobody else removes a locked file.
    void discard()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0);
        m_name.clear();
        m_file.reset();
        m_lock.reset();
    }

private:
    bool lockedWhileStillOurs()
    {
        if (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks: nobody can take the file for a leftover either.
            return errno != EWOULDBLOCK;
        }
        struct stat status;
        return ::fstat(m_file.get(), &status) == 0 && status.st_nlink > 0;
    }

    int m_folder;
    QByteArray m_name;
    Descriptor m_file;
    Descriptor m_lock;
    int m_error = 0;
};

// Removes the temporary files of target that earlier saves left when they were killed: those whose
// lock nobody holds. A name is removed only while its lock is held and only when it still names
// the locked file, so a file that a live save is writing is never taken. Failures change nothing.
void removeLeftovers(int folder, const QByteArray& target)
{
    const int listing = ::dup(folder);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const QByteArray prefix = temporaryPrefix(target);
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name, prefix))
            continue;
        const Descriptor leftover(
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened, named;
        if (leftover.isOpen() && ::fstat(leftover.get(), &opened) == 0 && S_ISREG(opened.st_mode)
            && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

// The folder may not be written: creating or replacing a name there is refused.
bool isFolderNotWritable(int code)
{
    return code == EACCES || code == EPERM;
}

std::optional<SaveFailure> save(const QByteArray& path, QByteArrayView bytes)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folderPath = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);

    // Every step works on this one folder, even if its path is changed meanwhile.
    const Descriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return failure(SaveFailure::Create, errno);

    removeLeftovers(folder.get(), name);

    TemporaryFile temporary(folder.get(), name);
    if (const int code = temporary.error())
        return isFolderNotWritable(code) ? overwriteInPlace(folder.get(), name, bytes)
                                         : failure(SaveFailure::Create, code);
    if (auto failed = writeAll(temporary.fd(), bytes))
        return failed;
    if (const int code = syncToDisk(temporary.fd()))
        return failure(SaveFailure::Write, code);
    if (temporary.close() != 0)
        return failure(SaveFailure::Close, errno);
    if (const int code = temporary.renameTo(name)) {
        // A folder that lets us add files but not replace this one (a sticky folder, the file
        // someone else's): the file can still be written where it is.
        if (!isFolderNotWritable(code))
            return failure(SaveFailure::Create, code);
        temporary.discard();
        return overwriteInPlace(folder.get(), name, bytes);
    }
    // The new name is only durable once the folder is; a file system that cannot sync a folder
    // says EINVAL.
    if (const int code = syncToDisk(folder.get()); code != 0 && code != EINVAL)
        return failure(SaveFailure::Write, code);
    return {};
}

} // namespace

std::optional<SaveFailure> SaveFile(const QByteArray& path, QByteArrayView bytes)
{
    const int errorBefore = errno;
    auto failed = save(path, bytes);
    if (!failed)
        errno = errorBefore;
    return failed;
}

} // namespace platform
