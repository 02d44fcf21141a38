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
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <vector>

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

class BusyForm : public platform::Form
{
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
    void TearDown() override { guitest::TestApplication::instance().destroyForms(); }
};

// The window system's close request, used while the work ran, waits in the queue: taken once the
// work is over, it would close the window on an outcome not yet seen, however late it comes in.
TEST_F(RunWhileBusyOnAForm, closeRequestMadeMeanwhileWaitsAndIsThenRefusedHoweverLateItComesIn)
{
    auto& app = guitest::TestApplication::instance();
    app.CreateForm(Busy);
    app.createForms();
    app.showMainForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Busy));
    int asked = 0;
    QObject::connect(Busy, &platform::Form::OnCloseQuery, [&asked](bool&) { ++asked; });
    std::atomic<bool> working = false;
    std::vector<bool> closeCameWhileWorking;
    EventWatch watch(Busy->windowHandle(), QEvent::Close, [&] { closeCameWhileWorking.push_back(working); });

    std::promise<void> requested;
    QTimer::singleShot(0, Busy, [&requested] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(Busy->windowHandle());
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
    // program's clock and the window system's move on.
    app.advanceClock(2000);
    QTest::lastMouseTimestamp += 2000;
    QWindowSystemInterface::flushWindowSystemEvents();

    EXPECT_EQ(closeCameWhileWorking, std::vector<bool>{false}) << "true: taken while the work ran";
    EXPECT_EQ(asked, 0) << "the close request made while the work ran was taken";
    EXPECT_TRUE(Busy->isVisible());
}

} // namespace
