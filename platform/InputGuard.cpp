// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/InputGuard.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// What the guard refuses and why, for whoever asks why a press or a close request did nothing:
// off unless switched on (QT_LOGGING_RULES="quol.input.debug=true").
Q_LOGGING_CATEGORY(lcInput, "quol.input", QtWarningMsg)

// The keys held back that are remembered. The bridge gives each back as soon as the screen
// reader answers, or 100 ms after asking without an answer; keys that never come back (those
// the screen reader keeps for itself, or one for a window a dialog holds) are passed over when a
// later one does, and where nothing holds keys back, each is forgotten on its way to the control.
// This bounds what is left where none of that happens.
constexpr std::size_t kHeldBackRemembered = 64;

bool isKey(const QEvent& event)
{
    return event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
}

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

bool InputGuard::repeatsHeldKey(const QKeyEvent& press, qint64 made) const
{
    return press.isAutoRepeat()
        || (m_latestKeyRelease && m_latestKeyRelease->key == press.key() && m_latestKeyRelease->madeAt == made);
}

const InputGuard::Copy* InputGuard::copyOf(const QEvent& event) const
{
    const auto found = std::find_if(m_copies.rbegin(), m_copies.rend(),
                                    [&event](const Copy& copy) { return copy.event == &event; });
    return found == m_copies.rend() ? nullptr : &*found;
}

InputGuard::Copy* InputGuard::copyOf(const QEvent& event)
{
    return const_cast<Copy*>(std::as_const(*this).copyOf(event));
}

void InputGuard::noteHeldBack(const QObject& receiver, const QKeyEvent& event, Made made)
{
    // The same key on its way on from the window to the control: the bridge let it pass.
    if (!m_heldBack.empty()) {
        const HeldBack& latest = m_heldBack.back();
        if (latest.type == event.type() && latest.key == event.key() && latest.scanCode == event.nativeScanCode()
            && latest.made.at == made.at) {
            m_heldBack.pop_back();
            return;
        }
    }
    if (!QAccessible::isActive())
        return;
    m_heldBack.push_back({&receiver, event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                          event.nativeVirtualKey(), event.isAutoRepeat(), event.timestamp(), made});
    if (m_heldBack.size() > kHeldBackRemembered)
        m_heldBack.pop_front();
}

std::optional<qint64> InputGuard::adoptCopy(const QObject& receiver, QEvent& event)
{
    // The bridge's copy carries everything of the key but its stamp and where it came from.
    if (m_heldBack.empty() || !isKey(event) || event.spontaneous())
        return std::nullopt;
    auto& key = static_cast<QKeyEvent&>(event);
    if (key.timestamp() != 0)
        return std::nullopt;
    const auto copied = std::find_if(m_heldBack.begin(), m_heldBack.end(), [&](const HeldBack& held) {
        return held.receiver == &receiver && held.type == key.type() && held.key == key.key()
            && held.modifiers == key.modifiers() && held.scanCode == key.nativeScanCode()
            && held.virtualKey == key.nativeVirtualKey() && held.autoRepeat == key.isAutoRepeat();
    });
    if (copied == m_heldBack.end())
        return std::nullopt;
    const HeldBack held = *copied;
    // Those before it the screen reader kept.
    m_heldBack.erase(m_heldBack.begin(), std::next(copied));
    // Qt's own handling of the copy (the shortcut check it makes for a key it did not get from
    // the window system) sees when the key was made.
    key.setTimestamp(held.stamp);
    m_copies.push_back({&event, held.made, false});
    return held.made.at;
}

void InputGuard::forgetCopy(const QEvent& event)
{
    const auto found = std::find_if(m_copies.begin(), m_copies.end(),
                                    [&event](const Copy& copy) { return copy.event == &event; });
    if (found != m_copies.end())
        m_copies.erase(found);
}

bool InputGuard::dropsInput(const QObject& receiver, QEvent& event)
{
    if (!event.isInputEvent())
        return false;
    std::optional<qint64> made;
    bool copied = false;
    if (const Copy* copy = copyOf(event)) {
        // On its way on from the window to the control.
        made = copy->made.at;
        copied = true;
    } else if (fromWindowSystem(event)) {
        made = madeAt(static_cast<QInputEvent&>(event));
        if (!made)
            return false;
        // The same event passes here again on its way from the window to the control.
        if (!m_latestInput || m_latestInput->madeAt != *made)
            m_latestInput = Stamped{*made, m_steady()};
        if (event.type() == QEvent::KeyRelease)
            m_latestKeyRelease = KeyRelease{static_cast<QKeyEvent&>(event).key(), *made};
    } else {
        made = adoptCopy(receiver, event);
        if (!made)
            return false;
        copied = true;
    }
    const auto heldBack = [&] {
        if (!copied && isKey(event)) {
            const auto& key = static_cast<const QKeyEvent&>(event);
            noteHeldBack(receiver, key, {*made, event.type() == QEvent::KeyPress && repeatsHeldKey(key, *made)});
        }
    };
    // A release whose press was dropped does nothing; one whose press was taken must come
    // through, or the control would stay held down.
    if (!isPress(event)) {
        heldBack();
        return false;
    }
    if (m_changing == 0 && (!m_changeEndedAt || *made >= *m_changeEndedAt)) {
        (copied ? m_latestCopiedPress : m_latestPress) = made;
        heldBack();
        return false;
    }
    if (m_changing != 0)
        qCDebug(lcInput) << "dropped" << event.type() << "made at" << *made << "while a change runs";
    else
        qCDebug(lcInput) << "dropped" << event.type() << "made at" << *made << "before the change that ended at"
                         << *m_changeEndedAt;
    // For a shortcut's key, accepted means "no shortcut": the key comes again as a plain press,
    // and is dropped in turn.
    event.accept();
    if (copied)
        forgetCopy(event);
    return true;
}

InputGuard::Delivery::Delivery(InputGuard& guard, const QEvent& event)
    : m_guard(guard)
    , m_previous(guard.m_delivering)
{
    if (Copy* copy = event.isInputEvent() ? guard.copyOf(event) : nullptr) {
        guard.m_delivering = Delivering::BridgeCopy;
        if (!copy->delivering) {
            copy->delivering = true;
            m_copy = &event;
        }
    } else if (fromWindowSystem(event)) {
        guard.m_delivering = Delivering::WindowSystem;
    }
}

InputGuard::Delivery::~Delivery()
{
    m_guard.m_delivering = m_previous;
    if (m_copy)
        m_guard.forgetCopy(*m_copy);
}

bool InputGuard::takesPressMade(Made made) const
{
    if (made.repeat) {
        qCDebug(lcInput) << "refused a press made at" << made.at << "that repeats a held key";
        return false;
    }
    if (m_changeMadeAt && withinDoubleClickInterval(made.at - *m_changeMadeAt)) {
        qCDebug(lcInput) << "refused a press made at" << made.at << "within the double-click interval of"
                         << *m_changeMadeAt << "which made the last change";
        return false;
    }
    return true;
}

bool InputGuard::takesPress(const QInputEvent& press) const
{
    if (m_changing != 0) {
        qCDebug(lcInput) << "refused a press while a change runs";
        return false;
    }
    if (const Copy* copy = copyOf(press))
        return takesPressMade(copy->made);
    // A program's press is not timed by its stamp, which need not be the window system's time.
    if (!fromWindowSystem(press))
        return true;
    const auto* key = press.type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(&press) : nullptr;
    if (key && key->isAutoRepeat()) {
        qCDebug(lcInput) << "refused a key's repeat";
        return false;
    }
    const std::optional<qint64> made = madeAt(press);
    if (!made)
        return true;
    return takesPressMade({*made, key && repeatsHeldKey(*key, *made)});
}

bool InputGuard::takesCloseRequest(bool fromWindowSystem) const
{
    if (m_changing != 0) {
        qCDebug(lcInput) << "refused a close request while a change runs";
        return false;
    }
    if (fromWindowSystem && m_changeEndedSteady && withinDoubleClickInterval(m_steady() - *m_changeEndedSteady)) {
        qCDebug(lcInput) << "refused the window system's close request" << m_steady() - *m_changeEndedSteady
                         << "ms after a change ended";
        return false;
    }
    qCDebug(lcInput) << "took a close request" << (fromWindowSystem ? "from the window system" : "from the program");
    return true;
}

void InputGuard::beginChange()
{
    // The outermost change counts from the press whose handling made it.
    if (m_changing++ == 0) {
        switch (m_delivering) {
        case Delivering::WindowSystem:
            m_pendingMadeAt = m_latestPress;
            break;
        case Delivering::BridgeCopy:
            m_pendingMadeAt = m_latestCopiedPress;
            break;
        case Delivering::Nobody:
            m_pendingMadeAt = std::nullopt;
            break;
        }
    }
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
