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

// Temporary names are "." + the file's name + ".QuolFontInstall-" + eight of these letters:
// hidden, so that font systems pass them by (they load any other file whose content is a font,
// whatever its name), and never ending in a font's extension. The mark is what a later save first
// asks of a leftover, and it is one that the tools sharing a font folder do not make: rsync's
// in-progress files are "." + name + "." + six letters (so were ours once: those stay now), Qt's
// QSaveFile and QTemporaryFile write name + "." + six, GLib's file replace (GNOME's editors and
// file manager) ".goutputstream-" + six, the Nextcloud and ownCloud clients "." + name + ".~" +
// eight hex digits, Syncthing ".syncthing." + name + ".tmp", vim "." + name + ".swp" and Emacs
// "#" + name + "#" and ".#" + name, and users keep backups as "." + name + ".backup" or ".orig".
// rsync's and Qt's names end in a full stop and six letters, whatever they copy, so none can
// take the form of ours, which ends in a full stop and twenty-four.
constexpr char kNameMark[] = ".QuolFontInstall-";
constexpr QByteArrayView kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameSuffixLength = 8;

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name + kNameMark;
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

// Takes an exclusive lock without waiting; gives 0, or flock's errno (EWOULDBLOCK: someone holds it).
int tryLock(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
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

// The folder of the file being saved, opened once, so that every step works on this one folder
// even if its path is changed meanwhile, and with no more rights than the save needs: a folder
// that may be written and entered but not listed (a drop box) takes a new file like any other.
//
// On Linux O_PATH opens it without asking for a right on the folder itself; the *at calls take
// such a descriptor and check the rights each one needs. macOS offers O_SEARCH (search only)
// from macOS 13; macOS 12 ignores the flag and asks for the right to read, and where that is
// refused the steps go by the folder's path instead, as a plain save would.
class Folder
{
public:
    explicit Folder(const QByteArray& path) : m_path(path)
    {
#if defined(O_PATH)
        constexpr int kSearchOnly = O_PATH | O_DIRECTORY;
#elif defined(O_SEARCH)
        constexpr int kSearchOnly = O_SEARCH;
#else
        constexpr int kSearchOnly = O_RDONLY | O_DIRECTORY;
#endif
        m_descriptor.reset(::open(path.constData(), kSearchOnly | O_CLOEXEC));
        m_error = m_descriptor.isOpen() ? 0 : errno;
#if !defined(O_PATH)
        if (m_error == EACCES) {
            struct stat status;
            if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
                m_error = 0; // by path
        }
#endif
    }

    // 0 when the folder can be worked in, otherwise the errno of opening it.
    int error() const { return m_error; }

    // The folder and a name in it, as the *at calls take them.
    int fd() const { return m_descriptor.isOpen() ? m_descriptor.get() : AT_FDCWD; }
    QByteArray at(const QByteArray& name) const { return m_descriptor.isOpen() ? name : m_path + name; }

    // Opens the folder for reading, which listing it and syncing it need; -1 where it may not
    // be read.
    int openForReading() const
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        return m_descriptor.isOpen() ? ::openat(m_descriptor.get(), ".", flags) : ::open(m_path.constData(), flags);
    }

private:
    QByteArray m_path; // ends in "/"
    Descriptor m_descriptor;
    int m_error = 0;
};

// Overwrites name in the folder in place, for a folder that may not be written. Nothing is
// truncated until the file has been checked and its space reserved.
std::optional<SaveFailure> overwriteInPlace(const Folder& folder, const QByteArray& name, QByteArrayView bytes)
{
    // O_NOFOLLOW: a link is refused (ELOOP), never written through. O_NONBLOCK: opening a named
    // pipe does not wait for a reader. O_CREAT creates nothing in such a folder, but it makes an
    // absent file fail with EACCES, as a new file there does.
    Descriptor file(::openat(folder.fd(), folder.at(name).constData(),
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
// process, and that is one of the signs by which a later save tells a file that is still being
// written from one left behind (removeLeftovers). The lock is held through a second descriptor,
// so that the file can be closed, and the close checked, before the rename, while it stays
// locked until it has its final name.
class TemporaryFile
{
public:
    TemporaryFile(const Folder& folder, const QByteArray& target) : m_folder(folder)
    {
        const QByteArray prefix = temporaryPrefix(target);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            m_name = randomTemporaryName(prefix);
            const int fd = ::openat(m_folder.fd(), m_folder.at(m_name).constData(),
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
        if (::renameat(m_folder.fd(), m_folder.at(m_name).constData(), m_folder.fd(),
                       m_folder.at(target).constData()) != 0) {
            return errno;
        }
        m_name.clear();
        return 0;
    }

    // Removes the file unless it was renamed. By its name: nobody else removes a locked file.
    void discard()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder.fd(), m_folder.at(m_name).constData(), 0);
        m_name.clear();
        m_file.reset();
        m_lock.reset();
    }

private:
    bool lockedWhileStillOurs()
    {
        if (const int code = tryLock(m_file.get())) {
            // A file system without locks: nobody can take the file for a leftover either.
            return code != EWOULDBLOCK;
        }
        struct stat status;
        return ::fstat(m_file.get(), &status) == 0 && status.st_nlink > 0;
    }

    const Folder& m_folder;
    QByteArray m_name;
    Descriptor m_file;
    Descriptor m_lock;
    int m_error = 0;
};

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file is one that a killed save of ours left, by every sign that can be checked
// beyond its name: a regular file of the user who runs the save, which nobody holds locked, and
// whose bytes begin the bytes being saved (a save of these bytes writes nothing else into its
// temporary file). On true, leftover holds the file open and locked, so that no save can be
// writing it still.
bool isOurLeftover(const Folder& folder, const QByteArray& name, QByteArrayView bytes, Descriptor& leftover,
                   struct stat& opened)
{
    struct stat named;
    if (::fstatat(folder.fd(), folder.at(name).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() || named.st_size > bytes.size()) {
        return false;
    }
    // Not opened until it is known to be a regular file: opening a device can have effects of
    // its own. O_NONBLOCK and the check after opening cover a swap in between.
    leftover.reset(::openat(folder.fd(), folder.at(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!leftover.isOpen() || ::fstat(leftover.get(), &opened) != 0 || !isSameFile(opened, named)
        || tryLock(leftover.get()) != 0) {
        return false;
    }
    // One byte more than could be ours, to see a file that has grown meanwhile.
    QByteArray content(bytes.size() + 1, Qt::Uninitialized);
    qsizetype length = 0;
    while (length < content.size()) {
        const ssize_t n = ::pread(leftover.get(), content.data() + length, size_t(content.size() - length),
                                  off_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        length += n;
    }
    return length <= bytes.size() && QByteArrayView(content.constData(), length) == bytes.first(length);
}

// Removes the temporary files of target that earlier saves of these bytes left when they were
// killed: those with our mark in their name that every other sign says are ours too
// (isOurLeftover). Anything else stays, whatever its name. A name is removed only while its file
// is locked and only when it still names that file. Failures change nothing.
void removeLeftovers(const Folder& folder, int readable, const QByteArray& target, QByteArrayView bytes)
{
    const int listing = ::dup(readable);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const QByteArray prefix = temporaryPrefix(target);
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        Descriptor leftover;
        struct stat opened, named;
        if (isOurLeftover(folder, name, bytes, leftover, opened)
            && ::fstatat(folder.fd(), folder.at(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && isSameFile(named, opened)) {
            ::unlinkat(folder.fd(), folder.at(name).constData(), 0);
        }
    }
    ::closedir(entries);
}

// The folder may not be written: creating or replacing a name there is refused.
bool isFolderNotWritable(int code)
{
    return code == EACCES || code == EPERM;
}

// Saves; on success sets folderSyncError to the errno of a folder sync that failed, or to 0.
std::optional<SaveFailure> save(const QByteArray& path, QByteArrayView bytes, int& folderSyncError)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folderPath = slash < 0 ? QByteArray("./") : path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);

    const Folder folder(folderPath);
    if (const int code = folder.error())
        return failure(SaveFailure::Create, code);
    // Listing the folder and syncing it need the right to read it; a folder that may not be read
    // is neither searched for leftovers nor synced, and takes the new file all the same.
    const Descriptor readable(folder.openForReading());
    if (readable.isOpen())
        removeLeftovers(folder, readable.get(), name, bytes);

    TemporaryFile temporary(folder, name);
    if (const int code = temporary.error())
        return isFolderNotWritable(code) ? overwriteInPlace(folder, name, bytes)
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
        return overwriteInPlace(folder, name, bytes);
    }
    // From here on the folder holds the whole new file, and the old one is gone: what the save
    // reports must say so. The new name is durable once the folder is synced; if that fails, a
    // power cut could still bring back the old file, whole, but failing the save now would tell
    // the user that the folder does not hold what it does. The sync's error goes to the caller
    // as the error code a success leaves. A file system that cannot sync a folder says EINVAL.
    if (readable.isOpen()) {
        if (const int code = syncToDisk(readable.get()); code != EINVAL)
            folderSyncError = code;
    }
    return {};
}

} // namespace

std::optional<SaveFailure> SaveFile(const QByteArray& path, QByteArrayView bytes)
{
    const int errorBefore = errno;
    int folderSyncError = 0;
    auto failed = save(path, bytes, folderSyncError);
    if (!failed)
        errno = folderSyncError != 0 ? folderSyncError : errorBefore;
    return failed;
}

} // namespace platform
