// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/EventHandler.h"
#include "platform/ProgramWindow.h"
#include "platform/System.h"

#include <QAction>

#include <utility>

namespace platform {

namespace {
// Qt is brought up only where there is a display to show the windows on (Desktop.h).
int& displayProbed(int& argc)
{
    ProbeDisplay();
    return argc;
}
} // namespace

Application::Application(int& argc, char** argv, InputGuard::Clock steadyMilliseconds)
    : QApplication(displayProbed(argc), argv)
    , m_inputGuard(steadyMilliseconds ? std::move(steadyMilliseconds)
                                      : InputGuard::Clock([this] { return m_steady.elapsed(); }))
{
    ReleaseDisplayProbe();
    KeepProgramPath(argc > 0 ? argv[0] : nullptr);
    InstallAccessibleInterfaces();
    // The main window's close ends the run, not the last visible window.
    setQuitOnLastWindowClosed(false);
    UseStandardControlFont();
    m_steady.start();
}

Application::~Application()
{
    destroyForms();
}

void Application::adopt(Form* form, void (*destroy)(Form*))
{
    m_forms.push_back({form, destroy});
    form->m_inputGuard = &m_inputGuard;
    form->m_mainForm = mainForm();
    form->applyLayoutUnits();
    emit form->OnCreate();
}

void Application::createForms()
{
    auto recorded = std::move(m_recorded);
    m_recorded.clear();
    for (const auto& create : recorded)
        create();

    Form* main = mainForm();
    if (!main)
        return;
    connect(main, &Form::OnClose, this, &QCoreApplication::quit);

    // The Quit command reaches the main window's close query like its close control does:
    // by the standard shortcut, and on macOS from the application menu.
    m_quit = new QAction(tr("Quit"), main);
    // Some platforms (Windows' key scheme, which Qt's offscreen platform uses too) bind no Quit
    // key; Ctrl+Q is what desktop users expect there.
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    m_quit->setShortcuts(quitKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)}
                                            : quitKeys);
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, main, &Form::Close);
    main->addAction(m_quit);
    OfferQuitInMenuBar(*m_quit);
}

void Application::showMainForm()
{
    if (Form* main = mainForm())
        ShowProgramWindow(*main);
}

void Application::destroyForms()
{
    while (!m_forms.empty()) {
        const OwnedForm owned = m_forms.back();
        m_forms.pop_back();
        owned.destroy(owned.form);
    }
    m_quit = nullptr;
}

int Application::Run()
{
    try {
        createForms();
    } catch (...) {
        destroyForms();
        throw;
    }
    showMainForm();
    exec();
    destroyForms();
    return 0;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (m_inputGuard.dropsInput(*receiver, *event))
        return true;
    const InputGuard::Delivery delivery(m_inputGuard, *event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(&m_inputGuard, std::current_exception());
        return false;
    }
}

} // namespace platform
