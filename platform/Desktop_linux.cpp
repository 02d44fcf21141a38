// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Desktop.h"

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <utility>

#include <xcb/xcb.h>

namespace platform {

namespace {
// The connection by which the display was found, held until Qt has its own: an X server with no
// client left resets itself, and would refuse or hold up Qt's connection meanwhile.
xcb_connection_t* DisplayProbe = nullptr;

// The program's icon, 32 and 64 pixels.
constexpr const char* kIconFiles[] = {":/pictures/icon.png", ":/pictures/icon@2x.png"};
} // namespace

void ProbeDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool usesX = platform.isEmpty() ? qgetenv("XDG_SESSION_TYPE") != "wayland"
                                          : platform == "xcb" || platform.startsWith("xcb:");
    if (!usesX)
        return;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        const QString display = qEnvironmentVariable("DISPLAY");
        throw EDisplayError(display.isEmpty()
                                ? QStringLiteral("No X display to show the windows on (DISPLAY is not set)")
                                : QStringLiteral("Cannot connect to the X display \"%1\"").arg(display));
    }
    DisplayProbe = connection;
}

void ReleaseDisplayProbe()
{
    if (DisplayProbe)
        xcb_disconnect(std::exchange(DisplayProbe, nullptr));
}

// The windows have no menu bar: Quit is its shortcut alone.
void OfferQuitInMenuBar(QAction&) {}

QIcon ProgramIcon()
{
    // Each file counts as an icon of its own size: taken as the @2x form of the small one, the
    // large one would serve dense screens only, and a window manager would be given the small
    // one twice.
    QIcon icon;
    for (const char* file : kIconFiles) {
        QImage picture(QString::fromLatin1(file));
        picture.setDevicePixelRatio(1);
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

} // namespace platform
