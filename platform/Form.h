// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

namespace platform {

class InputGuard;

// A top-level window built from a stored layout: fixed title-bar buttons (close and minimise,
// no maximise), a close query, and modal showing with a modal result.
//
// Every request to close the form (Close(), the window's close control, the window manager's
// close key, the application's Quit command) raises OnCloseQuery with CanClose true; a handler
// that sets it false keeps the form open. While the close query decides, every further request,
// from whichever source, is refused; so is one that the application's input guard refuses (see
// InputGuard: one from the window system just after what a window shows changed, any while it
// changes). Return and Escape do nothing by themselves: a form has no default or cancel button.
//
// The window's icon name, which task lists show, is its title.
class Form : public QDialog
{
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    // Asks the form to close; returns whether it closed. A request made while the close query
    // is still deciding on an earlier one is refused.
    bool Close();

    // Shows the form modally and returns once a modal result ends the showing. Each showing
    // starts with the result cleared to 0; a form closed by its title bar returns 0. The form is
    // shown as a dialog of the window that is active (or else the main form), so that the window
    // manager keeps it above that window and treats the two as one. The first showing places the
    // form where the platform places a new dialog; later ones keep the position it had when it
    // was last hidden, also when the user moved it.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    // A result other than 0 ends a modal showing and hides the form.
    void SetModalResult(int result);
    // Ends a modal showing with result, as QDialog does; a close the program itself makes.
    void done(int result) override;

    // The guard of the application that owns the form, which its controls ask about presses and
    // run their changes through; nullptr for a form of no application: it takes every press.
    InputGuard* inputGuard() const { return m_inputGuard; }

signals:
    // Raised once, by Application, after the layout is in place and before the form is shown.
    void OnCreate();
    void OnCloseQuery(bool& CanClose);
    // The close was allowed and the form is gone from the screen.
    void OnClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class Application;
    void applyLayoutUnits();

    int m_modalResult = 0;
    bool m_closeQueryRunning = false;
    bool m_closingByProgram = false; // Close() or done() is closing the window
    // Given by the application that owns the form: its guard, and its main window, which a
    // showing falls back to as the window the form is a dialog of.
    InputGuard* m_inputGuard = nullptr;
    Form* m_mainForm = nullptr;
};

// Sets the standard control font, which every control without a font of its own in the layout
// shows, to the size in units that the layouts' boxes are sized for. Called once the application
// is up, before any form is built.
void UseStandardControlFont();

} // namespace platform
