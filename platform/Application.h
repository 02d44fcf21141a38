// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Form.h"
#include "platform/InputGuard.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <new>
#include <vector>

class QAction;

namespace platform {

// The application object: it owns the program's forms for the whole run.
//
// CreateForm only records a form class and the variable that will refer to the form; Run creates
// the recorded forms in that order, makes the first one the main window, shows it as the program's
// window (ProgramWindow.h) and runs the event loop until the main window has closed; then it
// destroys the forms, the last created first, and returns exit status 0. The Quit command (its
// standard shortcut, and on macOS the application menu) asks the main window to close.
//
// A failure that escapes an event handler while the loop runs is shown in an error dialog (its
// message, a full stop, OK) and the loop goes on: controls and forms run their handlers through
// RunEventHandler, and any other event that fails is caught where Qt delivers it (notify). A
// failure that escapes Run is for the entry routine: ReportStartupFailure (EventHandler.h) writes
// it to standard error and gives exit status 1.
//
// Input is taken as the user meant it when they made it: every event passes the application's
// InputGuard on its way in, and its forms and their controls ask the same guard. (What the user
// does while a handler holds the window waits in the window system's queue, on macOS too: AppKit
// keeps such events in the application's queue and hands them over in order once the handler
// returns. Delivered afterwards, a click would land on whatever the new page has put under it:
// Cancel pressed during the install would be taken as Finish.)
class Application : public QApplication
{
    Q_OBJECT
public:
    // Throws EDisplayError, before Qt is brought up, when there is no display to show the
    // windows on. The input guard times the program's own work by steadyMilliseconds; without
    // it, by a steady clock that starts with the application.
    Application(int& argc, char** argv, InputGuard::Clock steadyMilliseconds = {});
    ~Application() override;

    // There is no initialization hook to run; kept for the shape of the start-up sequence.
    void Initialize() {}

    // The variable is set to the form before the form's construction begins, so that it refers
    // to the form while its creation handler runs; it is reset to nullptr if construction fails.
    template <class T>
    void CreateForm(T*& reference)
    {
        m_recorded.push_back([this, &reference] { construct(reference); });
    }

    int Run();

    // The steps of Run around the event loop.
    void createForms();
    void showMainForm();
    void destroyForms();
    Form* mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().form; }

protected:
    bool notify(QObject* receiver, QEvent* event) override;

private:
    struct OwnedForm
    {
        Form* form;
        void (*destroy)(Form*);
    };

    template <class T>
    void construct(T*& reference)
    {
        void* storage = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
        reference = static_cast<T*>(storage);
        try {
            new (storage) T();
        } catch (...) {
            ::operator delete(storage, std::align_val_t(alignof(T)));
            reference = nullptr;
            throw;
        }
        adopt(reference, [](Form* form) {
            T* typed = static_cast<T*>(form);
            typed->~T();
            ::operator delete(typed, std::align_val_t(alignof(T)));
        });
    }
    void adopt(Form* form, void (*destroy)(Form*));

    std::vector<std::function<void()>> m_recorded;
    std::vector<OwnedForm> m_forms;
    QAction* m_quit = nullptr;
    QElapsedTimer m_steady;
    InputGuard m_inputGuard;
};

} // namespace platform
