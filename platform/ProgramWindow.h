// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace platform {

// Shows the program's main window as the desktop should first see it: centred in its screen's
// work area, and centred again as soon as it is seen to have a frame, unless the user has begun
// to use it by then; with the program's icon (Desktop.h) on every window once it has drawn its
// first frame.
void ShowProgramWindow(QWidget& window);

} // namespace platform
