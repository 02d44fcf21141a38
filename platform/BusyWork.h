// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QObject;

namespace platform {

class InputGuard;

// Runs work that may block for long (file system calls: a network home folder or a failing disk
// can take seconds for one fsync) on a thread of its own, while the calling thread, the GUI
// thread, goes on answering the window system: its windows repaint, answer the window manager's
// pings and take what other threads queue to them (the work's reports), but take no user input,
// which waits in the queue; a busy cursor shows over them. Returns once work has returned and
// everything it queued to this thread has been delivered; a failure that escapes work is raised
// here. The work starts with the caller's last error code and hands its own last one back, as if
// it had run on the calling thread.
//
// For guard (may be nullptr) the whole run is a change of what the windows show: what the user
// did meanwhile is handed over before this returns, while the change still runs, so that the
// guard drops its presses and refuses its close requests (see InputGuard).
void RunWhileBusy(InputGuard* guard, const std::function<void()>& work);

// What the work tells the windows while it runs: change is made on receiver's thread (the GUI
// thread), after every report made before it; at once when made there, and otherwise queued, so
// that RunWhileBusy delivers it before it returns. The last error code is as it was before the
// call, whatever the change did: a step may report it once and then again.
void Report(QObject& receiver, std::function<void()> change);

} // namespace platform
