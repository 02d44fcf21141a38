// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What the install costs beyond its file work: install_files (reports, error texts, progress,
// the resource lookup, the save) against the same deletions and the same durable replacement of
// the font done with bare system calls.
// Both run in a tmpfs folder, so the disk does not drown the difference.

#include "install/InstallFiles.h"
#include "platform/Controls.h"
#include "platform/ResourceStream.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString tmpfsFolder(QTemporaryDir& dir)
{
    return dir.path() + u'/';
}

void BM_InstallFiles(benchmark::State& state)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/quol-bench-XXXXXX"));
    const QString folder = tmpfsFolder(dir);
    platform::Label status, notice;
    platform::ProgressBar progress;
    progress.setRange(0, 3);
    for (auto _ : state)
        install::install_files({status, notice, progress}, folder);
    if (status.text() != QStringLiteral("Copied to ") + folder + QStringLiteral("quol.ttf"))
        state.SkipWithError(qPrintable(status.text()));
}
BENCHMARK(BM_InstallFiles);

// The file work the install cannot do without: the two deletions, and the font written to a new
// file, synced, closed, renamed into place and the folder synced. What install_files does beyond
// it (the leftover scan, the lock, the checks, the reports) is the difference.
void BM_BareSystemCalls(benchmark::State& state)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/quol-bench-XXXXXX"));
    const QByteArray folder = tmpfsFolder(dir).toUtf8();
    const QByteArray oldFont = folder + "quoln.ttf";
    const QByteArray font = folder + "quol.ttf";
    const QByteArray temporary = folder + ".quol.ttf.bench0";
    const QByteArrayView bytes = platform::TResourceStream::CreateFromID(999).Data();
    for (auto _ : state) {
        ::unlink(oldFont.constData());
        ::unlink(font.constData());
        const int fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0
            || ::close(fd) != 0 || ::rename(temporary.constData(), font.constData()) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0 || ::fsync(folderFd) != 0) {
            state.SkipWithError("folder sync failed");
            break;
        }
        ::close(folderFd);
    }
}
BENCHMARK(BM_BareSystemCalls);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
