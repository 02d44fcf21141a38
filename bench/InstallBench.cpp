// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What the install costs beyond its file work: install_files (reports, error texts, progress,
// the resource lookup, the save) against the same deletions and the same durable replacement of
// the font done with bare system calls.
// Both run in a tmpfs folder, so the disk does not drown the difference. Each is repeated, and
// the least of its repetitions is judged: the machine's other work only ever adds to a figure.

#include "install/InstallFiles.h"
#include "platform/Controls.h"
#include "platform/ResourceStream.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kInstallGoal = 1.2; // install_files at most this many times the bare calls

double least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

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
BENCHMARK(BM_InstallFiles)->ComputeStatistics("least", least);

// The file work the install cannot do without: the two deletions, and the font written to a new
// file, synced, closed, renamed into place and the folder synced. What install_files does beyond
// it (the lock, the checks of the temporary file, the reports) is the difference.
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
BENCHMARK(BM_BareSystemCalls)->ComputeStatistics("least", least);

// Google Benchmark's table, with the context's note on the library explained, and the least
// time of each benchmark kept for the verdict.
class Reporter : public benchmark::ConsoleReporter
{
public:
    Reporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    bool ReportContext(const Context& context) override
    {
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        std::ostringstream basic;
        PrintBasicContext(&basic, context);
        std::istringstream lines(basic.str());
        for (std::string line; std::getline(lines, line);) {
            // Debian's library is built without NDEBUG. That touches only its own set-up and
            // statistics between the timed runs: the loop that is timed lies in its header,
            // compiled here with the benchmark's Release flags, and both benchmarks share it.
            if (line.find("Library was built as DEBUG") != std::string::npos)
                line = "Note: Debian builds Google Benchmark without NDEBUG (its \"built as DEBUG\" warning);"
                       " the timed loops are compiled here in Release, alike for both benchmarks.";
            GetErrorStream() << line << '\n';
        }
        return true;
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Aggregate || run.error_occurred)
                continue;
            Figures& figures = m_figures[run.run_name.function_name];
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.aggregate_name == "least")
                figures.least = seconds;
            else if (run.aggregate_name == "median")
                figures.median = seconds;
        }
    }

    // The verdict on the goal, or why there is none, with the figures it stands on and how far
    // the repetitions spread: a wide spread says the machine was busy, and the least, which is
    // judged, is then the figure to trust, or the run to make again. (No figure fails the run.)
    void verdict(std::FILE* out) const
    {
        const auto install = m_figures.find("BM_InstallFiles");
        const auto floor = m_figures.find("BM_BareSystemCalls");
        if (install == m_figures.end() || floor == m_figures.end() || !install->second.least
            || !floor->second.least) {
            std::fprintf(out, "Install goal: not judged, a benchmark did not run (see above)\n");
            return;
        }
        const Figures& i = install->second;
        const Figures& f = floor->second;
        const double ratio = *i.least / *f.least;
        std::fprintf(out,
                     "Install goal (install_files within %.1fx of the bare system calls, least of the "
                     "repetitions): %.1f us against %.1f us, %.2f, %s\n",
                     kInstallGoal, *i.least * 1e6, *f.least * 1e6, ratio, ratio <= kInstallGoal ? "met" : "MISSED");
        if (i.median && f.median)
            std::fprintf(out,
                         "  the medians, for the noise: %.1f us against %.1f us, %.2f; the median above the least "
                         "by %.0f %% and %.0f %%\n",
                         *i.median * 1e6, *f.median * 1e6, *i.median / *f.median, 100 * (*i.median / *i.least - 1),
                         100 * (*f.median / *f.least - 1));
    }

private:
    struct Figures
    {
        std::optional<double> least; // seconds
        std::optional<double> median;
    };
    std::map<std::string, Figures> m_figures;
};

} // namespace

int main(int argc, char** argv)
{
    // A session has a runtime folder; without one Qt warns and makes its own in /tmp.
    std::optional<QTemporaryDir> runtime; // made 0700, as a runtime folder must be
    if (!std::getenv("XDG_RUNTIME_DIR") && runtime.emplace().isValid())
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()).constData(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    reporter.verdict(stdout);
    return 0;
}
