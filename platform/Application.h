// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Form.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>
#include <new>
#include <vector>

class QAction;
class QWindow;

namespace platform {

// Runs an event handler of the program. A failure that escapes it gets the default handling
// (the error dialog, after which the event loop goes on) right here, so that it never unwinds
// through Qt's own code, which is not built to pass failures on.
void RunEventHandler(const std::function<void()>& handler);

// The application object: it owns the program's forms for the whole run.
//
// CreateForm only records a form class and the variable that will refer to the form; Run creates
// the recorded forms in that order, makes the first one the main window, shows it centred in the
// screen's work area and runs the event loop until the main window has closed; then it destroys
// the forms, the last created first, and returns exit status 0.
//
// A failure that escapes an event handler while the loop runs is shown in an error dialog (its
// message, a full stop, OK) and the loop goes on: controls and forms run their handlers through
// RunEventHandler, and any other event that fails is caught where Qt delivers it (notify). A failure that escapes Run is for the entry
// routine: ReportStartupFailure writes it to standard error and gives exit status 1.
class Application : public QApplication
{
    Q_OBJECT
public:
    // Throws EDisplayError, before Qt is brought up, when there is no display to show the
    // windows on.
    Application(int& argc, char** argv);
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

    // The default handling of a failure that escaped an event handler.
    static void ShowException(std::exception_ptr failure);
    // The default handling of a failure that escaped start-up; returns the exit status, 1.
    static int ReportStartupFailure(std::exception_ptr failure);

protected:
    bool notify(QObject* receiver, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    QPointer<QWindow> m_centring; // the main form's window until it has been framed and centred
};

} // namespace platform
