// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// What the in-process window tests share: the program's two windows built as the program builds
// them, a way to answer a modal window with its real buttons, and a table of designed controls.

#include "platform/Application.h"
#include "platform/Controls.h"
#include "wizard/ExitUnit.h"
#include "wizard/MainUnit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace guitest {

// Qt values as text for comparisons, so that a failure shows them readably. (A PrintTo for Qt's
// types would have to be seen by every test file alike, or the printers' instances would differ.)
inline std::string str(const QString& text) { return text.toStdString(); }
inline std::string str(const char* text) { return text; }
inline std::string str(const QPoint& point)
{
    return "(" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ")";
}
inline std::string str(const QSize& size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }
inline std::string str(const QRect& rect) { return str(rect.topLeft()) + " " + str(rect.size()); }

// How long a wait for something the window system or the program will do goes on before the
// test is taken to hang. It only ends a hung test: every wait returns as soon as its event has
// come, and a machine whose every core is busy takes well under this.
constexpr std::chrono::milliseconds kHangBound = std::chrono::seconds(60);

inline bool waitUntilExposed(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, int(kHangBound.count()));
}

// Waits until `window` is the application's active window, the one that its keyboard input and
// focus go to. (QTest::qWaitForWindowActive asks QWindow::isActive, which is already true of a
// dialog while only the window it belongs to is active, and of that window while only its
// dialog is: on a busy machine it returns before the dialog's activation has been handled,
// with the focus still in the setup window.)
inline bool waitUntilActive(QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, int(kHangBound.count()));
}

// The setup window and the exit dialog, recorded, created and shown by the application object in
// the program's order; destroyed again after each test.
class ProgramWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = qobject_cast<platform::Application*>(qApp);
        ASSERT_NE(m_app, nullptr) << "the test main must create a platform::Application";
        m_app->CreateForm(MainForm);
        m_app->CreateForm(ExitForm);
        m_app->createForms();
        m_app->showMainForm();
        ASSERT_TRUE(waitUntilExposed(MainForm));
    }
    void TearDown() override
    {
        if (m_app)
            m_app->destroyForms();
    }

    template <class T = QWidget>
    static T* control(QWidget* form, const char* name)
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    platform::Application* m_app = nullptr;
};

// A screen reader's action on a control ("Press", "Toggle", "SetFocus"), as the platform's
// accessibility bridge asks for it; returns once a press it began has clicked (Qt shows the
// button held down for a moment first).
inline void AccessibleAction(QWidget* control, const QString& action)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions) {
        ADD_FAILURE() << control->objectName().toStdString() << " offers a screen reader no actions";
        return;
    }
    actions->doAction(action);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (!QTest::qWaitFor([button] { return !button->isDown(); }, int(kHangBound.count())))
            ADD_FAILURE() << control->objectName().toStdString() << " stays held down";
    }
}

// Answers the next modal window from inside the event loop that shows it: `act` runs once on it,
// and should only act (click its real buttons, press keys), leaving the checks to the test after
// the showing has returned.
//
// A dialog that nobody answers must fail the test, never hang it: when patience runs out with a
// modal window still up, that window is ended by force and timedOut() says so.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> act,
                         std::chrono::milliseconds patience = kHangBound)
        : m_act(std::move(act))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            m_poll.stop();
            m_answered = true;
            m_dialog = modal;
            m_answeredName = modal->objectName();
            m_act(modal);
        });
        m_patience.setSingleShot(true);
        QObject::connect(&m_patience, &QTimer::timeout, [this] {
            m_poll.stop();
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && (!m_answered || dialog == m_dialog)) {
                m_timedOut = true;
                dialog->done(-1);
            }
        });
        m_poll.start();
        m_patience.start(patience);
    }

    // Whether a modal window came up and `act` ran on it, and that window's object name.
    bool answered() const { return m_answered; }
    QString answeredName() const { return m_answeredName; }
    bool timedOut() const { return m_timedOut; }

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_poll;
    QTimer m_patience;
    bool m_answered = false;
    QPointer<QWidget> m_dialog;
    QString m_answeredName;
    bool m_timedOut = false;
};

// Font sizes are in units; these two mark a row that uses the standard control font, and one
// whose control shows no text of its own.
constexpr int kStandardFont = 0;
constexpr int kNoFont = -1;

enum class Wrap { NotALabel, Wraps, SingleLine };

// One control of a window as designed. Rows are listed per parent in drawing order, the one
// drawn last (on top) last.
struct ControlRow
{
    const char* name;
    const char* kind;   // the control's class
    const char* parent; // object name of the parent
    QRect rect;         // in the parent's coordinates
    const char* text = nullptr; // nullptr: not a text the layout fixes
    int font = kNoFont;
    bool bold = false;
    Wrap wrap = Wrap::NotALabel;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter; // labels only
    bool hidden = false;
    bool disabled = false;
    bool checked = false; // radio buttons only
};

inline ControlRow& rowNamed(std::vector<ControlRow>& rows, const char* name)
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [name](const ControlRow& row) { return qstrcmp(row.name, name) == 0; });
    if (found == rows.end())
        throw std::logic_error(std::string("no row ") + name);
    return *found;
}

// A window of its own: its object name and title, a fixed size, and close and minimise but no
// maximise in its title bar.
inline void expectFixedWindow(QWidget* window, const char* name, const char* title, const char* size)
{
    EXPECT_EQ(str(window->objectName()), name);
    EXPECT_EQ(str(window->windowTitle()), title);
    EXPECT_EQ(str(window->size()), size);
    EXPECT_EQ(str(window->minimumSize()), size);
    EXPECT_EQ(str(window->maximumSize()), size);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// Every control of the table exists in `window` with the row's class, parent, rectangle, text,
// font (when checkFonts), word wrap, alignment and initial state.
inline void expectControlsMatch(QWidget* window, const std::vector<ControlRow>& rows, bool checkFonts)
{
    const QFont standard = QApplication::font();
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(row.name));
        if (!widget) {
            ADD_FAILURE() << "no control named " << row.name;
            continue;
        }
        EXPECT_STREQ(widget->metaObject()->className(), row.kind);
        EXPECT_EQ(str(widget->parentWidget() ? widget->parentWidget()->objectName() : QString()), row.parent);
        EXPECT_EQ(str(widget->geometry()), str(row.rect));
        EXPECT_EQ(widget->isHidden(), row.hidden);
        EXPECT_EQ(widget->isEnabled(), !row.disabled);

        auto* label = qobject_cast<QLabel*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (row.text) {
            // Our labels keep the text exactly as set, line breaks included.
            auto* ours = qobject_cast<platform::Label*>(widget);
            const QString shown = ours ? ours->text() : label ? label->text() : button ? button->text() : QString();
            EXPECT_EQ(str(shown), row.text);
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            EXPECT_EQ(radio->isChecked(), row.checked);
        }
        if (label) {
            EXPECT_EQ(label->wordWrap(), row.wrap == Wrap::Wraps);
            EXPECT_EQ(int(label->alignment()), int(row.alignment));
        }
        if (checkFonts && row.font != kNoFont) {
            const QFont font = widget->font();
            EXPECT_EQ(str(font.family()), str(standard.family()));
            EXPECT_EQ(font.pixelSize(), row.font == kStandardFont ? standard.pixelSize() : row.font);
            EXPECT_EQ(font.bold(), row.bold);
        }
    }
}

// Within each parent the controls lie in the table's order, later ones above earlier ones, and
// the parent holds no other control.
inline void expectStackingOrder(QWidget* window, const std::vector<ControlRow>& rows)
{
    std::vector<QString> parents;
    for (const ControlRow& row : rows)
        if (std::find(parents.begin(), parents.end(), QString::fromLatin1(row.parent)) == parents.end())
            parents.push_back(QString::fromLatin1(row.parent));
    for (const QString& parentName : parents) {
        SCOPED_TRACE(parentName.toStdString());
        QWidget* parent = window->objectName() == parentName ? window : window->findChild<QWidget*>(parentName);
        if (!parent) {
            ADD_FAILURE() << "no parent named " << parentName.toStdString();
            continue;
        }
        QStringList expected;
        for (const ControlRow& row : rows)
            if (parentName == QLatin1String(row.parent))
                expected << QString::fromLatin1(row.name);
        QStringList actual;
        for (QObject* child : parent->children())
            if (child->isWidgetType())
                actual << child->objectName();
        EXPECT_EQ(actual.join(u", ").toStdString(), expected.join(u", ").toStdString());
    }
}

} // namespace guitest
