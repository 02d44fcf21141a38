// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include "platform/Accessibility.h"
#include "platform/EventHandler.h"
#include "platform/Exceptions.h"
#include "platform/System.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#ifdef Q_OS_MACOS
#include <QMenuBar>
#endif

#include <cstdio>
#include <utility>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <xcb/xcb.h>
#endif

namespace platform {

namespace {
// The standard control font's size in units; the layouts' boxes are sized for it.
constexpr int kStandardFontSize = 12;

#ifndef Q_OS_MACOS
// The program's icon, 32 and 64 pixels, for the windows; a Mac takes the bundle's.
constexpr const char* kIconFiles[] = {":/pictures/icon.png", ":/pictures/icon@2x.png"};
#endif
} // namespace

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The connection by which the display was found, held until Qt has its own: an X server with no
// client left resets itself, and would refuse or hold up Qt's connection meanwhile.
xcb_connection_t* DisplayProbe = nullptr;
#endif

// Qt ends the process with an abort when it cannot reach the window system it was built to use
// (in QGuiApplication's constructor, before any of our code could handle a failure). Where Qt
// will use X, whether the display can be reached is found out first, so that its absence is a
// start-up failure like any other: a report on standard error and exit status 1. Where another
// window system may be chosen, Qt decides alone.
int& requireDisplay(int& argc)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool usesX = platform.isEmpty() ? qgetenv("XDG_SESSION_TYPE") != "wayland"
                                          : platform == "xcb" || platform.startsWith("xcb:");
    if (!usesX)
        return argc;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        const QString display = qEnvironmentVariable("DISPLAY");
        throw EDisplayError(display.isEmpty()
                                ? QStringLiteral("No X display to show the windows on (DISPLAY is not set)")
                                : QStringLiteral("Cannot connect to the X display \"%1\"").arg(display));
    }
    DisplayProbe = connection;
#endif
    return argc;
}

void releaseDisplayProbe()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (DisplayProbe)
        xcb_disconnect(std::exchange(DisplayProbe, nullptr));
#endif
}

} // namespace

Application::Application(int& argc, char** argv, InputGuard::Clock steadyMilliseconds)
    : QApplication(requireDisplay(argc), argv)
    , m_inputGuard(steadyMilliseconds ? std::move(steadyMilliseconds)
                                      : InputGuard::Clock([this] { return m_steady.elapsed(); }))
{
    releaseDisplayProbe();
    KeepProgramPath(argc > 0 ? argv[0] : nullptr);
    InstallAccessibleInterfaces();
    // The main window's close ends the run, not the last visible window.
    setQuitOnLastWindowClosed(false);
    QFont standard = font();
    standard.setPixelSize(kStandardFontSize);
    setFont(standard);
    m_steady.start();
}

void Application::giveWindowsTheProgramIcon()
{
#ifndef Q_OS_MACOS
    // The windows show it in their title bars and the task bar. (On macOS the Dock takes the
    // bundle's icon, which an application icon set here would replace.) Each file counts as an
    // icon of its own size: taken as the @2x form of the small one, the large one would serve
    // dense screens only, and a window manager would be given the small one twice.
    QIcon icon;
    for (const char* file : kIconFiles) {
        QImage picture(QString::fromLatin1(file));
        picture.setDevicePixelRatio(1);
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    if (!icon.isNull())
        setWindowIcon(icon);
#endif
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
    // on macOS from the application menu, elsewhere by the standard shortcut (Ctrl+Q).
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
#ifdef Q_OS_MACOS
    // A menu bar without a parent is the application's global one; the Quit role moves the
    // action into the application menu.
    auto* menuBar = new QMenuBar(nullptr);
    menuBar->addMenu(tr("File"))->addAction(m_quit);
#endif
}

namespace {
// Moves a window so that its frame, as far as it is known, is centred in its screen's work area.
void centreInWorkArea(QWidget* window)
{
    const QRect workArea = window->screen()->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(workArea.center());
    window->move(frame.topLeft());
}
} // namespace

void Application::showMainForm()
{
    Form* main = mainForm();
    if (!main)
        return;
    // Placed before it is shown, with the frame taken to be the client area alone: a window
    // manager frames the window only after it has been asked to show it. (Asking for the frame
    // any earlier would have the window system remember it as none.) The window is centred again
    // as soon as it is seen to have a frame, unless the user has begun to use it by then.
    centreInWorkArea(main);
    // The icon is for the window manager's frame and task bar, not for what the window draws:
    // it is decoded and handed over once the window has drawn its first frame, so that the user
    // sees the page the sooner.
    main->installEventFilter(this);
    main->show();
    m_centring = main->windowHandle();
    m_centring->installEventFilter(this);
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == mainForm()) {
        watched->removeEventFilter(this);
        // Once this paint and the rest of the frame are done.
        QTimer::singleShot(0, this, &Application::giveWindowsTheProgramIcon);
        return QApplication::eventFilter(watched, event);
    }
    if (watched != m_centring || !m_centring)
        return QApplication::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::FocusIn:
    case QEvent::WindowStateChange:
        if (Form* main = mainForm(); main && main->frameGeometry() != main->geometry()) {
            m_centring->removeEventFilter(this);
            m_centring = nullptr;
            centreInWorkArea(main);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        m_centring->removeEventFilter(this);
        m_centring = nullptr;
        break;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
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

int Application::ReportStartupFailure(std::exception_ptr failure)
{
    const FailureDescription description = DescribeFailure(failure);
    const QByteArray report = QStringLiteral("Exception %1: %2.\n")
                                  .arg(description.className, description.message)
                                  .toUtf8();
    std::fwrite(report.constData(), 1, size_t(report.size()), stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace platform
