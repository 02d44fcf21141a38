// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Form.h"

#include "platform/EventHandler.h"
#include "platform/InputGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QWindow>

namespace platform {

Form::Form(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

bool Form::Close()
{
    // Qt would report a request made while the form is closing as a close that succeeded.
    if (m_closeQueryRunning)
        return false;
    // Qt hands a top-level's close to its window, which takes it as the window system's.
    const QScopedValueRollback byProgram(m_closingByProgram, true);
    return close();
}

void Form::done(int result)
{
    const QScopedValueRollback byProgram(m_closingByProgram, true);
    QDialog::done(result);
}

int Form::ShowModal()
{
    m_modalResult = 0;
    setResult(0);
    // Each showing starts afresh, with the focus on the first control of the focus order, not
    // on whatever the last answer left it on.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();

    // A dialog of the window that asked, for the window manager: kept above it, minimised and
    // restored with it, and never listed as a window of its own. (Only a dialog's window carries
    // its transient parent to the window system.)
    QWidget* owner = QApplication::activeWindow();
    if (!owner || owner == this)
        owner = m_mainForm;
    if (windowType() != Qt::Dialog)
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    create();
    windowHandle()->setTransientParent(owner && owner != this ? owner->windowHandle() : nullptr);

    exec();
    return m_modalResult;
}

void Form::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != 0 && isVisible())
        done(result);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown by the program, or given back by the window system after being minimised.
    if (m_inputGuard)
        m_inputGuard->shown(event->spontaneous());
    // The form's window, which exists from the first showing on, is where the window system's
    // close requests arrive.
    windowHandle()->installEventFilter(this);
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    // Qt answers a close request that arrives while the form is still closing as allowed and
    // takes the window off the screen without asking: the window manager's close control or
    // close key pressed while the close query's question is open would remove the form, and
    // "No" would find nothing left to keep. Such a request is refused here instead.
    if (event->type() == QEvent::Close && m_closeQueryRunning && watched == windowHandle()) {
        event->ignore();
        return true;
    }
    // A close request used while the install ran waited in the queue; taken when it comes in,
    // it would end the program before the outcome is seen.
    if (event->type() == QEvent::Close && watched == windowHandle() && m_inputGuard
        && !m_inputGuard->takesCloseRequest(event->spontaneous() && !m_closingByProgram)) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (m_closeQueryRunning) {
        event->ignore();
        return;
    }
    // A close query that fails keeps the form open.
    bool CanClose = false;
    m_closeQueryRunning = true;
    RunEventHandler(m_inputGuard, [&] {
        bool answer = true;
        emit OnCloseQuery(answer);
        CanClose = answer;
    });
    m_closeQueryRunning = false;
    if (!CanClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event); // ends a modal showing without a result
    if (event->isAccepted())
        emit OnClose();
}

void Form::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // QDialog places itself anew at each showing unless it was moved by the program; where the
    // user left it counts as such a move.
    setAttribute(Qt::WA_Moved);
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // QDialog would click a default button on Return and reject on Escape.
    QWidget::keyPressEvent(event);
}

void Form::changeEvent(QEvent* event)
{
    // Window and task lists that name a window by its icon name find none: Qt sets none.
    if (event->type() == QEvent::WindowTitleChange)
        setWindowIconText(windowTitle());
    QDialog::changeEvent(event);
}

// Layout font sizes are in units, as on macOS where a point is a unit. Qt maps points through
// the screen's logical dots per inch (96 on X11, 72 on macOS), so each font the layout sets is
// pinned to its size in units, which makes the boxes fit their texts on every platform.
void Form::applyLayoutUnits()
{
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        if (font.pointSizeF() > 0) {
            font.setPixelSize(qRound(font.pointSizeF()));
            widget->setFont(font);
        }
    }
}

} // namespace platform
