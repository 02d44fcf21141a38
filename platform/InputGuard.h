// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QPointer>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QInputEvent;
class QKeyEvent;

namespace platform {

// Which input is taken as the user meant it: one rule for the whole program. The application
// shows it every event it delivers, the buttons ask it about each press, the forms about each
// close request, and every change of what a window shows runs through it.
//
// What a window shows changes (a page change with its entry step, a form shown), and the user
// sees the change only some time after. What they did before that was aimed at what the window
// showed before:
// - A press (a mouse button, a key, a shortcut's key) made before the latest change had ended
//   is dropped, and so is every press that comes in while a change still runs. (While the
//   install runs, the window takes no input: it waits in the window system's queue and comes in
//   stamped with when it was made.)
// - A press on a button within the double-click interval after the press that made the change
//   does nothing: the second press of a double-click or of a key pressed twice. A change that
//   no press made counts from its end.
// - A key press that repeats never presses a button, so a held key is one press: one that the
//   window system marks as a repeat, and a press of the key just released with the release's
//   stamp, which is how X repeats a key (Qt marks such a pair only when it sees both at once).
// - The window system's request to close a window (its close control, the window manager's
//   close key) carries no time: one that comes in while a change runs, or within the double-click
//   interval after it ended, was most likely made before, and is refused.
// - A press that the window system did not deliver, or that carries no stamp, was made by a
//   program (a screen reader, say), not by a hand, whatever stamp it carries: taken, but not
//   while a change runs. Neither is any click while a change runs.
// - But a key the user typed while a screen reader listens is the user's, however it comes in.
//   Qt's bridge to the screen reader (AT-SPI) takes each key press and release the window system
//   delivers, asks the screen reader whether it keeps it, and if not hands the window a copy of
//   it, later, unstamped and as a program's event, in the order the keys came. Such a copy is
//   judged as the key it copies, by that key's stamp, by every rule above; a change its delivery
//   makes counts from its own press. A copy is told by what it carries (the key, its codes on the
//   keyboard, the window it went to) against the keys held back, in their order; a key the
//   screen reader kept is passed over when a later one comes back. Keys are noted as held back
//   only while a screen reader is on (QAccessible::isActive()), and only those the window system
//   delivered: a program's own press is never taken for one.
//
// Whether a person can use a control at all (shown, enabled) is not for this class to say but
// for isUsable (Usable.h), which the controls ask beside it.
//
// Time is the window system's: presses carry its stamps (QInputEvent::timestamp(): on X the
// server's time in milliseconds, 32 bits, which run round every 49.7 days; on macOS the time
// since start-up). Now, on that clock, is the latest stamp that came in plus what the steady
// clock the guard is handed has counted since; a close request is judged by the steady clock.
class InputGuard
{
    // Whose input is being delivered: a change made meanwhile counts from that one's latest press.
    enum class Delivering { Nobody, WindowSystem, BridgeCopy };

public:
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    explicit InputGuard(Clock steadyMilliseconds);

    // Shown every event before the application delivers it to receiver: notes the window
    // system's time, the key releases and the keys a screen reader's bridge may hold back, gives
    // the bridge's copy of one the stamp of the key it copies, and says whether the event is a
    // press to drop (the application then takes it as handled).
    bool dropsInput(const QObject& receiver, QEvent& event);

    // The delivery of one event, for as long as this lives: a change made meanwhile was made by
    // the latest press of the same hand (the window system's, or the copies a screen reader's
    // bridge gives back), and counts from it. Made around every delivery that dropsInput let pass.
    class Delivery
    {
    public:
        Delivery(InputGuard& guard, const QEvent& event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        InputGuard& m_guard;
        Delivering m_previous;
        const QEvent* m_copy = nullptr; // the copy whose delivery this is, from its window on
    };

    // Whether a mouse or key press on a button may act on it.
    bool takesPress(const QInputEvent& press) const;
    // Whether a click, which a press or a program makes, may act now.
    bool takesClick() const { return m_changing == 0; }
    // Whether a request to close a window may proceed: one from the window system, or the
    // program's own.
    bool takesCloseRequest(bool fromWindowSystem) const;

    // Runs step, which changes what a window shows. The change is over once step has returned,
    // and also when it fails: whatever it left on the screen is what the user sees next.
    void change(const std::function<void()>& step);
    // A window was shown: by the program, a change; given back by the window system after being
    // minimised, what it shows is what it showed before.
    void shown(bool restoredByWindowSystem);

private:
    // A press as the user made it: when, on the input clock, and whether it is a held key's
    // repeat.
    struct Made
    {
        qint64 at;
        bool repeat;
    };
    // A key press or release that the window system delivered to a window while a screen reader
    // listened, which the bridge may hold back and give back as a copy.
    struct HeldBack
    {
        QPointer<const QObject> receiver;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        quint32 virtualKey;
        bool autoRepeat;
        quint64 stamp;
        Made made;
    };
    // A copy that the bridge gave back, from when it came in until its delivery ends.
    struct Copy
    {
        const QEvent* event;
        Made made;
        bool delivering;
    };

    // The moment an input event was made, on the input clock; nothing for an event without a
    // stamp.
    std::optional<qint64> madeAt(const QInputEvent& event) const;
    std::optional<qint64> inputNow() const;
    static bool withinDoubleClickInterval(qint64 milliseconds);
    // Whether a key press the window system delivered, made at made, repeats a held key.
    bool repeatsHeldKey(const QKeyEvent& press, qint64 made) const;
    bool takesPressMade(Made made) const;
    const Copy* copyOf(const QEvent& event) const;
    Copy* copyOf(const QEvent& event);
    // Notes a key event that the window system delivered to receiver, on its first way in, as one
    // the bridge may hold back; on its way on from the window to the control, as one it did not.
    void noteHeldBack(const QObject& receiver, const QKeyEvent& event, Made made);
    // When the event is the bridge's copy of a key held back: stamps it as that key, notes it as
    // a copy being delivered and says when the key was made.
    std::optional<qint64> adoptCopy(const QObject& receiver, QEvent& event);
    void forgetCopy(const QEvent& event);
    void beginChange();
    void endChange();

    struct Stamped
    {
        qint64 madeAt;
        qint64 steadyAt; // when it came in
    };
    struct KeyRelease
    {
        int key;
        qint64 madeAt;
    };

    Clock m_steady;
    std::optional<Stamped> m_latestInput;
    std::optional<qint64> m_latestPress; // input clock
    std::optional<KeyRelease> m_latestKeyRelease;
    std::deque<HeldBack> m_heldBack;           // in the order they came
    std::vector<Copy> m_copies;                // the copies being delivered, the innermost last
    std::optional<qint64> m_latestCopiedPress; // input clock: the latest press the copies brought
    Delivering m_delivering = Delivering::Nobody;
    int m_changing = 0;
    std::optional<qint64> m_changeMadeAt;     // input clock: what the latest change counts from
    std::optional<qint64> m_pendingMadeAt;    // the press that made the change that runs
    std::optional<qint64> m_changeEndedAt;    // input clock: presses made before it are dropped
    std::optional<qint64> m_changeEndedSteady; // steady clock: for the close requests
};

} // namespace platform
