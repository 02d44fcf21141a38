// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// Drives the program's own two windows in process, as the program creates them, and answers
// their modal dialogs by pressing the dialogs' real buttons.

#include "GuiTestSupport.h"
#include "TestApplication.h"
#include "install/FontFolder.h"
#include "ui_TExitForm.h"
#include "ui_TMainForm.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QWindow>

// Whether Install would write into a real user's fonts: the font folder comes from the test
// program's own path, and a checkout under /Users/<name>/ on a Mac gives that user's folder.
// A test that installs skips there, so that no test writes outside its own temporary folder.
inline bool InstallWouldBeReal()
{
    return QFileInfo::exists(get_font_folder());
}
constexpr char kInstallWouldBeReal[] = "this test program lies in a real user's folder; it installs nowhere real";

enum Page { Welcome = 0, Licence = 1, Ready = 2, Installing = 3 };

// The program's windows as the program creates them, the setup window active like a window the
// user just opened.
class WizardFixture : public guitest::ProgramWindows
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramWindows::SetUp());
        MainForm->activateWindow();
        ASSERT_TRUE(guitest::waitUntilActive(MainForm));
    }

    static Ui::TMainForm& ui() { return *MainForm->ui; }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // From the Welcome page to a page before the Installing page by the buttons, accepting the
    // licence on the way. Call it through ASSERT_NO_FATAL_FAILURE: it stops on the page it
    // could not leave.
    static void goTo(Page page)
    {
        if (page >= Licence)
            click(ui().NextButton);
        if (page >= Ready) {
            click(ui().AcceptRadio);
            click(ui().NextButton);
        }
        ASSERT_EQ(ui().TabControl1->TabIndex(), page);
    }
};

// Answers the next modal dialog with one of a person's answers, pressing the dialog's real
// buttons, and remembers what the dialog showed.
class ModalAnswer
{
public:
    enum Action { PressYes, PressNo, CloseByTitleBar, PressOk };

    explicit ModalAnswer(Action action)
        : m_answer([this, action](QWidget* modal) { answer(modal, action); })
    {
    }

    bool shown() const { return m_answer.answered(); }
    // The object name of the dialog that was answered: "ExitForm" or "ErrorDialog".
    QString dialog() const { return m_answer.answeredName(); }
    const QString& text() const { return m_text; }

private:
    void answer(QWidget* modal, Action action)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_text = box->text();
            if (action == PressOk && box->button(QMessageBox::Ok))
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else
                guitest::CloseByTitleBar(box);
            return;
        }
        switch (action) {
        case PressYes:
            QTest::mouseClick(ExitForm->ui->Button1, Qt::LeftButton);
            break;
        case PressNo:
            QTest::mouseClick(ExitForm->ui->Button2, Qt::LeftButton);
            break;
        case CloseByTitleBar:
        case PressOk:
            guitest::CloseByTitleBar(modal);
            break;
        }
    }

    QString m_text;
    guitest::ModalAnswer m_answer;
};

// The ways a person asks the setup window to close.
enum class CloseRequest { CancelButton, CloseControl, QuitCommand };

inline void RequestClose(CloseRequest request)
{
    switch (request) {
    case CloseRequest::CancelButton:
        QTest::mouseClick(MainForm->ui->CancelButton, Qt::LeftButton);
        break;
    case CloseRequest::CloseControl:
        // What the window manager's close message does: a close of the window itself.
        guitest::CloseByTitleBar(MainForm);
        break;
    case CloseRequest::QuitCommand:
        // The shortcut acts in the active window; after a dialog the window manager would give
        // activation back to the setup window.
        MainForm->activateWindow();
        if (!guitest::waitUntilActive(MainForm))
            ADD_FAILURE() << "the setup window did not become active";
        QTest::keyClick(MainForm, Qt::Key_Q, Qt::ControlModifier);
        break;
    }
}

inline const char* Name(CloseRequest request)
{
    switch (request) {
    case CloseRequest::CancelButton: return "Cancel";
    case CloseRequest::CloseControl: return "CloseControl";
    case CloseRequest::QuitCommand: return "Quit";
    }
    return "?";
}

inline void PrintTo(CloseRequest request, std::ostream* out)
{
    *out << Name(request);
}
