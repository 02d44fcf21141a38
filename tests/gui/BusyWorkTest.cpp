// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Blocking work run while the windows stay alive (RunWhileBusy), in process: what runs where,
// what reaches the GUI thread meanwhile, and what waits until the work is over.

#include "GuiTestSupport.h"
#include "TestApplication.h"

#include "platform/BusyWork.h"
#include "platform/Exceptions.h"
#include "platform/System.h"

#include <QCursor>
#include <QThread>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// What the GUI thread did while the work ran, and what the work saw.
struct Seen
{
    bool offTheGuiThread = false;
    int lastErrorAtStart = -1;
    std::optional<Qt::CursorShape> cursorWhileBusy;
    QStringList reports; // as the GUI thread took them
};

// The work waits until the GUI thread has answered it, as a live window answers the window
// manager; then it reports three times, leaves error code 42, and fails or returns.
void busyWork(Seen& seen, QObject& gui, bool fails)
{
    seen.offTheGuiThread = QThread::currentThread() != gui.thread();
    seen.lastErrorAtStart = platform::GetLastError();
    std::promise<void> answered;
    QMetaObject::invokeMethod(&gui, [&] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            seen.cursorWhileBusy = cursor->shape();
        answered.set_value();
    });
    answered.get_future().wait();
    for (const char* report : {"first", "second", "third"})
        QMetaObject::invokeMethod(&gui, [&seen, report] { seen.reports << QString::fromLatin1(report); });
    platform::SetLastError(42);
    if (fails)
        throw platform::EResNotFound(QStringLiteral("Resource 999 not found"));
}

TEST(RunWhileBusy, runsOffTheGuiThreadWhichTakesItsReportsInOrderBeforeItReturns)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the work fails" : "the work returns");
        QObject gui;
        Seen seen;
        platform::SetLastError(7);
        std::optional<std::string> failure;
        try {
            platform::RunWhileBusy(nullptr, [&] { busyWork(seen, gui, fails); });
        } catch (const platform::EResNotFound& raised) {
            failure = raised.what();
        }
        EXPECT_TRUE(seen.offTheGuiThread);
        EXPECT_EQ(seen.lastErrorAtStart, 7) << "the work starts with the caller's error code";
        EXPECT_EQ(platform::GetLastError(), 42) << "the work's last error code is the caller's after";
        EXPECT_EQ(seen.cursorWhileBusy, Qt::WaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
        EXPECT_EQ(seen.reports, (QStringList{"first", "second", "third"}));
        EXPECT_EQ(failure, fails ? std::optional<std::string>("Resource 999 not found") : std::nullopt);
    }
}

// A form with a button and a radio button beside the one that holds the selection.
#ifdef __linux__
pid_t threadId()
{
    return pid_t(syscall(SYS_gettid));
}

// Whether thread `waiter` of this process waits for the calling thread to end: joining a thread
// (glibc's pthread_join) sleeps on the thread's id word, in the thread's own descriptor, until
// the kernel clears it as the thread ends; the system call shows in /proc.
bool joinsThisThread(pid_t waiter)
{
    std::ifstream call("/proc/self/task/" + std::to_string(waiter) + "/syscall");
    long number = -1;
    unsigned long address = 0, operation = 0, value = 0;
    call >> number >> std::hex >> address >> operation >> value;
    const auto descriptor = reinterpret_cast<unsigned long>(pthread_self());
    return number == SYS_futex && address - descriptor < 4096 && pid_t(value) == threadId();
}

// Made on the work's thread, ended with it: says whether the thread was still there when
// RunWhileBusy had returned, or its caller was waiting for its end.
struct ThreadEnd
{
    ThreadEnd() = default;
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;

    std::atomic<bool>* returned = nullptr;
    std::promise<std::string>* seen = nullptr;
    pid_t caller = 0;

    ~ThreadEnd()
    {
        if (!seen)
            return;
        const auto giveUp = std::chrono::steady_clock::now() + guitest::kHangBound;
        std::string what = "neither a return nor a join within the hang bound";
        while (std::chrono::steady_clock::now() < giveUp) {
            if (*returned) {
                what = "returned while the work's thread was still there";
                break;
            }
            if (joinsThisThread(caller)) {
                what = "joined";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen->set_value(what);
    }
};
thread_local ThreadEnd WorkThreadEnd;
#endif

// A thread left running after the call would still hold what the work made on it, and could
// outlive the program's own end; the call returns once the thread has ended.
TEST(RunWhileBusy, returnsOnlyOnceTheWorksThreadHasEnded)
{
#ifndef __linux__
    GTEST_SKIP() << "tells a joined thread by /proc, which only Linux has";
#else
    if (!std::ifstream("/proc/self/task/" + std::to_string(threadId()) + "/syscall"))
        GTEST_SKIP() << "/proc shows no thread's system call here";
    std::atomic<bool> returned = false;
    std::promise<std::string> seen;
    const pid_t caller = threadId();
    platform::RunWhileBusy(nullptr, [&] {
        WorkThreadEnd.returned = &returned;
        WorkThreadEnd.caller = caller;
        WorkThreadEnd.seen = &seen;
    });
    returned = true;
    auto verdict = seen.get_future();
    ASSERT_EQ(verdict.wait_for(guitest::kHangBound), std::future_status::ready) << "the work's thread never ended";
    EXPECT_EQ(verdict.get(), "joined");
#endif
}

class BusyForm : public platform::Form
{
public:
    BusyForm()
    {
        resize(300, 200);
        button->setGeometry(10, 10, 80, 22);
        button->setText(QStringLiteral("Next >"));
        radio->setGeometry(10, 40, 200, 19);
        other->setGeometry(10, 60, 200, 19);
        other->setChecked(true);
        connect(button, &platform::Button::OnClick, [this] { ++clicks; });
    }

    platform::Button* button = new platform::Button(this);
    platform::RadioButton* radio = new platform::RadioButton(this);
    platform::RadioButton* other = new platform::RadioButton(this);
    int clicks = 0;
};

// Calls seen for each event of one type that reaches an object, while this lives.
class EventWatch : public QObject
{
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};
BusyForm* Busy = nullptr;

class RunWhileBusyOnAForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& app = guitest::TestApplication::instance();
        app.CreateForm(Busy);
        app.createForms();
        app.showMainForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Busy));
    }
    void TearDown() override { guitest::TestApplication::instance().destroyForms(); }
};

// The window system's close request and a click, used while the work ran on a form the user has
// long seen, wait in the queue: taken once the work is over, they would close the window on an
// outcome not yet seen, or press what the work left there, however late they come in.
TEST_F(RunWhileBusyOnAForm, closeRequestAndClickMadeMeanwhileWaitAndAreThenRefusedHoweverLateTheyComeIn)
{
    auto& app = guitest::TestApplication::instance();
    app.pause();
    int asked = 0;
    QObject::connect(Busy, &platform::Form::OnCloseQuery, [&asked](bool&) { ++asked; });
    std::atomic<bool> working = false;
    std::vector<bool> closeCameWhileWorking;
    EventWatch watch(Busy->windowHandle(), QEvent::Close, [&] { closeCameWhileWorking.push_back(working); });

    std::promise<void> requested;
    const ulong clicked = ulong(QTest::lastMouseTimestamp) + 1000;
    constexpr ulong kClickHeld = 10;
    QTimer::singleShot(0, Busy, [&requested, clicked] {
        using Async = QWindowSystemInterface::AsynchronousDelivery;
        QWindow* window = Busy->windowHandle();
        const QPoint centre = Busy->button->geometry().center();
        const QPointF global = Busy->mapToGlobal(centre);
        QWindowSystemInterface::handleMouseEvent<Async>(window, clicked, centre, global, Qt::LeftButton,
                                                        Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<Async>(window, clicked + kClickHeld, centre, global, Qt::NoButton,
                                                        Qt::LeftButton, QEvent::MouseButtonRelease);
        QWindowSystemInterface::handleCloseEvent<Async>(window);
        requested.set_value();
    });
    platform::RunWhileBusy(Busy->inputGuard(), [&] {
        working = true;
        requested.get_future().wait();
        // The GUI thread takes what the work queues to it meanwhile, the close request not.
        std::promise<void> answered;
        QMetaObject::invokeMethod(Busy, [&answered] { answered.set_value(); });
        answered.get_future().wait();
        working = false;
    });
    // As on a loaded machine, where what waited may come in long after the work: both the
    // program's clock and the window system's move on (and QTest's clicks after this test come
    // later still).
    app.advanceClock(2000);
    QTest::lastMouseTimestamp = int(clicked + kClickHeld) + 2000 + QTest::mouseDoubleClickInterval;
    QWindowSystemInterface::flushWindowSystemEvents();

    EXPECT_EQ(closeCameWhileWorking, std::vector<bool>{false}) << "true: taken while the work ran";
    EXPECT_EQ(asked, 0) << "the close request made while the work ran was taken";
    EXPECT_TRUE(Busy->isVisible());
    EXPECT_EQ(Busy->clicks, 0) << "the click made while the work ran was taken";
}

// What is not input waits for nothing: a screen reader's request comes in while the work runs,
// as what the work reports does. Neither it nor the program's own click acts meanwhile: the
// work may be about to change what lies under it. Once the work is over, both act.
TEST_F(RunWhileBusyOnAForm, screenReaderActionsAndTheProgramsClicksActOnlyOnceTheWorkIsOver)
{
    struct Route
    {
        const char* name;
        std::function<void()> use;
    };
    const Route routes[] = {
        {"a screen reader's press", [] { guitest::AccessibleAction(Busy->button, QStringLiteral("Press")); }},
        {"the program's click", [] { Busy->button->click(); }},
        {"a screen reader's toggle", [] { guitest::AccessibleAction(Busy->radio, QStringLiteral("Toggle")); }},
        {"the program's click on the radio button", [] { Busy->radio->click(); }},
    };
    const auto acted = [] {
        return "clicked " + std::to_string(Busy->clicks) + (Busy->radio->isChecked() ? ", selected" : "");
    };

    std::string whileWorking;
    platform::RunWhileBusy(Busy->inputGuard(), [&] {
        // Each asked for on the GUI thread, as the accessibility bridge asks, and waited for.
        std::promise<void> used;
        QMetaObject::invokeMethod(Busy, [&] {
            for (const Route& route : routes)
                route.use();
            whileWorking = acted();
            used.set_value();
        });
        used.get_future().wait();
    });
    EXPECT_EQ(whileWorking, "clicked 0");

    for (const Route& route : routes)
        route.use();
    EXPECT_EQ(acted(), "clicked 2, selected");
}

} // namespace
