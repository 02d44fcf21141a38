// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT

// A program with the entry routine's start-up sequence whose second form fails while it is
// created: in its constructor (argument "constructor") or in its creation handler
// ("creation-handler"). It writes "shown" to standard output if a window ever becomes visible.

#include "platform/Application.h"
#include "platform/EventHandler.h"
#include "platform/Exceptions.h"

#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

bool FailInCreationHandler = false;

class WatchedForm : public platform::Form
{
protected:
    void showEvent(QShowEvent* event) override
    {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        // The start-up should never get here; end the run rather than wait for a user.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        Form::showEvent(event);
    }
};

class FailingForm : public WatchedForm
{
public:
    FailingForm()
    {
        if (!FailInCreationHandler)
            throw platform::EResNotFound(QStringLiteral("Resource TMainForm not found"));
        connect(this, &Form::OnCreate, this, [] { throw std::runtime_error("the creation handler failed"); });
    }
};

WatchedForm* MainWindow = nullptr;
FailingForm* Failing = nullptr;

} // namespace

int main(int argc, char* argv[])
{
    FailInCreationHandler = argc > 1 && std::strcmp(argv[1], "creation-handler") == 0;
    platform::Application Application(argc, argv);
    try {
        Application.Initialize();
        Application.CreateForm(MainWindow);
        Application.CreateForm(Failing);
        return Application.Run();
    } catch (...) {
        return platform::ReportStartupFailure(std::current_exception());
    }
}
