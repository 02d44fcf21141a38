// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// Presses made soon after what a window shows has changed, and input made while the install kept
// the window busy: the second click of a double-click, a key pressed twice, a click made during
// the install must not act on a page the user has not yet seen.
//
// The presses go the window system's way in (QWindowSystemInterface, as the platform plugin
// sends them, double-click detection included), stamped with the moments the rows give. The
// application's steady clock stands still (TestApplication), so the stamps alone decide, however
// loaded the machine is.

#include "TestApplication.h"
#include "TimedInput.h"
#include "WizardDriver.h"

#include <QStyleHints>

#include <utility>

namespace {

using guitest::HeldKey;
using guitest::kHeld;
using guitest::PressClock;
using guitest::Way;

// What a person sees of the setup window: its page, or that it is gone.
std::string Shown()
{
    if (!MainForm->isVisible())
        return "closed";
    static const char* pages[] = {"Welcome", "Licence", "Ready", "Installing"};
    return pages[MainForm->ui->TabControl1->TabIndex()];
}

// A button pressed some milliseconds after the press that changed what lies under it, and what
// the window shows afterwards.
struct PressRow
{
    const char* button; // Install, Back, Cancel, Finish, or the question's Yes and No
    Way way;
    ulong after;
    const char* shows;
};

void PrintTo(const PressRow& row, std::ostream* out)
{
    *out << row.button << (row.way == Way::Mouse ? " clicked " : " pressed by Space ") << row.after << " ms after";
}

// The program's windows, with presses timed for the usual double-click interval.
class TimedPresses : public WizardFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WizardFixture::SetUp());
        ASSERT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400)
            << "the rows are timed for the usual double-click interval";
    }

    // Ends a question left open, long after it came up, with No.
    static void answerNoLater(ulong at) { PressClock::press(ExitForm->ui->Button2, Way::Mouse, at + 2000); }
};

class PressTimingTest : public TimedPresses, public ::testing::WithParamInterface<PressRow>
{
};

TEST_P(PressTimingTest, pressWithinTheDoubleClickIntervalAfterThePageChangedDoesNothing)
{
    const PressRow& row = GetParam();
    const std::string button = row.button;
    if ((button == "Install" || button == "Finish") && InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    // The page that the change starts from, reached the usual way.
    if (button == "Install") {
        ASSERT_NO_FATAL_FAILURE(goTo(Licence));
        click(ui().AcceptRadio);
    } else if (button == "Back" || button == "Finish") {
        ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    }
    const ulong changed = PressClock::later();
    const ulong pressed = changed + row.after;
    std::string shows;

    if (button == "Install") {
        PressClock::press(ui().NextButton, row.way, changed); // to the Ready page: Next reads Install
        ASSERT_EQ(Shown(), "Ready");
        PressClock::press(ui().NextButton, row.way, pressed);
        shows = Shown();
    } else if (button == "Back") {
        PressClock::press(ui().BackButton, row.way, changed); // to the Licence page
        ASSERT_EQ(Shown(), "Licence");
        PressClock::press(ui().BackButton, row.way, pressed);
        shows = Shown();
    } else if (button == "Cancel") {
        PressClock::press(ui().NextButton, row.way, changed); // to the Licence page
        ASSERT_EQ(Shown(), "Licence");
        guitest::ModalAnswer question([&](QWidget*) { answerNoLater(pressed); });
        PressClock::press(ui().CancelButton, row.way, pressed);
        shows = Shown() + (question.answered() ? ", asked" : "");
    } else if (button == "Finish") {
        PressClock::press(ui().NextButton, row.way, changed); // installs; Cancel reads Finish
        ASSERT_EQ(Shown(), "Installing");
        ASSERT_EQ(guitest::str(ui().CancelButton->text()), "Finish");
        PressClock::press(ui().CancelButton, row.way, pressed);
        shows = Shown();
    } else {
        // The question is shown by Cancel; its buttons are pressed while it is up.
        std::string afterPress;
        guitest::ModalAnswer question([&](QWidget* dialog) {
            PressClock::press(button == "Yes" ? ExitForm->ui->Button1 : ExitForm->ui->Button2, row.way, pressed);
            afterPress = dialog->isVisible() ? "question up" : "question gone";
            if (dialog->isVisible())
                answerNoLater(pressed);
        });
        PressClock::press(ui().CancelButton, row.way, changed);
        ASSERT_TRUE(question.answered()) << "Cancel asked nothing";
        ASSERT_FALSE(question.timedOut());
        shows = afterPress + ", " + Shown();
    }
    EXPECT_EQ(shows, row.shows);
}

std::vector<PressRow> pressRows()
{
    struct Expected
    {
        const char* button;
        const char* soon; // within the double-click interval: the press did nothing
        const char* late; // later: the press did what the button says
    };
    const Expected buttons[] = {
        {"Install", "Ready", "Installing"},
        {"Back", "Licence", "Welcome"},
        {"Cancel", "Licence", "Licence, asked"},
        {"Finish", "Installing", "closed"},
        {"Yes", "question up, Welcome", "question gone, closed"},
        {"No", "question up, Welcome", "question gone, Welcome"},
    };
    std::vector<PressRow> rows;
    for (const Expected& expected : buttons)
        for (Way way : {Way::Mouse, Way::Space})
            for (ulong after : {40UL, 200UL, 600UL})
                rows.push_back({expected.button, way, after, after < 400 ? expected.soon : expected.late});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Presses, PressTimingTest, ::testing::ValuesIn(pressRows()),
                         [](const ::testing::TestParamInfo<PressRow>& info) {
                             return std::string(info.param.button) + (info.param.way == Way::Mouse ? "_Mouse_" : "_Space_")
                                 + std::to_string(info.param.after) + "ms";
                         });

// The install runs inside the page change, which takes no input until it is over: what the user
// does meanwhile is delivered only once it is done, and must then be dropped, not taken as
// pressed on the page the install leaves behind. Here the install takes three seconds by the
// steady clock.
TEST_F(PressTimingTest, inputMadeWhileTheInstallRanIsDropped)
{
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    bool slowed = false;
    QObject::connect(ui().Label18, &platform::Label::textChanged, [&slowed] {
        if (!std::exchange(slowed, true))
            guitest::TestApplication::instance().advanceClock(3000);
    });
    const ulong install = PressClock::later();
    PressClock::press(ui().NextButton, Way::Mouse, install);
    ASSERT_TRUE(slowed) << "the install reported nothing";
    ASSERT_EQ(Shown(), "Installing");
    const ulong done = install + kHeld + 3000; // the click's release started the install

    // Made during the install: Finish clicked where Cancel stood, Space, the Quit shortcut.
    PressClock::press(ui().CancelButton, Way::Mouse, install + 1000);
    EXPECT_EQ(Shown(), "Installing") << "a click made during the install closed the window";
    PressClock::press(ui().CancelButton, Way::Space, install + 1500);
    EXPECT_EQ(Shown(), "Installing") << "Space pressed during the install closed the window";
    PressClock::key(MainForm->windowHandle(), done - 1, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Shown(), "Installing") << "Ctrl+Q pressed during the install closed the window";
    // The title bar's close control used during the install: its request carries no time, and
    // comes in as soon as the install is done.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(MainForm->windowHandle());
    EXPECT_EQ(Shown(), "Installing") << "the close control used during the install closed the window";

    // Once the outcome has shown, Finish ends the run.
    PressClock::press(ui().CancelButton, Way::Mouse, done + 600);
    EXPECT_EQ(Shown(), "closed");
}

// Space held down on a button. X repeats a held key after 660 ms every 40 ms, each repeat a
// release and a press with one stamp; Qt marks a pair as a repeat only when it sees both at
// once, which on a loaded machine it often does not. The repeats that come after the first press
// changed what the window shows must not press what is there now.
struct HeldRow
{
    const char* button; // Next on the accepted Licence page, or Cancel on the Welcome page
    int markedEvery;    // every how many pairs Qt marks as a repeat; 0: none
    const char* shows;
};

void PrintTo(const HeldRow& row, std::ostream* out)
{
    *out << "Space held on " << row.button << ", Qt marking ";
    if (row.markedEvery == 0)
        *out << "no repeat";
    else
        *out << "one repeat in " << row.markedEvery;
}

class HeldSpaceTest : public TimedPresses, public ::testing::WithParamInterface<HeldRow>
{
protected:
    HeldKey m_space;
};

TEST_P(HeldSpaceTest, heldSpaceIsOnePress)
{
    const HeldRow& row = GetParam();
    const bool onNext = std::string(row.button) == "Next";
    if (onNext) {
        ASSERT_NO_FATAL_FAILURE(goTo(Licence));
        click(ui().AcceptRadio);
    }
    QAbstractButton* button = onNext ? static_cast<QAbstractButton*>(ui().NextButton) : ui().CancelButton;
    button->setFocus(Qt::TabFocusReason);
    const ulong held = PressClock::later();
    m_space = HeldKey(held, row.markedEvery);
    QTest::lastMouseTimestamp = int(held + 3000) + QTest::mouseDoubleClickInterval;

    std::string question;
    guitest::ModalAnswer answer([&](QWidget* dialog) {
        m_space.sendRest(dialog->windowHandle());
        question = dialog->isVisible() ? "question up, " : "question gone, ";
        if (dialog->isVisible())
            answerNoLater(held + 3000);
    });
    m_space.sendRest(MainForm->windowHandle());
    EXPECT_FALSE(answer.timedOut());
    EXPECT_EQ(question + Shown(), row.shows);
}

INSTANTIATE_TEST_SUITE_P(Held, HeldSpaceTest,
                         ::testing::Values(HeldRow{"Next", 0, "Ready"}, HeldRow{"Next", 3, "Ready"},
                                           HeldRow{"Cancel", 0, "question up, Welcome"},
                                           HeldRow{"Cancel", 3, "question up, Welcome"}),
                         [](const ::testing::TestParamInfo<HeldRow>& info) {
                             return std::string(info.param.button) + "_marked" + std::to_string(info.param.markedEvery);
                         });

} // namespace
