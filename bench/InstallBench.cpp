// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What the install costs beyond its file work: install_files (reports, error texts, progress,
// the resource lookup, the sync) against two unlinks and one open/write/close of the same bytes.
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

void BM_BareSystemCalls(benchmark::State& state)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/quol-bench-XXXXXX"));
    const QByteArray oldFont = (tmpfsFolder(dir) + QStringLiteral("quoln.ttf")).toUtf8();
    const QByteArray font = (tmpfsFolder(dir) + QStringLiteral("quol.ttf")).toUtf8();
    const QByteArrayView bytes = platform::TResourceStream::CreateFromID(999).Data();
    for (auto _ : state) {
        ::unlink(oldFont.constData());
        ::unlink(font.constData());
        const int fd = ::open(font.constData(), O_RDWR | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), size_t(bytes.size())) != bytes.size()) {
            state.SkipWithError("write failed");
            break;
        }
        ::close(fd);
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
