// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// Drives the program's own two windows in process, as the program creates them, and answers
// their modal dialogs by pressing the dialogs' real buttons.

#include "platform/Application.h"
#include "ui_TExitForm.h"
#include "ui_TMainForm.h"
#include "wizard/ExitUnit.h"
#include "wizard/MainUnit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Creates the setup window and the exit dialog as start-up does and shows the setup window;
// destroys both at the end of the test.
class WizardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app()->CreateForm(MainForm);
        app()->CreateForm(ExitForm);
        app()->createForms();
        app()->showMainForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
        MainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    }
    void TearDown() override { app()->destroyForms(); }

    static platform::Application* app() { return qobject_cast<platform::Application*>(qApp); }
    static Ui::TMainForm& ui() { return *MainForm->ui; }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// Answers the next modal dialog once it is shown, and remembers what it showed.
class ModalAnswer
{
public:
    enum Action { PressYes, PressNo, CloseByTitleBar, PressOk };

    explicit ModalAnswer(Action action)
        : m_action(action)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    bool shown() const { return !m_dialog.isEmpty(); }
    // The object name of the dialog that was answered: "ExitForm" or "ErrorDialog".
    const QString& dialog() const { return m_dialog; }
    const QString& text() const { return m_text; }

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        m_timer.stop();
        m_dialog = modal->objectName();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_text = box->text();
            if (m_action == PressOk && box->button(QMessageBox::Ok))
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else
                box->windowHandle()->close();
            return;
        }
        switch (m_action) {
        case PressYes:
            QTest::mouseClick(ExitForm->ui->Button1, Qt::LeftButton);
            break;
        case PressNo:
            QTest::mouseClick(ExitForm->ui->Button2, Qt::LeftButton);
            break;
        case CloseByTitleBar:
        case PressOk:
            modal->windowHandle()->close();
            break;
        }
    }

    Action m_action;
    QTimer m_timer;
    QString m_dialog;
    QString m_text;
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
        MainForm->windowHandle()->close();
        break;
    case CloseRequest::QuitCommand:
        // The shortcut acts in the active window; after a dialog the window manager would give
        // activation back to the setup window.
        MainForm->activateWindow();
        if (!QTest::qWaitForWindowActive(MainForm))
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
