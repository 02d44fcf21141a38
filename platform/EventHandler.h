// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

namespace platform {

class InputGuard;

// Runs an event handler of the program. A failure that escapes it gets the default handling
// (ShowException, under guard) right here, so that it never unwinds through Qt's own code, which
// is not built to pass failures on.
void RunEventHandler(InputGuard* guard, const std::function<void()>& handler);

// The default handling of a failure that escaped an event handler: an error dialog with its
// message, a full stop and OK, after which the program goes on.
//
// For guard (may be nullptr) the dialog is taken as the user meant it, as a form is (see
// InputGuard): its showing is a change of what the windows show, so that a press made before it
// was seen, or the repeat of a key held since, does not end it; a deliberate press on OK, Return
// or Escape does, and so does its close control used once it has been seen.
void ShowException(InputGuard* guard, std::exception_ptr failure);

} // namespace platform
