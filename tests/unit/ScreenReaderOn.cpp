// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "ScreenReaderOn.h"

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

namespace {
QPlatformAccessibility* platformAccessibility()
{
    // Reads the accessibility object of the running GUI application's platform integration, so a
    // QGuiApplication must exist before any ScreenReaderOn is made.
    return QGuiApplicationPrivate::platformIntegration()->accessibility();
}
} // namespace

ScreenReaderOn::ScreenReaderOn()
{
    platformAccessibility()->setActive(true);
}

ScreenReaderOn::~ScreenReaderOn()
{
    // Sets accessibility inactive unconditionally, so two overlapping instances would turn it off
    // when the first one is destroyed.
    platformAccessibility()->setActive(false);
}
