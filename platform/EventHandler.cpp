// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/EventHandler.h"

#include "platform/Exceptions.h"
#include "platform/InputGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShowEvent>

namespace platform {

namespace {

// Only presses are put to the guard; releases and every other event always pass, so the guard
// never leaves a control held down by swallowing the release of a press it took.
bool isPress(const QEvent& event)
{
    return event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick
        || event.type() == QEvent::KeyPress;
}

// The platform's message box, its presses and close requests put to the input guard, if any.
class ErrorDialog : public QMessageBox
{
public:
    ErrorDialog(InputGuard* guard, const QString& text, QWidget* parent)
        : QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent)
        , m_guard(guard)
    {
        setObjectName(QStringLiteral("ErrorDialog"));
        // The filter puts OK's own mouse, Space and Return presses to the guard before the button
        // acts on them.
        button(QMessageBox::Ok)->installEventFilter(this);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // A spontaneous show is the window system restoring the minimised dialog, which the guard
        // does not count as a change.
        QMessageBox::showEvent(event);
        if (m_guard)
            m_guard->shown(event->spontaneous());
    }

    // The mouse, Space and Return on OK.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return refuses(*event) || QMessageBox::eventFilter(watched, event);
    }

    // Escape, and Return while OK does not have the focus.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!refuses(*event))
            QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Both the window system's close requests and the program's are put to the guard; even the
        // program's are refused while a change runs.
        if (m_guard && !m_guard->takesCloseRequest(event->spontaneous())) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool refuses(QEvent& event) const
    {
        // With no guard, every press is taken; a refused press is accepted so that neither the
        // dialog nor its button handles it any further.
        if (!m_guard || !isPress(event) || m_guard->takesPress(static_cast<QInputEvent&>(event)))
            return false;
        event.accept();
        return true;
    }

    InputGuard* m_guard;
};

} // namespace

void RunEventHandler(InputGuard* guard, const std::function<void()>& handler)
{
    try {
        // Any thrown value is caught, including ones not derived from std::exception, so nothing
        // unwinds into the caller.
        handler();
    } catch (...) {
        ShowException(guard, std::current_exception());
    }
}

void ShowException(InputGuard* guard, std::exception_ptr failure)
{
    const FailureDescription description = DescribeFailure(failure);
    // The active window may be null, and the box is then a top-level window; exec() blocks in its
    // own event loop until the dialog ends.
    ErrorDialog box(guard, description.message + u'.', QApplication::activeWindow());
    box.exec();
}

} // namespace platform
