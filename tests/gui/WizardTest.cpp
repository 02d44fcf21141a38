// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The wizard's road through its pages and every way of leaving it, on the program's own windows.

#include "WizardDriver.h"

#include <QAccessible>
#include <QCursor>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Everything a person can see change on the setup window.
struct WindowState
{
    int page;
    bool backVisible, nextVisible, nextEnabled, acceptChecked, notAcceptChecked, visible;
    QString nextText, cancelText, status, notice, finished;
    double progress;

    static WindowState now()
    {
        const Ui::TMainForm& ui = *MainForm->ui;
        return {ui.TabControl1->TabIndex(), ui.BackButton->isVisible(), ui.NextButton->isVisible(),
                ui.NextButton->isEnabled(), ui.AcceptRadio->IsChecked(), ui.NotAcceptRadio->IsChecked(),
                MainForm->isVisible(), ui.NextButton->text(), ui.CancelButton->text(), ui.Label18->text(),
                ui.Label21->text(), ui.Label19->text(), ui.ProgressBar1->Value()};
    }
    bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& s, std::ostream* out)
{
    *out << "page " << s.page << ", back " << s.backVisible << ", next " << s.nextVisible << "/"
         << s.nextEnabled << " '" << s.nextText.toStdString() << "', cancel '" << s.cancelText.toStdString()
         << "', accept " << s.acceptChecked << "/" << s.notAcceptChecked << ", visible " << s.visible
         << ", status '" << s.status.toStdString() << "'";
}

using WizardTest = WizardFixture;

TEST_F(WizardTest, start_welcomePageWithButtonsInTheirRunTimePlaces)
{
    EXPECT_EQ(ui().TabControl1->TabIndex(), Welcome);
    EXPECT_FALSE(ui().BackButton->isVisible());
    EXPECT_TRUE(ui().NextButton->isVisible());
    EXPECT_TRUE(ui().NextButton->isEnabled());
    EXPECT_EQ(ui().NextButton->text(), "Next >");
    EXPECT_EQ(ui().CancelButton->text(), "Cancel");
    EXPECT_EQ(ui().VersionLabel->text(), "This will install Quol Font 3.0.0.4 on your computer");
    EXPECT_EQ(ui().CancelButton->geometry(), QRect(180, 10, 80, 22));
    EXPECT_EQ(ui().BackButton->geometry(), QRect(290, 10, 80, 22));
    EXPECT_EQ(ui().NextButton->geometry(), QRect(392, 10, 80, 22));
    EXPECT_FALSE(ExitForm->isVisible());
    EXPECT_EQ(ui().Label18->text(), "----") << "nothing installed yet";
}

TEST_F(WizardTest, licencePage_nextFollowsTheLicenceChoice)
{
    click(ui().NextButton);
    ASSERT_EQ(ui().TabControl1->TabIndex(), Licence);
    EXPECT_TRUE(ui().BackButton->isVisible());
    EXPECT_FALSE(ui().NextButton->isEnabled()) << "nothing chosen yet";

    click(ui().NextButton);
    MainForm->NextButtonClick(); // even when reached, Next waits for the agreement
    EXPECT_EQ(ui().TabControl1->TabIndex(), Licence);

    click(ui().AcceptRadio);
    EXPECT_TRUE(ui().NextButton->isEnabled());
    click(ui().NotAcceptRadio);
    EXPECT_FALSE(ui().NextButton->isEnabled());
    EXPECT_FALSE(ui().AcceptRadio->IsChecked());
    click(ui().AcceptRadio);
    click(ui().NextButton);
    EXPECT_EQ(ui().TabControl1->TabIndex(), Ready);
}

TEST_F(WizardTest, backWithoutAccepting_welcomeAllowsNextAndLicenceWaitsAgain)
{
    click(ui().NextButton);
    click(ui().BackButton);
    EXPECT_EQ(ui().TabControl1->TabIndex(), Welcome);
    EXPECT_FALSE(ui().BackButton->isVisible());
    EXPECT_TRUE(ui().NextButton->isEnabled());
    MainForm->BackButtonClick(); // nothing lies before the Welcome page
    EXPECT_EQ(ui().TabControl1->TabIndex(), Welcome);

    click(ui().NextButton);
    EXPECT_EQ(ui().TabControl1->TabIndex(), Licence);
    EXPECT_FALSE(ui().NextButton->isEnabled());
}

TEST_F(WizardTest, readyPage_readsInstallAndBackKeepsTheLicenceChoice)
{
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    EXPECT_EQ(ui().NextButton->text(), "Install");
    EXPECT_TRUE(ui().BackButton->isVisible());
    EXPECT_TRUE(ui().NextButton->isEnabled());
    EXPECT_EQ(ui().EmbedLabel->text(), "Embeddable Font");

    click(ui().BackButton);
    EXPECT_EQ(ui().TabControl1->TabIndex(), Licence);
    EXPECT_EQ(ui().NextButton->text(), "Next >");
    EXPECT_TRUE(ui().NextButton->isEnabled());
    EXPECT_TRUE(ui().AcceptRadio->IsChecked());

    click(ui().BackButton);
    click(ui().NextButton);
    EXPECT_TRUE(ui().AcceptRadio->IsChecked()) << "the choice survives the Welcome page";
    EXPECT_TRUE(ui().NextButton->isEnabled());
}

TEST_F(WizardTest, install_runsOnceThenOnlyFinishIsLeft)
{
    const QString F = get_font_folder();
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    QStringList reports;
    QObject::connect(ui().Label18, &platform::Label::textChanged, [&](const QString& t) { reports << t; });

    click(ui().NextButton);

    EXPECT_EQ(ui().TabControl1->TabIndex(), Installing);
    EXPECT_FALSE(ui().BackButton->isVisible());
    EXPECT_FALSE(ui().NextButton->isVisible());
    EXPECT_EQ(ui().CancelButton->text(), "Finish");
    EXPECT_EQ(ui().Label19->text(), "Finished");
    EXPECT_EQ(ui().Label18->text(), "Copy " + F + "quol.ttf: FILE NOT FOUND");
    EXPECT_EQ(ui().Label21->text(), "");
    EXPECT_EQ(ui().ProgressBar1->Value(), 3.0);

    // The Installing page cannot be left (Back and Next are hidden), so the install cannot run
    // again; entering the page it is already on changes nothing.
    ui().TabControl1->SetTabIndex(Installing);
    EXPECT_EQ(reports.filter(QStringLiteral("Remove ")).size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_EQ(ui().TabControl1->TabIndex(), Installing);
}

// While the install runs, Cancel can do nothing, and shows and says so; it comes back as Finish,
// with the keyboard focus, as Install had it, whether Install was clicked or pressed by Space.
class CancelDuringInstallTest : public WizardTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CancelDuringInstallTest, isDisabledWhileTheInstallRunsThenFinishIsEnabledWithTheFocus)
{
    const bool bySpace = GetParam();
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    const auto seen = [] {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(MainForm->ui->CancelButton);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return guitest::str(MainForm->ui->CancelButton->text())
            + (MainForm->ui->CancelButton->isEnabled() ? " enabled" : " disabled")
            + (node->state().disabled ? ", announced unavailable" : ", announced available")
            + (cursor && cursor->shape() == Qt::WaitCursor ? ", busy cursor" : "");
    };
    std::string during;
    QObject::connect(ui().Label18, &platform::Label::textChanged, [&] {
        if (during.empty())
            during = seen();
    });

    if (bySpace) {
        ui().NextButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ui().NextButton, Qt::Key_Space);
    } else {
        click(ui().NextButton);
    }

    EXPECT_EQ(during, "Cancel disabled, announced unavailable, busy cursor");
    EXPECT_EQ(seen(), "Finish enabled, announced available");
    EXPECT_EQ(MainForm->focusWidget(), ui().CancelButton) << "the keyboard focus is not on Finish";
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelDuringInstallTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Space" : "Click"); });

// Each report of the install reaches its control in the order made, though the install runs on
// a thread of its own: the status line, the notice line and the bar, one after the other.
TEST_F(WizardTest, install_eachReportReachesItsControlInTheOrderMade)
{
    const QString F = get_font_folder();
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    QStringList taken;
    QObject::connect(ui().Label18, &platform::Label::textChanged, [&](const QString& text) {
        // The first report ends with whatever error code the work before it left.
        taken << "status " + (text.startsWith("Remove ") ? text.section(u':', 0, 0) : text);
    });
    QObject::connect(ui().Label21, &platform::Label::textChanged, [&](const QString& text) { taken << "notice " + text; });
    QObject::connect(ui().ProgressBar1, &QProgressBar::valueChanged,
                     [&](int value) { taken << "progress " + QString::number(value); });

    click(ui().NextButton);

    // 4 and 5 leave the bar full at 3, as it was.
    const QStringList expected = {
        "notice ",
        "status Remove " + F + "quoln.ttf ",
        "progress 1",
        "status Delete " + F + "quoln.ttf : FILE NOT FOUND",
        "progress 2",
        "progress 3",
        "status Delete " + F + "quol.ttf : FILE NOT FOUND",
        "status Copy " + F + "quol.ttf: FILE NOT FOUND",
    };
    EXPECT_EQ(taken.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Every way of asking to close before the install asks first.
struct CloseCase
{
    Page page;
    CloseRequest request;
    ModalAnswer::Action answer;
};

void PrintTo(const CloseCase& row, std::ostream* out)
{
    *out << "page " << row.page << ", " << Name(row.request) << ", answer " << row.answer;
}

std::string CloseCaseName(const ::testing::TestParamInfo<CloseCase>& info)
{
    static const char* pages[] = {"Welcome", "Licence", "Ready", "Installing"};
    static const char* answers[] = {"Yes", "No", "DialogClosed", "Ok"};
    return std::string(pages[info.param.page]) + "_" + Name(info.param.request) + "_"
        + answers[info.param.answer];
}

class CloseBeforeInstallTest : public WizardTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseBeforeInstallTest, asksAndClosesOnlyOnYes)
{
    const CloseCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(goTo(row.page));
    const WindowState before = WindowState::now();

    ModalAnswer answer(row.answer);
    RequestClose(row.request);

    EXPECT_EQ(answer.dialog(), "ExitForm");
    EXPECT_FALSE(ExitForm->isVisible());
    if (row.answer == ModalAnswer::PressYes) {
        EXPECT_FALSE(MainForm->isVisible()) << "Yes ends the program";
        EXPECT_EQ(ui().Label18->text(), "----") << "leaving early installs nothing";
    } else {
        EXPECT_EQ(WindowState::now(), before) << "a declined close changes nothing";
        // The question is asked again, unchanged, for the next request.
        ModalAnswer again(ModalAnswer::PressNo);
        RequestClose(row.request);
        EXPECT_EQ(again.dialog(), "ExitForm");
        EXPECT_EQ(WindowState::now(), before);
    }
}

std::vector<CloseCase> closeCases()
{
    std::vector<CloseCase> rows;
    for (CloseRequest request : {CloseRequest::CancelButton, CloseRequest::CloseControl, CloseRequest::QuitCommand}) {
        for (Page page : {Welcome, Licence, Ready})
            rows.push_back({page, request, ModalAnswer::PressNo});
        rows.push_back({Welcome, request, ModalAnswer::CloseByTitleBar});
        rows.push_back({Ready, request, ModalAnswer::PressYes});
    }
    rows.push_back({Licence, CloseRequest::QuitCommand, ModalAnswer::PressYes});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Requests, CloseBeforeInstallTest, ::testing::ValuesIn(closeCases()), CloseCaseName);

// A further close request that arrives while the question is open, from whatever source: the
// close control or the window manager's close key (both reach the program as a close of its
// window from the window system), or the program's own Close and Quit.
enum class RequestWhileAsking { WindowSystem, Close, Quit };

struct WhileAskingCase
{
    Page page;
    RequestWhileAsking request;
    ModalAnswer::Action answer;
};

std::string WhileAskingName(const ::testing::TestParamInfo<WhileAskingCase>& info)
{
    static const char* pages[] = {"Welcome", "Licence", "Ready"};
    static const char* requests[] = {"WindowSystem", "Close", "Quit"};
    return std::string(pages[info.param.page]) + "_" + requests[int(info.param.request)] + "_"
        + (info.param.answer == ModalAnswer::PressYes ? "Yes" : "No");
}

void PrintTo(const WhileAskingCase& row, std::ostream* out)
{
    *out << "page " << row.page << ", request " << int(row.request) << ", answer " << row.answer;
}

class CloseWhileAskingTest : public WizardTest, public ::testing::WithParamInterface<WhileAskingCase>
{
protected:
    // What the request found, looked at before the question is answered.
    struct Seen
    {
        bool closeReported = true;
        bool setupWindowShown = false;
        bool setupWindowOnScreen = false; // its window still exists in the window system
        bool questionShown = false;
        QWindow* questionTransientFor = nullptr;
    };

    static Seen requestWhileAsking(RequestWhileAsking request, QWidget* question)
    {
        Seen seen;
        switch (request) {
        case RequestWhileAsking::WindowSystem:
            QWindowSystemInterface::handleCloseEvent(MainForm->windowHandle());
            QWindowSystemInterface::flushWindowSystemEvents();
            seen.closeReported = false;
            break;
        case RequestWhileAsking::Close:
            seen.closeReported = MainForm->Close();
            break;
        case RequestWhileAsking::Quit: {
            const QList<QAction*> actions = MainForm->actions();
            const auto quit = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
                return action->menuRole() == QAction::QuitRole;
            });
            if (quit == actions.end())
                ADD_FAILURE() << "the setup window has no Quit command";
            else
                (*quit)->trigger();
            seen.closeReported = false;
            break;
        }
        }
        QApplication::processEvents();
        seen.setupWindowShown = MainForm->isVisible();
        seen.setupWindowOnScreen = MainForm->windowHandle() && MainForm->windowHandle()->handle();
        seen.questionShown = question->isVisible();
        seen.questionTransientFor = question->windowHandle()->transientParent();
        return seen;
    }
};

TEST_P(CloseWhileAskingTest, isRefusedAndTheAnswerDecidesAlone)
{
    const WhileAskingCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(goTo(row.page));
    const WindowState before = WindowState::now();
    int asked = 0;
    QObject::connect(MainForm, &platform::Form::OnCloseQuery, [&asked](bool&) { ++asked; });

    Seen seen;
    guitest::ModalAnswer answer([&](QWidget* question) {
        seen = requestWhileAsking(row.request, question);
        QTest::mouseClick(row.answer == ModalAnswer::PressYes ? ExitForm->ui->Button1 : ExitForm->ui->Button2,
                          Qt::LeftButton);
    });
    click(ui().CancelButton);

    EXPECT_EQ(guitest::str(answer.answeredName()), "ExitForm");
    EXPECT_FALSE(answer.timedOut());
    EXPECT_FALSE(seen.closeReported) << "a refused request was reported as a close";
    EXPECT_TRUE(seen.setupWindowShown);
    EXPECT_TRUE(seen.setupWindowOnScreen) << "the setup window was taken off the screen while asking";
    EXPECT_TRUE(seen.questionShown) << "the request ended the question";
    EXPECT_EQ(seen.questionTransientFor, MainForm->windowHandle()) << "the question is not the setup window's dialog";
    EXPECT_EQ(asked, 1) << "the question was asked again";
    if (row.answer == ModalAnswer::PressYes) {
        EXPECT_FALSE(MainForm->isVisible()) << "Yes ends the program";
    } else {
        EXPECT_EQ(WindowState::now(), before) << "No changes nothing";
        EXPECT_TRUE(MainForm->windowHandle() && MainForm->windowHandle()->handle());
        // The window can still be closed, through the question, as before.
        ModalAnswer again(ModalAnswer::PressYes);
        click(ui().CancelButton);
        EXPECT_EQ(again.dialog(), "ExitForm");
        EXPECT_FALSE(MainForm->isVisible());
    }
}

std::vector<WhileAskingCase> whileAskingCases()
{
    std::vector<WhileAskingCase> rows;
    for (RequestWhileAsking request : {RequestWhileAsking::WindowSystem, RequestWhileAsking::Close, RequestWhileAsking::Quit})
        for (Page page : {Welcome, Licence, Ready})
            rows.push_back({page, request, ModalAnswer::PressNo});
    rows.push_back({Ready, RequestWhileAsking::WindowSystem, ModalAnswer::PressYes});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Requests, CloseWhileAskingTest, ::testing::ValuesIn(whileAskingCases()), WhileAskingName);

// Once the install has run, every way of closing ends at once.
class CloseAfterInstallTest : public WizardTest, public ::testing::WithParamInterface<CloseRequest>
{
};

TEST_P(CloseAfterInstallTest, closesWithoutAsking)
{
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    click(ui().NextButton);
    ASSERT_EQ(ui().TabControl1->TabIndex(), Installing);

    ModalAnswer answer(ModalAnswer::PressNo);
    RequestClose(GetParam());

    EXPECT_FALSE(answer.shown()) << "asked: " << answer.dialog().toStdString();
    EXPECT_FALSE(MainForm->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Requests, CloseAfterInstallTest,
                         ::testing::Values(CloseRequest::CancelButton, CloseRequest::CloseControl,
                                           CloseRequest::QuitCommand),
                         [](const auto& info) { return std::string(Name(info.param)); });

} // namespace
