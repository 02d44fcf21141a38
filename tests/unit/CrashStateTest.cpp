// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// A power cut at every moment of the install. From the install's recorded calls (strace), every
// state that the disk may hold after a power cut is built on disk, under these rules: what was
// written to a file since its last fsync may be lost, any of its pages, a lost page reading as
// zeros (or as what the page held at that fsync), and the file's size may be any size it had
// since; a name change (create, rename, remove) since the folder's last fsync may be lost, the
// later ones only with the earlier ones.
//
// Saving through a new file renamed over the old font, each state holds quol.ttf absent, old or
// new, whole; the others' files unchanged; and the next install ends with only quol.ttf beside
// them. That in every setting the install has a new file in: a folder of the user's, one that
// holds what an earlier install left (the user's own leftover, one its owner may not write),
// someone else's file under our name in a sticky folder, a folder that may not be read (0300,
// whose names are synced through the file system), a file system without locks. Overwriting in
// place (a folder the user may not write) cannot be atomic: the states that are neither font are
// listed, and must all fall before the file's sync, also for an old font longer than the new. In
// every setting every state after "Copied to" showed holds the new font whole.

#include "ChildInstall.h"
#include "FolderFiles.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <iostream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCopied = QStringLiteral("Copied to ");

constexpr qsizetype kPage = 4096;

// One way a file's content may come back after a power cut, and how it came about.
struct Variant
{
    QByteArray bytes;
    QString how;
};

// The pages of a file that a power cut loses, among the pages written since its last sync.
// Every check reads a file either whole (equal to a font, which any one lost page breaks) or by
// its beginning (the check of a rule that keeps a leftover unless it holds the beginning of the
// font, which a loss at the start, or within, or a lost tail tells apart); and a page reads as its
// new bytes, as zeros or as its old bytes, whatever the other pages do. So these subsets stand for
// all: none, all, the first alone, the last alone, the first half, the second half.
QList<QPair<QList<qsizetype>, QString>> lostSubsets(const QList<qsizetype>& pages)
{
    QList<QPair<QList<qsizetype>, QString>> subsets = {{{}, QStringLiteral("no page lost")}};
    if (pages.isEmpty())
        return subsets;
    const qsizetype half = (pages.size() + 1) / 2;
    subsets.append({pages, QStringLiteral("every page lost")});
    if (pages.size() > 1) {
        subsets.append({{pages.first()}, QStringLiteral("the first page lost")});
        subsets.append({{pages.last()}, QStringLiteral("the last page lost")});
        subsets.append({pages.first(half), QStringLiteral("the first half lost")});
        subsets.append({pages.mid(half), QStringLiteral("the second half lost")});
    }
    return subsets;
}

// A file on the disk: what its last sync made durable, what it holds now, the pages written
// since and the sizes it had since.
struct Inode
{
    QByteArray durable;
    QByteArray current;
    QSet<qsizetype> written;
    QList<qsizetype> sizes;

    explicit Inode(const QByteArray& bytes = {}) : durable(bytes), current(bytes), sizes{bytes.size()} {}

    void resized()
    {
        if (sizes.last() != current.size())
            sizes.append(current.size());
    }
    void write(qsizetype offset, const QByteArray& bytes)
    {
        if (current.size() < offset + bytes.size())
            current.resize(offset + bytes.size(), '\0');
        current.replace(offset, bytes.size(), bytes);
        for (qsizetype page = offset / kPage; page * kPage < offset + bytes.size(); ++page)
            written.insert(page);
        resized();
    }
    void truncate(qsizetype size)
    {
        for (qsizetype page = current.size() / kPage; page * kPage < size; ++page)
            written.insert(page);
        current.resize(size, '\0');
        resized();
    }
    void sync()
    {
        *this = Inode(current);
    }

    // What the file may hold after a power cut.
    QList<Variant> variants() const
    {
        if (written.isEmpty() && sizes.size() == 1)
            return {{durable, QStringLiteral("synced")}};
        QList<Variant> variants;
        QSet<QByteArray> seen;
        for (const qsizetype size : sizes) {
            QList<qsizetype> pages;
            for (qsizetype page = 0; page * kPage < size; ++page) {
                if (written.contains(page))
                    pages.append(page);
            }
            for (const auto& [lost, lostHow] : lostSubsets(pages)) {
                for (const bool asOld : {false, true}) {
                    QByteArray bytes(size, '\0');
                    for (qsizetype page = 0; page * kPage < size; ++page) {
                        const bool isNew = written.contains(page) && !lost.contains(page);
                        const bool isOld = !written.contains(page) || asOld;
                        const QByteArray& source = isNew ? current : isOld ? durable : QByteArray();
                        const QByteArray part = source.mid(page * kPage, std::min(kPage, size - page * kPage));
                        bytes.replace(page * kPage, part.size(), part);
                    }
                    if (!seen.contains(bytes)) {
                        seen.insert(bytes);
                        variants.append({bytes, QStringLiteral("size %1, %2%3").arg(size).arg(lostHow,
                                                 lost.isEmpty() ? QString() : asOld ? " (reading as before)" : " (reading as zeros)")});
                    }
                }
            }
        }
        return variants;
    }
};

// The font folder as the disk holds it, driven by the install's calls.
class Disk
{
public:
    explicit Disk(const Files& files)
    {
        for (auto file = files.begin(); file != files.end(); ++file) {
            m_inodes.append(Inode(file.value()));
            m_names.insert(file.key(), m_inodes.size() - 1);
        }
        m_durableNames = m_names;
    }

    bool exists(const QString& name) const { return m_names.contains(name); }
    int inode(const QString& name) const { return m_names.value(name, -1); }
    Inode& file(int inode) { return m_inodes[inode]; }

    int create(const QString& name)
    {
        m_inodes.append(Inode());
        changeName({}, name, m_inodes.size() - 1);
        return m_inodes.size() - 1;
    }
    void rename(const QString& from, const QString& to) { changeName(from, to, m_names.value(from)); }
    void remove(const QString& name) { changeName(name, {}, -1); }
    void syncFolder()
    {
        m_durableNames = m_names;
        m_pending.clear();
    }
    void syncAll()
    {
        for (Inode& inode : m_inodes)
            inode.sync();
        syncFolder();
    }

    // Every state a power cut now may leave, with how it came about.
    QList<QPair<Files, QString>> statesAfterPowerCut() const
    {
        QList<QPair<Files, QString>> states;
        for (qsizetype kept = 0; kept <= m_pending.size(); ++kept) {
            QMap<QString, int> names = m_durableNames;
            for (qsizetype i = 0; i < kept; ++i)
                apply(names, m_pending[i]);
            const QString namesHow = QStringLiteral("%1 of %2 name changes kept").arg(kept).arg(m_pending.size());
            QList<QPair<Files, QString>> partial = {{{}, namesHow}};
            // The variants of each file, the same for all its names.
            QMap<int, QList<Variant>> variantsOf;
            for (const int inode : names)
                variantsOf.insert(inode, m_inodes[inode].variants());
            for (auto inode = variantsOf.begin(); inode != variantsOf.end(); ++inode) {
                QList<QPair<Files, QString>> extended;
                for (const auto& [files, how] : partial) {
                    for (const Variant& variant : inode.value()) {
                        Files more = files;
                        QString moreHow = how;
                        for (auto name = names.begin(); name != names.end(); ++name) {
                            if (name.value() == inode.key()) {
                                more.insert(name.key(), variant.bytes);
                                if (inode.value().size() > 1)
                                    moreHow += "; " + name.key() + ": " + variant.how;
                            }
                        }
                        extended.append({more, moreHow});
                    }
                }
                partial = extended;
            }
            states += partial;
        }
        return states;
    }

private:
    struct NameChange
    {
        QString from; // empty: a new file
        QString to;   // empty: a removal
        int inode;
    };
    static void apply(QMap<QString, int>& names, const NameChange& change)
    {
        if (!change.from.isEmpty())
            names.remove(change.from);
        if (!change.to.isEmpty())
            names.insert(change.to, change.inode);
    }
    void changeName(const QString& from, const QString& to, int inode)
    {
        m_pending.append({from, to, inode});
        apply(m_names, m_pending.last());
    }

    QList<Inode> m_inodes;
    QMap<QString, int> m_names;
    QMap<QString, int> m_durableNames;
    QList<NameChange> m_pending;
};

// A call's arguments and result, split at the top level ("3</a/b>", "\"name\"", "O_RDONLY|...").
struct ParsedCall
{
    QStringList arguments;
    QString result;

    bool succeeded() const { return !result.isEmpty() && !result.startsWith(u'-') && result != u"?"; }
};

ParsedCall parse(const QString& line)
{
    ParsedCall parsed;
    qsizetype depth = 0;
    bool inString = false;
    QString argument;
    for (qsizetype i = line.indexOf(u'(') + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inString) {
            argument += c;
            if (c == u'\\' && i + 1 < line.size())
                argument += line[++i];
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (QStringView(u"({[<").contains(c)) {
            ++depth;
        } else if (QStringView(u")}]>").contains(c)) {
            if (depth == 0) {
                parsed.arguments.append(argument.trimmed());
                const qsizetype equals = line.indexOf(QStringLiteral(" = "), i);
                if (equals >= 0)
                    parsed.result = line.mid(equals + 3).trimmed();
                return parsed;
            }
            --depth;
        } else if (c == u',' && depth == 0) {
            parsed.arguments.append(argument.trimmed());
            argument.clear();
            continue;
        }
        argument += c;
    }
    return parsed;
}

// The path strace -y shows for a descriptor ("3</a/b>" gives "/a/b"), or empty.
QString descriptorPath(const QString& argument)
{
    static const QRegularExpression pattern(QStringLiteral("^-?\\d+<(.*)>$"));
    const QRegularExpressionMatch match = pattern.match(argument);
    return match.hasMatch() ? match.captured(1) : QString();
}

int descriptorNumber(const QString& argument)
{
    return argument.section(u'<', 0, 0).toInt();
}

// The bytes of a string strace shows, with -x: "\x00a\n", then "..." when it was cut short.
QByteArray decoded(const QString& argument)
{
    QByteArray bytes;
    const QByteArray text = argument.toLatin1();
    for (qsizetype i = 1; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        const char escaped = text[++i];
        if (escaped == 'x') {
            bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else if (escaped >= '0' && escaped <= '7') {
            qsizetype end = i;
            while (end < i + 3 && text[end] >= '0' && text[end] <= '7')
                ++end;
            bytes += char(text.mid(i, end - i).toInt(nullptr, 8));
            i = end - 1;
        } else {
            const QByteArray from = "ntrvf", to = "\n\t\r\v\f";
            const qsizetype at = from.indexOf(escaped);
            bytes += at >= 0 ? to[at] : escaped;
        }
    }
    return bytes;
}

// A moment at which the power may fail: after some of the install's calls.
struct Moment
{
    QString after; // the last call made, or empty before the first
    bool copiedShown = false;
    QList<QPair<Files, QString>> states;
};

// Follows the install's recorded calls on a model of the font folder's disk, and gives the states
// of every moment. Every call that touches the folder and that the model does not know fails.
class Replay
{
public:
    Replay(const QString& folder, const Files& before) : m_folder(QDir::cleanPath(folder)), m_disk(before) {}

    QList<Moment> moments(const QList<Call>& calls)
    {
        QList<Moment> moments = {{QString(), false, m_disk.statesAfterPowerCut()}};
        for (const Call& call : calls) {
            // The report, as install_child echoes it.
            const bool copiedShows = call.name == u"write" && call.line.contains(kCopied + m_folder);
            m_copiedShown = m_copiedShown || copiedShows;
            if (follow(call) || copiedShows) {
                const QString shortened = call.name + u'(' + parse(call.line).arguments.value(0) + QStringLiteral(", ...)");
                moments.append({shortened, m_copiedShown, m_disk.statesAfterPowerCut()});
            }
        }
        return moments;
    }

private:
    struct Open
    {
        int inode = -1; // -1: the folder
        std::shared_ptr<qint64> offset = std::make_shared<qint64>(0);
    };

    // The name in the folder of a path, or empty for a path elsewhere (the folder itself: ".").
    QString nameIn(const QString& path) const
    {
        const QString clean = QDir::cleanPath(path);
        if (clean == m_folder)
            return QStringLiteral(".");
        return QFileInfo(clean).path() == m_folder ? QFileInfo(clean).fileName() : QString();
    }
    // The path that a *at call's folder and name argument give.
    static QString pathAt(const QString& folder, const QString& name)
    {
        const QString relative = QString::fromUtf8(decoded(name));
        if (relative.startsWith(u'/') || folder == u"AT_FDCWD")
            return relative;
        return descriptorPath(folder) + u'/' + relative;
    }

    // Follows one call; true when it changed what the disk holds or may hold.
    bool follow(const Call& call)
    {
        const ParsedCall parsed = parse(call.line);
        const QStringList& a = parsed.arguments;
        const QString& name = call.name;
        if (name == u"close") {
            m_open.remove(descriptorNumber(a.value(0)));
            return false;
        }
        if (!parsed.succeeded())
            return false;
        if (name == u"openat" || name == u"open" || name == u"creat") {
            const QString opened = nameIn(descriptorPath(parsed.result));
            const QString flags = name == u"openat" ? a.value(2) : a.value(1);
            if (opened.isEmpty())
                return false;
            Open open;
            bool changed = false;
            if (opened != u".") {
                if (!m_disk.exists(opened)) {
                    EXPECT_TRUE(flags.contains(QStringLiteral("O_CREAT")) || name == u"creat") << call.line.toStdString();
                    m_disk.create(opened);
                    changed = true;
                }
                open.inode = m_disk.inode(opened);
                if (flags.contains(QStringLiteral("O_TRUNC")) || name == u"creat") {
                    m_disk.file(open.inode).truncate(0);
                    changed = true;
                }
            }
            m_open.insert(descriptorNumber(parsed.result), open);
            return changed;
        }
        if (name == u"dup" || name == u"dup2" || name == u"dup3"
            || (name == u"fcntl" && a.value(1).startsWith(QStringLiteral("F_DUPFD")))) {
            if (m_open.contains(descriptorNumber(a.value(0))))
                m_open.insert(descriptorNumber(parsed.result), m_open.value(descriptorNumber(a.value(0))));
            return false;
        }
        const int fd = descriptorNumber(a.value(0));
        const bool onOurFile = m_open.contains(fd) && m_open.value(fd).inode >= 0;
        if (name == u"write" || name == u"pwrite64") {
            if (!onOurFile)
                return false;
            const Open& open = m_open[fd];
            const qint64 offset = name == u"write" ? *open.offset : a.value(3).toLongLong();
            const qint64 count = parsed.result.toLongLong();
            // The install writes nothing but the payload, each byte at its own offset.
            const QByteArray bytes = payload().mid(offset, count);
            const QByteArray shown = decoded(a.value(1));
            EXPECT_EQ(shown, bytes.left(shown.size())) << "a write of other bytes: " << call.line.left(200).toStdString();
            m_disk.file(open.inode).write(offset, bytes);
            if (name == u"write")
                *open.offset += count;
            return true;
        }
        if (name == u"lseek") {
            if (m_open.contains(fd))
                *m_open[fd].offset = parsed.result.toLongLong();
            return false;
        }
        if (name == u"ftruncate") {
            if (!onOurFile)
                return false;
            m_disk.file(m_open.value(fd).inode).truncate(a.value(1).toLongLong());
            return true;
        }
        if (name == u"fallocate") {
            if (!onOurFile || a.value(1).contains(QStringLiteral("KEEP_SIZE")))
                return false;
            Inode& file = m_disk.file(m_open.value(fd).inode);
            file.truncate(std::max(file.current.size(), qsizetype(a.value(2).toLongLong() + a.value(3).toLongLong())));
            return true;
        }
        if (name == u"fsync" || name == u"fdatasync") {
            if (!m_open.contains(fd))
                return false;
            if (m_open.value(fd).inode < 0)
                m_disk.syncFolder();
            else
                m_disk.file(m_open.value(fd).inode).sync();
            return true;
        }
        if (name == u"syncfs") {
            // The whole file system: every file and every name.
            if (!m_open.contains(fd))
                return false;
            m_disk.syncAll();
            return true;
        }
        if (name == u"rename" || name == u"renameat" || name == u"renameat2") {
            const QString from = nameIn(name == u"rename" ? QString::fromUtf8(decoded(a.value(0))) : pathAt(a.value(0), a.value(1)));
            const QString to = nameIn(name == u"rename" ? QString::fromUtf8(decoded(a.value(1))) : pathAt(a.value(2), a.value(3)));
            if (from.isEmpty() && to.isEmpty())
                return false;
            EXPECT_FALSE(from.isEmpty() || to.isEmpty()) << "a rename into or out of the folder: " << call.line.toStdString();
            m_disk.rename(from, to);
            return true;
        }
        if (name == u"unlink" || name == u"unlinkat") {
            const QString removed = nameIn(name == u"unlink" ? QString::fromUtf8(decoded(a.value(0))) : pathAt(a.value(0), a.value(1)));
            if (removed.isEmpty())
                return false;
            m_disk.remove(removed);
            return true;
        }
        static const QStringList withoutEffect = {
            "fstat", "newfstatat", "statx", "flock", "fcntl", "read", "pread64", "getdents64", "readlink",
            "readlinkat", "access", "faccessat", "faccessat2", "fadvise64", "ioctl", "stat", "lstat", "mmap", "execve",
        };
        EXPECT_TRUE(withoutEffect.contains(name) || !call.line.contains(m_folder))
            << "a call on the folder that the power-cut model does not know: " << call.line.toStdString();
        return false;
    }

    const QString m_folder;
    Disk m_disk;
    QHash<int, Open> m_open;
    bool m_copiedShown = false;
};

// A setting the install is recorded in: who installs, the folder, what it holds.
struct Setting
{
    const char* name;
    User user;
    mode_t folderMode;
    bool usersFolder;  // the folder belongs to the user who installs; otherwise to root
    Files before;      // what the folder holds before the recorded install
    QStringList ours = {}; // the names in before that are the install's own (a leftover)
    // The owner and mode of files in before; the others' files are root's, the font and ours
    // the user's, 0644.
    QMap<QString, QPair<User, mode_t>> owners = {};
    QStringList environment = {}; // for call_faults, preloaded into the installs
    bool inPlace = false;         // overwriting in place: states of neither font are counted
    bool oursStay = false;        // nothing of ours can be removed here (no locks)
    QByteArray oldFont = kOldFont;

    // The names of before that are neither the font nor the install's own.
    QStringList others() const
    {
        QStringList names;
        for (const QString& name : before.keys()) {
            if (name != u"quol.ttf" && !ours.contains(name))
                names.append(name);
        }
        return names;
    }
};

// The name of our file for the user's files.
QString ourName(User user)
{
    return QStringLiteral(".quol.ttf.QuolFontInstall-%1").arg(user == User::Nobody ? faults::NobodyUid() : 0);
}

// An old font longer than the new one: overwritten in place, its tail stays until the file is cut
// to length and synced.
const QByteArray kLongOldFont(400000, 'o');

QList<Setting> settings()
{
    const Files plain = folderBeforeInstall();
    const auto with = [&](const QString& name, const QByteArray& bytes) {
        Files files = plain;
        files.insert(name, bytes);
        return files;
    };
    // What an earlier install cut by a power cut left: its file with the font's beginning lost.
    const QByteArray holed = QByteArray(kPage, '\0') + payload().mid(kPage);
    const QPair<User, mode_t> usersFont = {User::Nobody, 0644};
    Setting longerInPlace = {"overwriting in place a longer font", User::Nobody, 0555, false,
                             with(QStringLiteral("quol.ttf"), kLongOldFont), {}, {{"quol.ttf", {User::Root, 0666}}}};
    longerInPlace.inPlace = true;
    longerInPlace.oldFont = kLongOldFont;
    Setting inPlace = {"overwriting in place", User::Nobody, 0555, false, plain, {}, {{"quol.ttf", {User::Root, 0666}}}};
    inPlace.inPlace = true;
    Setting noLocks = {"without locks, with a leftover", User::Root, 0755, false, with(ourName(User::Root), holed),
                       {ourName(User::Root)}, {}, {"LD_PRELOAD=" CALL_FAULTS_PATH, "CALL_FAULT=no-locks-enolck"}};
    noLocks.oursStay = true;
    return {
        {"a writable folder", User::Root, 0755, false, plain},
        {"with a leftover", User::Root, 0755, false, with(ourName(User::Root), holed), {ourName(User::Root)}},
        {"with a read-only leftover", User::Nobody, 0700, true, with(ourName(User::Nobody), holed),
         {ourName(User::Nobody)}, {{ourName(User::Nobody), {User::Nobody, 0444}}, {"quol.ttf", usersFont}}},
        {"someone else's file under our name in a sticky folder", User::Nobody, 01777, false,
         with(ourName(User::Nobody), "root's notes"), {}, {{"quol.ttf", usersFont}}},
        {"a folder that may not be read", User::Nobody, 0300, true, plain, {}, {{"quol.ttf", usersFont}}},
        noLocks,
        inPlace,
        longerInPlace,
    };
}

class CrashStates : public TracedFolderTest
{
protected:
    QString font() const { return m_folder + QStringLiteral("/quol.ttf"); }

    struct Count
    {
        int states = 0;
        int neitherFont = 0;
    };

    // Makes the folder hold files, and nothing else, dressed as the setting says.
    void fill(const Setting& setting, const Files& files)
    {
        const QByteArray folder = m_folder.toUtf8();
        ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        for (const QString& name : entries(m_folder))
            ASSERT_TRUE(QFile::remove(m_folder + u'/' + name)) << name.toStdString();
        const QStringList others = setting.others();
        for (auto file = files.begin(); file != files.end(); ++file) {
            const QString path = m_folder + u'/' + file.key();
            ASSERT_NO_FATAL_FAILURE(writeFile(path, file.value()));
            const auto [owner, mode] = setting.owners.value(
                file.key(), {others.contains(file.key()) ? User::Root : setting.user, mode_t(0644)});
            if (owner == User::Nobody) {
                ASSERT_EQ(::chown(path.toUtf8().constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
            }
            ASSERT_EQ(::chmod(path.toUtf8().constData(), mode), 0);
        }
        if (setting.usersFolder) {
            ASSERT_EQ(::chown(folder.constData(), faults::NobodyUid(), faults::NobodyGid()), 0);
        }
        ASSERT_EQ(::chmod(folder.constData(), setting.folderMode), 0);
    }

    // Records the install in the setting, builds every state of every moment and checks each.
    Count check(const Setting& setting)
    {
        Count count;
        SCOPED_TRACE(setting.name);
        fill(setting, setting.before);
        if (HasFatalFailure())
            return count;
        const TracedRun run = runTraced(setting.user, {"-x", "-s", "64", "-e", "trace=%file,%desc"},
                                        setting.environment + QStringList{"ECHO_STATUS=1"});
        EXPECT_TRUE(run.endedNormally) << "the recorded install";
        EXPECT_EQ(run.outcome.status, kCopied + font()) << "the recorded install";
        const QList<Moment> moments = Replay(m_folder, setting.before).moments(recordedCalls(run.log));
        EXPECT_TRUE(std::any_of(moments.begin(), moments.end(), [](const Moment& m) { return m.copiedShown; }))
            << "the recorded install showed no \"Copied to\"";

        QSet<QByteArray> built;
        for (const Moment& moment : moments) {
            for (const auto& [files, how] : moment.states) {
                const std::string where = "after " + (moment.after.isEmpty() ? std::string("nothing") : moment.after.toStdString())
                    + ": " + how.toStdString();
                const QByteArray font = files.value(QStringLiteral("quol.ttf"), "<absent>");
                if (moment.copiedShown) {
                    EXPECT_TRUE(font == payload()) << "\"Copied to\" showed, and the font is not whole, " << where;
                }
                QCryptographicHash key(QCryptographicHash::Sha1);
                for (auto file = files.begin(); file != files.end(); ++file)
                    key.addData(file.key().toUtf8() + '\0' + QCryptographicHash::hash(file.value(), QCryptographicHash::Sha1));
                if (built.contains(key.result()))
                    continue;
                built.insert(key.result());
                ++count.states;
                SCOPED_TRACE(where);
                const bool isFont = font == "<absent>" || font == setting.oldFont || font == payload();
                if (!setting.inPlace) {
                    EXPECT_TRUE(isFont) << "quol.ttf is neither absent nor a whole font (" << font.size() << " bytes)";
                } else if (!isFont) {
                    ++count.neitherFont;
                    std::cout << "[ in place ] neither font " << where << '\n';
                }
                for (const QString& other : setting.others())
                    EXPECT_EQ(files.value(other), setting.before.value(other)) << other.toStdString() << " has changed";
                checkNextInstall(setting, files);
                if (HasFatalFailure())
                    return count;
            }
        }
        return count;
    }

    // Builds the state on disk and runs the next install through: only the font is left beside
    // the others' files, whole (and, where nothing of ours can be removed, what of ours was there).
    void checkNextInstall(const Setting& setting, const Files& state)
    {
        ASSERT_NO_FATAL_FAILURE(fill(setting, state));
        const InstallOutcome next = runNextInstall(setting);
        EXPECT_EQ(next.status, kCopied + font()) << "the next install";
        QStringList expected = setting.others() << QStringLiteral("quol.ttf");
        QStringList found = entries(m_folder);
        if (setting.oursStay)
            found.removeIf([](const QString& name) { return name.startsWith(ourName(User::Root)); });
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(found, expected) << "after the next install";
        EXPECT_EQ(contents(font()), payload()) << "after the next install";
    }

    // The next install: in a program of its own where it runs as nobody or has faults preloaded.
    InstallOutcome runNextInstall(const Setting& setting) const
    {
        if (setting.environment.isEmpty())
            return setting.user == User::Nobody ? RunInstallAsNobody(fontFolder()) : RunInstall(fontFolder());
        QProcess child;
        child.setProcessEnvironment(childEnvironment(setting.environment));
        child.start(QStringLiteral(INSTALL_CHILD_PATH), installChildArguments(fontFolder(), setting.user));
        return outcomeOf(child);
    }
};

TEST_F(CrashStates, powerCutAtAnyMoment_fontAbsentOldOrWholeAndCleanedByTheNextInstall)
{
    const bool unprivileged = faults::UnprivilegedUnavailableReason().isEmpty();
    int states = 0;
    int neitherFont = 0;
    QStringList counts;
    for (const Setting& setting : settings()) {
        if (setting.user == User::Nobody && !unprivileged) {
            std::cout << "[ crash    ] not checked, " << setting.name << ": "
                      << faults::UnprivilegedUnavailableReason().toStdString() << '\n';
            continue;
        }
        const Count count = check(setting);
        if (HasFatalFailure())
            return;
        states += count.states;
        neitherFont += count.neitherFont;
        counts << QStringLiteral("%1 %2").arg(count.states).arg(QLatin1String(setting.name));
    }
    std::cout << "[ crash    ] " << states << " states after a power cut built: " << counts.join(QStringLiteral(", ")).toStdString()
              << " (" << neitherFont << " of the in-place ones neither font, all before the file's sync)\n";
    RecordProperty("states", states);
    EXPECT_GT(states, 0);
}

} // namespace
