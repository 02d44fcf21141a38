// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Application.h"

#include <QCoreApplication>

namespace guitest {

// The program's application object with its steady clock held still: it moves only when a test
// moves it. Presses are then timed by their stamps alone (QTest's clicks are stamped half a
// second apart, the tests' own presses exactly as each says), and how long a handler takes on a
// loaded machine cannot change what a test sees.
class TestApplication : public platform::Application
{
public:
    using platform::Application::Application;

    static TestApplication& instance() { return *static_cast<TestApplication*>(QCoreApplication::instance()); }
    // As if the program's own work had taken this long.
    void advanceClock(qint64 milliseconds) { m_steadyMilliseconds += milliseconds; }

protected:
    qint64 SteadyMilliseconds() const override { return m_steadyMilliseconds; }

private:
    qint64 m_steadyMilliseconds = 0;
};

} // namespace guitest
