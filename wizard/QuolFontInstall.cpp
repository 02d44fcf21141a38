// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/EventHandler.h"
#include "wizard/ExitUnit.h"
#include "wizard/MainUnit.h"

// Creates the setup window and then the exit question, shows the setup window and runs until it
// is closed. Exit status 0 after every normal end, 1 when a failure escapes start-up.
int QuolFontInstall(int argc, char* argv[])
{
    try {
        platform::Application Application(argc, argv);
        Application.Initialize();
        Application.CreateForm(MainForm);
        Application.CreateForm(ExitForm);
        return Application.Run();
    } catch (...) {
        return platform::ReportStartupFailure(std::current_exception());
    }
}

int main(int argc, char* argv[])
{
    return QuolFontInstall(argc, argv);
}
