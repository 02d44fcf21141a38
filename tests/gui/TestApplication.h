// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace guitest {

// The steady clock a test moves by hand; it is there before the application that reads it.
struct StillClock
{
    qint64 milliseconds = 0;
};

// The program's application object, its input guard handed a steady clock that stands still:
// it moves only when a test moves it. Presses are then timed by their stamps alone (QTest's
// clicks are stamped half a second apart, the tests' own presses exactly as each says), and how
// long a handler takes on a loaded machine cannot change what a test sees.
class TestApplication : private StillClock, public platform::Application
{
public:
    TestApplication(int& argc, char** argv)
        : platform::Application(argc, argv, [this] { return StillClock::milliseconds; })
    {
    }

    static TestApplication& instance() { return *static_cast<TestApplication*>(QCoreApplication::instance()); }
    // As if the program's own work had taken this long.
    void advanceClock(qint64 milliseconds) { StillClock::milliseconds += milliseconds; }
    // As long as a person takes at least between seeing a window change and acting on it, for
    // the program's clock (by which the window system's close requests, which carry no time, are
    // judged) and for QTest's stamps alike.
    void pause()
    {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        advanceClock(interval);
        QTest::lastMouseTimestamp += interval;
    }
};

// What the title bar's close control does, used by a person who has seen what the window shows:
// the window system asks the window to close.
inline void CloseByTitleBar(QWidget* window)
{
    TestApplication::instance().pause();
    if (QWindow* handle = window->windowHandle())
        handle->close();
    else
        window->close();
}

} // namespace guitest
