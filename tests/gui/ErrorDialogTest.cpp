// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The default error dialog, shown when a handler fails, is taken as the user meant it, as a page
// change is: a press made before it was seen, the second press of a double-click, or the repeat
// of a key held since, does not end it; a deliberate press does. (The install without its font
// payload shows it, in a handler that a held Space may have run.)

#include "GuiTestSupport.h"
#include "TestApplication.h"
#include "TimedInput.h"

#include "platform/Exceptions.h"

#include <QMessageBox>
#include <QStyleHints>

namespace {

using guitest::HeldKey;
using guitest::PressClock;
using guitest::Way;

class FailingForm : public platform::Form
{
public:
    FailingForm()
    {
        resize(300, 200);
        button->setObjectName(QStringLiteral("FailButton"));
        button->setGeometry(110, 90, 80, 22);
        button->setText(QStringLiteral("Install"));
        connect(button, &platform::Button::OnClick,
                [] { throw platform::EResNotFound(QStringLiteral("Resource 999 not found")); });
    }

    platform::Button* button = new platform::Button(this);
};
FailingForm* Failing = nullptr;

enum class Trigger { Click, Space, SpaceHeld, SpaceHeldMarked };
enum class Answer { None, OkClick, OkSpace, Return, Escape, CloseControl, CloseControlAfterAPause };

struct Row
{
    const char* name;
    Trigger trigger;
    Answer answer;
    ulong after; // ms after the press that failed, or for a held key after its release
    const char* shows;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class ErrorDialogTest : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400)
            << "the rows are timed for the usual double-click interval";
        auto& app = guitest::TestApplication::instance();
        app.CreateForm(Failing);
        app.createForms();
        app.showMainForm();
        ASSERT_TRUE(guitest::waitUntilExposed(Failing));
        Failing->activateWindow();
        ASSERT_TRUE(guitest::waitUntilActive(Failing));
        Failing->button->setFocus(Qt::TabFocusReason);
    }
    void TearDown() override { guitest::TestApplication::instance().destroyForms(); }

    static void answer(QMessageBox* box, Answer answer, ulong at)
    {
        QWindow* window = box->windowHandle();
        switch (answer) {
        case Answer::None: break;
        case Answer::OkClick: PressClock::press(box->button(QMessageBox::Ok), Way::Mouse, at); break;
        case Answer::OkSpace: PressClock::press(box->button(QMessageBox::Ok), Way::Space, at); break;
        case Answer::Return: PressClock::key(window, at, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); break;
        case Answer::Escape: PressClock::key(window, at, Qt::Key_Escape, Qt::NoModifier); break;
        case Answer::CloseControlAfterAPause:
            guitest::TestApplication::instance().pause();
            [[fallthrough]];
        case Answer::CloseControl:
            QWindowSystemInterface::handleCloseEvent<guitest::Sync>(window);
            break;
        }
    }
};

TEST_P(ErrorDialogTest, endsOnlyOnADeliberatePress)
{
    const Row& row = GetParam();
    const ulong pressed = PressClock::later();
    const bool held = row.trigger == Trigger::SpaceHeld || row.trigger == Trigger::SpaceHeldMarked;
    HeldKey space = held ? HeldKey(pressed, row.trigger == Trigger::SpaceHeldMarked ? 3 : 0) : HeldKey();
    const ulong answered = pressed + (held ? 3000 : 0) + row.after;

    std::string shows;
    bool endedByADeliberatePress = true;
    guitest::ModalAnswer dialog([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            ADD_FAILURE() << "not the error dialog: " << modal->objectName().toStdString();
            return;
        }
        space.sendRest(box->windowHandle());
        answer(box, row.answer, answered);
        shows = box->isVisible() ? "up" : "gone";
        if (box->isVisible()) {
            PressClock::press(box->button(QMessageBox::Ok), Way::Mouse, answered + 2000);
            endedByADeliberatePress = !box->isVisible();
        }
    });
    QTest::lastMouseTimestamp = int(answered) + QTest::mouseDoubleClickInterval;
    switch (row.trigger) {
    case Trigger::Click: PressClock::press(Failing->button, Way::Mouse, pressed); break;
    case Trigger::Space: PressClock::press(Failing->button, Way::Space, pressed); break;
    default: space.sendRest(Failing->windowHandle()); break;
    }

    EXPECT_EQ(guitest::str(dialog.answeredName()), "ErrorDialog");
    EXPECT_FALSE(dialog.timedOut());
    EXPECT_EQ(shows, row.shows);
    EXPECT_TRUE(endedByADeliberatePress) << "a click on OK long after did not end the dialog";
    EXPECT_TRUE(Failing->isVisible());
}

const Row kRows[] = {
    // A held key's repeats, whether or not Qt marks them, press nothing once the dialog shows.
    {"SpaceHeld_up", Trigger::SpaceHeld, Answer::None, 0, "up"},
    {"SpaceHeldSomeRepeatsMarked_up", Trigger::SpaceHeldMarked, Answer::None, 0, "up"},
    {"SpaceHeldThenSpaceAgain_gone", Trigger::SpaceHeld, Answer::OkSpace, 600, "gone"},
    // The second press of a double-click, or of a key pressed twice.
    {"OkClicked40msAfter_up", Trigger::Click, Answer::OkClick, 40, "up"},
    {"OkClicked600msAfter_gone", Trigger::Click, Answer::OkClick, 600, "gone"},
    {"SpaceOnOk200msAfter_up", Trigger::Space, Answer::OkSpace, 200, "up"},
    {"SpaceOnOk600msAfter_gone", Trigger::Space, Answer::OkSpace, 600, "gone"},
    {"Return200msAfter_up", Trigger::Click, Answer::Return, 200, "up"},
    {"Return600msAfter_gone", Trigger::Click, Answer::Return, 600, "gone"},
    {"Escape200msAfter_up", Trigger::Space, Answer::Escape, 200, "up"},
    {"Escape600msAfter_gone", Trigger::Space, Answer::Escape, 600, "gone"},
    // The close control carries no time: taken once the dialog has been up a while.
    {"CloseControlAtOnce_up", Trigger::Click, Answer::CloseControl, 0, "up"},
    {"CloseControlAfterAPause_gone", Trigger::Click, Answer::CloseControlAfterAPause, 0, "gone"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ErrorDialogTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
