// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

class QAction;
class QInputEvent;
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
//
// Input is taken as the user meant it when they made it. The program runs on one thread and the
// install runs inside a page change, so while a handler runs the windows answer nothing and
// what the user does meanwhile waits in the window system's queue (on macOS too: AppKit keeps
// such events in the application's queue, shows the spinning wait cursor after a few seconds,
// and hands them over in order once the handler returns). Delivered afterwards, a click would
// land on whatever the new page has put under it: Cancel pressed during the install would be
// taken as Finish. So a press (of a mouse button or a key, a shortcut's too) made before a
// window had finished changing what it shows is dropped when it comes in (see ContentChanged).
//
// Every window's icon is the program's own, where macOS does not take it from the bundle.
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

    // When the user made an input, in milliseconds on the clock the window system stamps input
    // with (QInputEvent::timestamp(): the X server's time; on macOS the time since start-up).
    // Nothing for input that carries no time: a program made it, not a person.
    std::optional<qint64> InputTime(const QInputEvent& event) const;
    // Now, on that clock: the time of the latest timed input that came in, plus what the steady
    // clock has counted since. Nothing until timed input has come.
    std::optional<qint64> InputTimeNow() const;
    // A window has just finished changing what it shows (a page change with all its entry step
    // did, a form shown): presses made before now were aimed at what it showed before, and are
    // dropped. Returns now, as InputTimeNow does.
    std::optional<qint64> ContentChanged();
    // Whether a window changed what it shows within the double-click interval, by the steady
    // clock: a request that carries no time of its own and comes in now was most likely made
    // before the change (see Form's close requests).
    bool ChangedJustNow() const;
    // Whether milliseconds fall within the platform's double-click interval: a press that soon
    // after a change was aimed at what the window showed before.
    static bool WithinDoubleClickInterval(qint64 milliseconds);

protected:
    bool notify(QObject* receiver, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The steady clock the program's own work is timed by, in milliseconds. Virtual so that a
    // test can hold it still and so time presses exactly by their stamps.
    virtual qint64 SteadyMilliseconds() const;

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
    // Sets the program's icon on every window, where the system does not take it from the
    // bundle (macOS).
    void giveWindowsTheProgramIcon();
    // Notes the time of timed input, and says whether it is a press made while a window was
    // still changing what it shows.
    bool dropsInput(QEvent* event);

    // The latest timed input: its time, and the steady clock's reading when it came in.
    struct InputMoment
    {
        qint64 madeAt;
        qint64 steadyAt;
    };

    std::vector<std::function<void()>> m_recorded;
    std::vector<OwnedForm> m_forms;
    QAction* m_quit = nullptr;
    QPointer<QWindow> m_centring; // the main form's window until it has been framed and centred
    QElapsedTimer m_steady;
    std::optional<InputMoment> m_latestInput;
    std::optional<qint64> m_answeringSince; // input clock: presses made before it are dropped
    std::optional<qint64> m_changedAt;      // steady clock: the latest change
};

} // namespace platform
