// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

class QAction;

namespace platform {

// What differs between the desktops the program runs on, one file per system, picked by the
// build: Desktop_linux.cpp (X) and Desktop_mac.cpp.

// Qt ends the process with an abort when it cannot reach the window system it was built to use
// (in QGuiApplication's constructor, before any of our code could handle a failure). Where Qt
// will use X, whether the display can be reached is found out first, so that its absence is a
// start-up failure like any other: EDisplayError, a report on standard error, exit status 1.
// Where another window system may be chosen, Qt decides alone. The connection that found the
// display is held until ReleaseDisplayProbe, once Qt has its own.
void ProbeDisplay();
void ReleaseDisplayProbe();

// Puts the Quit command where the system's users look for it beside its shortcut: on macOS the
// application menu.
void OfferQuitInMenuBar(QAction& quit);

// The program's icon for its windows' frames and the task bar; none where the system takes it
// from the bundle.
QIcon ProgramIcon();

} // namespace platform
