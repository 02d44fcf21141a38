// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/ProgramWindow.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// Moves a window so that its frame, as far as it is known, is centred in its screen's work area.
void centreInWorkArea(QWidget& window)
{
    const QRect workArea = window.screen()->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(workArea.center());
    window.move(frame.topLeft());
}

// The icon is for the window manager's frame and task bar, not for what the window draws: it is
// decoded and handed over once this paint and the rest of the frame are done, so that the user
// sees the page the sooner.
void giveWindowsTheProgramIcon()
{
    const QIcon icon = ProgramIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

// Watches the window's first paint and its first frame; goes with the window.
class FirstShowing : public QObject
{
public:
    explicit FirstShowing(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

    void watchFrame()
    {
        m_centring = m_window.windowHandle();
        m_centring->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Paint) {
            m_window.removeEventFilter(this);
            QTimer::singleShot(0, qApp, &giveWindowsTheProgramIcon);
        } else if (watched == m_centring && m_centring) {
            switch (event->type()) {
            case QEvent::Expose:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::FocusIn:
            case QEvent::WindowStateChange:
                if (m_window.frameGeometry() != m_window.geometry()) {
                    stopCentring();
                    centreInWorkArea(m_window);
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
                stopCentring();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void stopCentring()
    {
        m_centring->removeEventFilter(this);
        m_centring = nullptr;
    }

    QWidget& m_window;
    QPointer<QWindow> m_centring; // until the window has been framed and centred
};

} // namespace

void ShowProgramWindow(QWidget& window)
{
    // Placed before it is shown, with the frame taken to be the client area alone: a window
    // manager frames the window only after it has been asked to show it. (Asking for the frame
    // any earlier would have the window system remember it as none.)
    centreInWorkArea(window);
    auto* showing = new FirstShowing(window);
    window.show();
    showing->watchFrame();
}

} // namespace platform
