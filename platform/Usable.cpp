// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Usable.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace platform {

bool isUsable(const QWidget& control)
{
    // Visible only when it and everything it lies in is shown, the window included.
    if (!control.isVisible() || !control.isEnabled())
        return false;
    // While a modal dialog is up, the other windows take no input; the dialog's own, and windows
    // that belong to it, still do.
    const QWidget* modal = QApplication::activeModalWidget();
    const QWidget* window = control.window();
    if (!modal || modal == window)
        return true;
    const QWindow* holder = modal->windowHandle();
    const QWindow* held = window->windowHandle();
    return holder && held && holder->isAncestorOf(held, QWindow::IncludeTransients);
}

} // namespace platform
