// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

namespace platform {

// Runs an event handler of the program. A failure that escapes it gets the default handling
// (ShowException) right here, so that it never unwinds through Qt's own code, which is not
// built to pass failures on.
void RunEventHandler(const std::function<void()>& handler);

// The default handling of a failure that escaped an event handler: an error dialog with its
// message, a full stop and OK, after which the program goes on.
void ShowException(std::exception_ptr failure);

} // namespace platform
