// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Desktop.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

namespace platform {

// Cocoa is the one window system here, and Qt reaches it alone.
void ProbeDisplay() {}
void ReleaseDisplayProbe() {}

void OfferQuitInMenuBar(QAction& quit)
{
    // A menu bar without a parent is the application's global one; the Quit role moves the
    // action into the application menu.
    auto* menuBar = new QMenuBar(nullptr);
    menuBar->addMenu(QObject::tr("File"))->addAction(&quit);
}

// The Dock shows the bundle's icon, which an application icon set here would replace.
QIcon ProgramIcon()
{
    return {};
}

} // namespace platform
