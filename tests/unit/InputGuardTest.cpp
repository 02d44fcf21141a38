// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The input guard alone, fed as the application feeds it: events with the window system's
// stamps, each delivered through the guard, on a steady clock that moves only as a row says.
// Every row holds as well with a screen reader on, its bridge holding back each key until the
// screen reader has let it pass, and some rows hold only there.

#include "ScreenReaderOn.h"
#include "platform/InputGuard.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpontaneKeyEvent>
#include <QStyleHints>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// How the latest change came about.
enum class Change {
    ByClick,      // a click's release ran it, as Next does a page change
    ByProgram,    // no input was being delivered (a screen reader's press, the program itself)
    ByTimer,      // a timer's event was being delivered, 5 s after the last press
    Shown,        // a window shown by the program, from a handler of no input
    Restored,     // a window given back by the window system after being minimised: no change
    FailingClick, // a click's release ran it and its step failed, as the missing payload does
    BySpace,      // with a screen reader: Space's release ran it, its copy given back by the
                  // bridge once Tab had been typed (and held back) 100 ms after the press
};

// What comes next, made `at` milliseconds after the moment the change counts from (for a close
// request: `at` milliseconds by the steady clock after the change ended).
enum class Input {
    Click,                // a mouse press and its release
    Space,                // a key pressed afresh: its release and press 50 ms apart
    SpaceRepeatedByFlag,  // a held key's repeat that the window system marks: a press alone, as
                          // macOS repeats
    SpaceRepeatedByStamp, // a held key's repeat as X sends it: a release and a press, one stamp
    PressWithoutStamp,    // a press a program made
    ProgramStampedPress,  // a press a program made and stamped by a clock of its own, far behind
                          // the window system's
    ProgramClick,         // a click that no press made (a screen reader's)
    RadioClick,           // a mouse press and its release on a radio button, which asks nothing
                          // more than whether the press came through
    Tab,                  // keys that press nothing but move the focus or a radio button's
    ArrowKey,             // selection: whether they came through
    CloseByWindowSystem,  // the title bar's close control
    CloseByProgram,       // Close()
    // With a screen reader, whose bridge holds back each key until the screen reader lets it
    // pass, then gives a copy of it:
    SpaceRepeatedCopiedBehind, // a held key's repeat as X sends it, copied once the next
                               // repeat, 40 ms on, has been held back too
    SpaceAfterAKeptKey,        // a press of Space after a key the screen reader kept for itself
                               // (its press and release, 500 and 450 ms before)
    ProgramPressWhileHeldBack, // a program's unstamped press to the control while Space, made
                               // then, is held back: the row is whether the program's acts
    SpaceHeldBackOverTheChange, // Space made `at` ms after the click's release, before the
                                // change; its copy given back once the change has ended
    SpaceAfterOneLetPass,       // a press of Space after a press and release of it 560 and 510 ms
                                // before that the bridge let pass without holding them back
};

struct Row
{
    std::string name;
    Change change;
    Input input;
    qint64 at;
    bool taken;
    bool during = false;      // made and handed over while the change still runs
    qint64 changeTakes = 5;   // how long the change's step runs, by the steady clock
    quint64 pressedAt = 5'000'000; // the stamp of the press before the change
    bool screenReader = false; // on, its bridge holding back every key
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

constexpr qint64 kHeld = 10; // a click's press to its release

// As the window system delivers it; stamped in 32 bits, as X stamps.
std::unique_ptr<QInputEvent> spontaneous(std::unique_ptr<QInputEvent> event, quint64 stamp)
{
    event->setTimestamp(quint32(stamp));
    QSpontaneKeyEvent::setSpontaneous(event.get());
    return event;
}

std::unique_ptr<QInputEvent> mouse(QEvent::Type type, quint64 stamp)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    return spontaneous(std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, held,
                                                     Qt::NoModifier),
                       stamp);
}

// A key as X delivers it: with its key code and key symbol.
std::unique_ptr<QInputEvent> key(QEvent::Type type, Qt::Key key, quint64 stamp, const QString& text = {},
                                 bool autoRepeat = false)
{
    struct Codes
    {
        Qt::Key key;
        quint32 code;
        quint32 symbol;
    };
    static const Codes codes[] = {
        {Qt::Key_Space, 65, 0x20}, {Qt::Key_Tab, 23, 0xff09}, {Qt::Key_Down, 116, 0xff54}, {Qt::Key_Plus, 86, 0xffab}};
    Codes found{};
    for (const Codes& known : codes)
        if (known.key == key)
            found = known;
    return spontaneous(std::make_unique<QKeyEvent>(type, key, Qt::NoModifier, found.code, found.symbol, 0, text,
                                                   autoRepeat),
                       stamp);
}

std::unique_ptr<QInputEvent> space(QEvent::Type type, quint64 stamp, bool autoRepeat = false)
{
    return key(type, Qt::Key_Space, stamp, QStringLiteral(" "), autoRepeat);
}

// As a program sends it: not the window system's, whatever its stamp.
std::unique_ptr<QInputEvent> programSpace(quint64 stamp)
{
    auto press = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    press->setTimestamp(quint32(stamp));
    return press;
}

// The guard on a clock of the row's making, fed as Application::notify feeds it.
struct Rig
{
    explicit Rig(bool screenReader)
    {
        if (screenReader)
            on.emplace();
    }

    qint64 steady = 1'000'000;
    platform::InputGuard guard{[this] { return steady; }};
    std::optional<ScreenReaderOn> on; // and its bridge holds back every key the window system delivers
    QObject window;                   // where the window system delivers input
    QObject control;                  // where the window hands it on: the one with the focus
    std::deque<std::unique_ptr<QKeyEvent>> heldBack; // the bridge's copies, in order

    // Delivers an event as the application does, to the window and from there to the control:
    // through the guard, and while whileDelivered runs, as the event being delivered there.
    // Whether the guard let it through. With a screen reader on, a key comes in only as the
    // bridge's copy, which the bridge gives back at once.
    bool deliver(QEvent& event, const std::function<void()>& whileDelivered = {})
    {
        if (on && event.spontaneous() && (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease)) {
            const size_t before = heldBack.size();
            hold(static_cast<QKeyEvent&>(event));
            return heldBack.size() > before && giveBack(whileDelivered);
        }
        return letPass(event, whileDelivered);
    }

    // Delivers an event to the window and the control, as the bridge lets a key pass that it
    // does not hold back (where no screen reader asks for the keys).
    bool letPass(QEvent& event, const std::function<void()>& whileDelivered = {})
    {
        if (guard.dropsInput(window, event))
            return false;
        const platform::InputGuard::Delivery atWindow(guard, event);
        if (guard.dropsInput(control, event))
            return false;
        const platform::InputGuard::Delivery atControl(guard, event);
        m_delivered = &event;
        if (whileDelivered)
            whileDelivered();
        return true;
    }

    // A press that reaches a button: whether it acts there.
    bool press(QInputEvent& event)
    {
        bool acted = false;
        deliver(event, [&] { acted = takesDeliveredPress(); });
        return acted;
    }

    // A key the window system delivers to the window, where the bridge takes it and holds back
    // a copy, if the guard lets it through.
    void hold(QInputEvent& event)
    {
        auto& key = static_cast<QKeyEvent&>(event);
        if (guard.dropsInput(window, key))
            return;
        const platform::InputGuard::Delivery delivery(guard, key);
        heldBack.push_back(std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                                       key.isAutoRepeat(), key.count()));
    }

    // The bridge gives back the copy of the first key it holds, the screen reader having let it
    // pass: posted to the window, without the window system's stamp. Whether the guard let it
    // through; for a press, whether it acts on a button.
    bool giveBack(const std::function<void()>& whileDelivered = {})
    {
        const std::unique_ptr<QKeyEvent> copy = std::move(heldBack.front());
        heldBack.pop_front();
        return deliver(*copy, whileDelivered);
    }
    bool giveBackPress()
    {
        bool acted = false;
        giveBack([&] { acted = takesDeliveredPress(); });
        return acted;
    }
    // The screen reader keeps the first key held back for itself: the bridge drops it.
    void keep() { heldBack.pop_front(); }

    // A press a program sends the control directly: whether it acts there.
    bool sendToControl(QInputEvent& press)
    {
        if (guard.dropsInput(control, press))
            return false;
        const platform::InputGuard::Delivery delivery(guard, press);
        return guard.takesPress(press);
    }

private:
    bool takesDeliveredPress() const { return guard.takesPress(static_cast<const QInputEvent&>(*m_delivered)); }

    const QEvent* m_delivered = nullptr; // the event being delivered to the control
};

class InputGuardTest : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400)
            << "the rows are timed for the usual double-click interval";
    }
};

// Whether the row's input is taken; `stamp` is when it was made.
bool apply(Rig& rig, Input input, quint64 stamp, qint64 sinceEnd)
{
    switch (input) {
    case Input::Click: {
        const bool taken = rig.press(*mouse(QEvent::MouseButtonPress, stamp));
        rig.deliver(*mouse(QEvent::MouseButtonRelease, stamp + kHeld));
        return taken;
    }
    case Input::Space:
        rig.deliver(*space(QEvent::KeyRelease, stamp - 50));
        return rig.press(*space(QEvent::KeyPress, stamp));
    case Input::SpaceRepeatedByFlag:
        return rig.press(*space(QEvent::KeyPress, stamp, true));
    case Input::SpaceRepeatedByStamp:
        rig.deliver(*space(QEvent::KeyRelease, stamp));
        return rig.press(*space(QEvent::KeyPress, stamp));
    case Input::PressWithoutStamp:
        return rig.press(*space(QEvent::KeyPress, 0));
    case Input::ProgramStampedPress:
        return rig.press(*programSpace(1));
    case Input::RadioClick: {
        const bool taken = rig.deliver(*mouse(QEvent::MouseButtonPress, stamp));
        rig.deliver(*mouse(QEvent::MouseButtonRelease, stamp + kHeld));
        return taken;
    }
    case Input::Tab:
        return rig.deliver(*key(QEvent::KeyPress, Qt::Key_Tab, stamp));
    case Input::ArrowKey:
        return rig.deliver(*key(QEvent::KeyPress, Qt::Key_Down, stamp));
    case Input::ProgramClick:
        return rig.guard.takesClick();
    case Input::CloseByWindowSystem:
    case Input::CloseByProgram:
        rig.steady += sinceEnd;
        return rig.guard.takesCloseRequest(input == Input::CloseByWindowSystem);
    case Input::SpaceRepeatedCopiedBehind:
        rig.hold(*space(QEvent::KeyRelease, stamp));
        rig.hold(*space(QEvent::KeyPress, stamp));
        rig.hold(*space(QEvent::KeyRelease, stamp + 40));
        rig.hold(*space(QEvent::KeyPress, stamp + 40));
        rig.giveBack();
        return rig.giveBackPress();
    case Input::SpaceAfterAKeptKey:
        // The keypad's plus: Orca's key to read the whole window.
        rig.hold(*key(QEvent::KeyPress, Qt::Key_Plus, stamp - 500));
        rig.hold(*key(QEvent::KeyRelease, Qt::Key_Plus, stamp - 450));
        rig.keep();
        rig.keep();
        return rig.press(*space(QEvent::KeyPress, stamp));
    case Input::ProgramPressWhileHeldBack: {
        rig.hold(*space(QEvent::KeyPress, stamp));
        const bool taken = rig.sendToControl(*programSpace(0));
        rig.giveBack();
        return taken;
    }
    case Input::SpaceAfterOneLetPass:
        rig.letPass(*space(QEvent::KeyPress, stamp - 560));
        rig.letPass(*space(QEvent::KeyRelease, stamp - 510));
        return rig.press(*space(QEvent::KeyPress, stamp));
    case Input::SpaceHeldBackOverTheChange:
        return rig.giveBackPress(); // held back before the change
    }
    return false;
}

TEST_P(InputGuardTest, takesOrRefusesTheInputThatFollowsAChange)
{
    const Row& row = GetParam();
    Rig rig(row.screenReader);
    const quint64 pressed = row.pressedAt;
    // The moment the change counts from, on the input clock.
    quint64 counted = pressed;
    std::optional<bool> taken;
    const auto step = [&] {
        rig.steady += row.changeTakes;
        if (row.during)
            taken = apply(rig, row.input, counted + quint64(row.at), row.at);
        if (row.change == Change::FailingClick)
            throw std::runtime_error("Resource 999 not found");
    };

    if (row.change != Change::BySpace) {
        ASSERT_TRUE(rig.press(*mouse(QEvent::MouseButtonPress, pressed)));
    }
    switch (row.change) {
    case Change::ByClick:
        rig.deliver(*mouse(QEvent::MouseButtonRelease, pressed + kHeld), [&] { rig.guard.change(step); });
        break;
    case Change::FailingClick:
        EXPECT_THROW(rig.deliver(*mouse(QEvent::MouseButtonRelease, pressed + kHeld), [&] { rig.guard.change(step); }),
                     std::runtime_error);
        break;
    case Change::ByProgram:
        rig.deliver(*mouse(QEvent::MouseButtonRelease, pressed + kHeld));
        if (row.input == Input::SpaceHeldBackOverTheChange)
            rig.hold(*space(QEvent::KeyPress, pressed + kHeld + quint64(row.at)));
        rig.guard.change(step);
        counted = pressed + kHeld + quint64(row.changeTakes);
        break;
    case Change::ByTimer: {
        rig.deliver(*mouse(QEvent::MouseButtonRelease, pressed + kHeld));
        rig.steady += 5000;
        QTimerEvent timer(1);
        rig.deliver(timer, [&] { rig.guard.change(step); });
        counted = pressed + kHeld + 5000 + quint64(row.changeTakes);
        break;
    }
    case Change::BySpace:
        rig.hold(*space(QEvent::KeyPress, pressed));
        rig.hold(*space(QEvent::KeyRelease, pressed + kHeld));
        rig.hold(*key(QEvent::KeyPress, Qt::Key_Tab, pressed + 100));
        ASSERT_TRUE(rig.giveBackPress());
        rig.giveBack([&] { rig.guard.change(step); });
        rig.giveBack(); // the Tab, made before the change ended
        break;
    case Change::Shown:
    case Change::Restored:
        rig.deliver(*mouse(QEvent::MouseButtonRelease, pressed + kHeld));
        rig.guard.shown(row.change == Change::Restored);
        counted = pressed + kHeld;
        break;
    }
    if (!row.during)
        taken = apply(rig, row.input, counted + quint64(row.at), row.at);
    ASSERT_TRUE(taken.has_value()) << "the row's input was never made";
    EXPECT_EQ(*taken, row.taken);
}

// Moments near the end of X's 32-bit time, which runs round every 49.7 days.
constexpr quint64 kBeforeWrap = (quint64(1) << 32) - 100;

const Row kRows[] = {
    // The second press of a double-click, counted from the press that made the change.
    {"clickAfter40ms_refused", Change::ByClick, Input::Click, 40, false},
    {"clickAfter200ms_refused", Change::ByClick, Input::Click, 200, false},
    {"clickAfter600ms_taken", Change::ByClick, Input::Click, 600, true},
    // 405 ms after the press is only 395 ms after the release that made the change.
    {"clickAfter405msFromThePress_taken", Change::ByClick, Input::Click, 405, true},
    {"spaceAfter120ms_refused", Change::ByClick, Input::Space, 120, false},
    {"spaceAfter600ms_taken", Change::ByClick, Input::Space, 600, true},
    // A held key is one press, however late its repeats come.
    {"heldKeyRepeatMarked_refused", Change::ByClick, Input::SpaceRepeatedByFlag, 700, false},
    {"heldKeyRepeatAsXSendsIt_refused", Change::ByClick, Input::SpaceRepeatedByStamp, 700, false},
    {"heldKeyRepeatLongAfter_refused", Change::ByClick, Input::SpaceRepeatedByStamp, 30'000, false},
    // Made while a long change ran (the install), handed over once it had ended.
    {"clickMadeDuringTheChange_refused", Change::ByClick, Input::Click, 1000, false, false, 3000},
    {"clickMadeJustBeforeTheChangeEnded_refused", Change::ByClick, Input::Click, 3000, false, false, 3000},
    {"clickMadeJustAfterALongChange_taken", Change::ByClick, Input::Click, 3100, true, false, 3000},
    // Handed over while the change still runs (the install hands over what waited).
    {"clickWhileTheChangeRuns_refused", Change::ByClick, Input::Click, 1000, false, true, 3000},
    {"spaceWhileTheChangeRuns_refused", Change::ByClick, Input::Space, 1000, false, true, 3000},
    {"pressWithoutStampWhileTheChangeRuns_refused", Change::ByClick, Input::PressWithoutStamp, 0, false, true},
    {"programClickWhileTheChangeRuns_refused", Change::ByClick, Input::ProgramClick, 0, false, true},
    {"closeByWindowSystemWhileTheChangeRuns_refused", Change::ByClick, Input::CloseByWindowSystem, 0, false, true},
    {"closeByProgramWhileTheChangeRuns_refused", Change::ByClick, Input::CloseByProgram, 0, false, true},
    // A program's press carries no stamp: no hand made it.
    {"pressWithoutStampAfter40ms_taken", Change::ByClick, Input::PressWithoutStamp, 40, true},
    // Nor is a program's stamp the window system's time: its press is not timed by it.
    {"programsStampedPressAfterTheChange_taken", Change::ByClick, Input::ProgramStampedPress, 40, true},
    {"programsStampedPressWhileTheChangeRuns_refused", Change::ByClick, Input::ProgramStampedPress, 0, false, true},
    {"programClickAfterTheChange_taken", Change::ByClick, Input::ProgramClick, 0, true},
    // The close control carries no time either: judged by the steady clock from the change's end.
    {"closeByWindowSystem100msAfter_refused", Change::ByClick, Input::CloseByWindowSystem, 100, false},
    {"closeByWindowSystem600msAfter_taken", Change::ByClick, Input::CloseByWindowSystem, 600, true},
    {"closeByProgram100msAfter_taken", Change::ByClick, Input::CloseByProgram, 100, true},
    // Across the run-round of X's time: 200 and 600 ms after, stamped 100 and 500.
    {"clickAfter200msAcrossTheWrap_refused", Change::ByClick, Input::Click, 200, false, false, 5, kBeforeWrap},
    {"clickAfter600msAcrossTheWrap_taken", Change::ByClick, Input::Click, 600, true, false, 5, kBeforeWrap},
    // A step that fails still changed what the window shows (Finish after a failed install).
    {"clickAfter40msAfterAFailedStep_refused", Change::FailingClick, Input::Click, 40, false},
    {"clickAfter600msAfterAFailedStep_taken", Change::FailingClick, Input::Click, 600, true},
    // No press made the change: it counts from its end, the latest press being long before.
    {"clickAfter200msAfterAProgramsChange_refused", Change::ByProgram, Input::Click, 200, false, false, 5000},
    {"spaceInTheMillisecondOfTheChange_refused", Change::ByProgram, Input::Space, 0, false},
    // Nor when a timer made it, however long after the last press.
    {"clickAfter200msAfterATimersChange_refused", Change::ByTimer, Input::Click, 200, false},
    // A radio button takes every press made once the change had ended, from its last millisecond.
    {"radioClickInTheMillisecondTheChangeEnded_taken", Change::ByProgram, Input::RadioClick, 0, true},
    {"radioClickAMillisecondBeforeTheChangeEnded_refused", Change::ByProgram, Input::RadioClick, -1, false},
    // Keys that press nothing, made during the install and handed over after it, move nothing.
    {"tabMadeDuringTheChange_refused", Change::ByClick, Input::Tab, 1000, false, false, 3000},
    {"arrowKeyMadeDuringTheChange_refused", Change::ByClick, Input::ArrowKey, 1000, false, false, 3000},
    {"tabMadeAfterTheChange_taken", Change::ByClick, Input::Tab, 3100, true, false, 3000},
    {"clickAfter40msAfterAWindowWasShown_refused", Change::Shown, Input::Click, 40, false},
    // Given back after being minimised, the window shows what it showed before.
    {"clickAfter40msAfterAWindowWasRestored_taken", Change::Restored, Input::Click, 40, true},
};

// With a screen reader on, whose bridge holds back every key the window system delivers until the
// screen reader has let it pass, and then gives the window a copy of it, unstamped.
const Row kScreenReaderRows[] = {
    // A held key's repeat, copied once the next repeat has come in and been held back too.
    {"heldKeyRepeatCopiedBehindTheNext_refused", Change::ByClick, Input::SpaceRepeatedCopiedBehind, 700, false},
    // Made before a change that no press made, and given back after it.
    {"spaceHeldBackOverAProgramsChange_refused", Change::ByProgram, Input::SpaceHeldBackOverTheChange, 1, false},
    // Space's copy made the change: it counts from Space's press, not from the end nor from the
    // Tab typed meanwhile.
    {"clickAfter405msAfterASpacesChange_taken", Change::BySpace, Input::Click, 405, true},
    {"spaceAfter200msAfterASpacesChange_refused", Change::BySpace, Input::Space, 200, false},
    // A key the screen reader kept lends the next key no stamp, nor one the bridge let pass.
    {"spaceAfterAKeyTheScreenReaderKept_taken", Change::ByClick, Input::SpaceAfterAKeptKey, 600, true},
    {"spaceAfterOneTheBridgeLetPass_taken", Change::ByClick, Input::SpaceAfterOneLetPass, 600, true},
    // Nor does the key held back lend one to a press a program makes meanwhile.
    {"programsPressWhileSpaceIsHeldBack_taken", Change::ByClick, Input::ProgramPressWhileHeldBack, 40, true},
};

// Every row as it is, again with a screen reader on (the same outcome: the bridge's copies are
// judged as the keys they copy), and the rows that only a screen reader's bridge makes.
std::vector<Row> allRows()
{
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    for (Row row : kRows) {
        row.name.insert(row.name.rfind('_'), "WithAScreenReader");
        row.screenReader = true;
        rows.push_back(row);
    }
    for (Row row : kScreenReaderRows) {
        row.screenReader = true;
        rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, InputGuardTest, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
