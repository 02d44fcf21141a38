// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// Presses made at set moments, the window system's way in (QWindowSystemInterface, as the
// platform plugin sends them, double-click detection included), stamped with the moments a test
// gives: the input guard times them by their stamps alone.

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <vector>

namespace guitest {

using Sync = QWindowSystemInterface::SynchronousDelivery;

enum class Way { Mouse, Space };

// How long a button is held down, mouse button or key.
constexpr ulong kHeld = 10;

// Presses at set moments, on the clock that QTest stamps its clicks with. The clock moves on
// past each press, so that a QTest click made afterwards is stamped as made afterwards.
class PressClock
{
public:
    // A moment well after everything pressed so far.
    static ulong later() { return ulong(QTest::lastMouseTimestamp) + 1000; }

    static void press(QAbstractButton* button, Way way, ulong at)
    {
        QWidget* form = button->window();
        QWindow* window = form->windowHandle();
        moveOnPast(at);
        if (way == Way::Mouse) {
            const QPoint centre = button->rect().center();
            const QPointF local = button->mapTo(form, centre);
            const QPointF global = button->mapToGlobal(centre);
            QWindowSystemInterface::handleMouseEvent<Sync>(window, at, local, global, Qt::LeftButton, Qt::LeftButton,
                                                           QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<Sync>(window, at + kHeld, local, global, Qt::NoButton,
                                                           Qt::LeftButton, QEvent::MouseButtonRelease);
        } else {
            button->setFocus(Qt::TabFocusReason);
            key(window, at, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        }
    }

    static void key(QWindow* window, ulong at, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {})
    {
        moveOnPast(at);
        QWindowSystemInterface::handleKeyEvent<Sync>(window, at, QEvent::KeyPress, key, modifiers, text);
        QWindowSystemInterface::handleKeyEvent<Sync>(window, at + kHeld, QEvent::KeyRelease, key, modifiers, text);
    }

private:
    // Before the press is delivered: its handler may itself wait for a QTest click.
    static void moveOnPast(ulong at)
    {
        QTest::lastMouseTimestamp =
            std::max(QTest::lastMouseTimestamp, int(at + kHeld) + QTest::mouseDoubleClickInterval);
    }
};

// Space held down for three seconds from `at`, as X repeats a held key: after 660 ms every 40 ms,
// each repeat a release and a press with one stamp, every markedEvery-th pair (0: none) marked
// as a repeat, as Qt marks a pair only when it sees both at once. Each event goes to the window
// that has the keyboard focus when its turn comes: a dialog that comes up takes the rest.
class HeldKey
{
public:
    HeldKey() = default;
    HeldKey(ulong at, int markedEvery)
    {
        m_events.push_back({QEvent::KeyPress, at, false});
        int pair = 0;
        for (ulong repeat = at + 660; repeat < at + 3000; repeat += 40, ++pair) {
            const bool marked = markedEvery != 0 && pair % markedEvery == 0;
            m_events.push_back({QEvent::KeyRelease, repeat, marked});
            m_events.push_back({QEvent::KeyPress, repeat, marked});
        }
        m_events.push_back({QEvent::KeyRelease, at + 3000, false});
    }

    // Sends to window what has not been sent yet: if one of them opens a modal dialog, whoever
    // answers it sends the rest to the dialog while its event loop runs.
    void sendRest(QWindow* window)
    {
        while (m_next < m_events.size()) {
            const KeyEvent event = m_events[m_next++];
            QWindowSystemInterface::handleKeyEvent<Sync>(window, event.at, event.type, Qt::Key_Space, Qt::NoModifier,
                                                         QStringLiteral(" "), event.marked);
        }
    }

private:
    struct KeyEvent
    {
        QEvent::Type type;
        ulong at;
        bool marked;
    };

    std::vector<KeyEvent> m_events;
    size_t m_next = 0;
};

} // namespace guitest
