// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/InputGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyleHints>

#include <utility>

namespace platform {

namespace {

bool isPress(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

// Input that the window system delivered, as opposed to input a program sent.
bool fromWindowSystem(const QEvent& event)
{
    return event.spontaneous() && event.isInputEvent();
}

} // namespace

InputGuard::InputGuard(Clock steadyMilliseconds)
    : m_steady(std::move(steadyMilliseconds))
{
}

std::optional<qint64> InputGuard::inputNow() const
{
    if (!m_latestInput)
        return std::nullopt;
    return m_latestInput->madeAt + (m_steady() - m_latestInput->steadyAt);
}

std::optional<qint64> InputGuard::madeAt(const QInputEvent& event) const
{
    const quint64 stamp = event.timestamp();
    if (stamp == 0)
        return std::nullopt;
    const std::optional<qint64> now = inputNow();
    if (!now)
        return qint64(stamp);
    // The moment nearest to now with the same low 32 bits: X's time runs round; macOS stamps in
    // 64 bits, which this gives back unchanged.
    return *now + qint32(quint32(stamp) - quint32(*now));
}

bool InputGuard::withinDoubleClickInterval(qint64 milliseconds)
{
    return milliseconds < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool InputGuard::dropsInput(QEvent& event)
{
    if (!fromWindowSystem(event))
        return false;
    const std::optional<qint64> made = madeAt(static_cast<QInputEvent&>(event));
    if (!made)
        return false;
    // The same event passes here again on its way from the window to the control.
    if (!m_latestInput || m_latestInput->madeAt != *made)
        m_latestInput = Stamped{*made, m_steady()};
    if (event.type() == QEvent::KeyRelease)
        m_latestKeyRelease = KeyRelease{static_cast<QKeyEvent&>(event).key(), *made};
    // A release whose press was dropped does nothing; one whose press was taken must come
    // through, or the control would stay held down.
    if (!isPress(event))
        return false;
    if (m_changing == 0 && (!m_changeEndedAt || *made >= *m_changeEndedAt)) {
        m_latestPress = made;
        return false;
    }
    // For a shortcut's key, accepted means "no shortcut": the key comes again as a plain press,
    // and is dropped in turn.
    event.accept();
    return true;
}

InputGuard::Delivery::Delivery(InputGuard& guard, const QEvent& event)
    : m_guard(guard)
    , m_previous(guard.m_delivering)
{
    if (fromWindowSystem(event))
        guard.m_delivering = true;
}

InputGuard::Delivery::~Delivery()
{
    m_guard.m_delivering = m_previous;
}

bool InputGuard::takesPress(const QInputEvent& press) const
{
    if (m_changing != 0)
        return false;
    // A program's press is not timed by its stamp, which need not be the window system's time.
    if (!fromWindowSystem(press))
        return true;
    const auto* key = press.type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(&press) : nullptr;
    if (key && key->isAutoRepeat())
        return false;
    const std::optional<qint64> made = madeAt(press);
    if (!made)
        return true;
    if (key && m_latestKeyRelease && m_latestKeyRelease->key == key->key() && m_latestKeyRelease->madeAt == *made)
        return false;
    return !m_changeMadeAt || !withinDoubleClickInterval(*made - *m_changeMadeAt);
}

bool InputGuard::takesCloseRequest(bool fromWindowSystem) const
{
    if (m_changing != 0)
        return false;
    return !fromWindowSystem || !m_changeEndedSteady || !withinDoubleClickInterval(m_steady() - *m_changeEndedSteady);
}

void InputGuard::beginChange()
{
    // The outermost change counts from the press whose handling made it.
    if (m_changing++ == 0)
        m_pendingMadeAt = m_delivering ? m_latestPress : std::nullopt;
}

void InputGuard::endChange()
{
    if (--m_changing != 0)
        return;
    const std::optional<qint64> now = inputNow();
    if (now)
        m_changeEndedAt = now;
    // One that no press made (a screen reader's, the program's own) counts from its end.
    m_changeMadeAt = m_pendingMadeAt ? m_pendingMadeAt : now;
    m_changeEndedSteady = m_steady();
}

void InputGuard::change(const std::function<void()>& step)
{
    beginChange();
    const auto ended = qScopeGuard([this] { endChange(); });
    step();
}

void InputGuard::shown(bool restoredByWindowSystem)
{
    if (restoredByWindowSystem)
        return;
    beginChange();
    endChange();
}

} // namespace platform
