// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/BusyWork.h"

#include "platform/InputGuard.h"
#include "platform/System.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QObject>
#include <QScopeGuard>

#include <exception>
#include <thread>
#include <utility>

namespace platform {

namespace {
// How long the input that waited may take to be handed over; what still comes in after that is
// judged by its stamps.
constexpr int kHandOverMilliseconds = 100;
} // namespace

void RunWhileBusy(InputGuard* guard, const std::function<void()>& work)
{
    std::exception_ptr failure;
    const auto run = [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursorBack = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        int lastError = GetLastError();
        bool done = false;
        QObject here; // of this thread: the work's end is queued to it after all it queued before
        std::thread worker([&] {
            SetLastError(lastError);
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            lastError = GetLastError();
            QMetaObject::invokeMethod(&here, [&done] { done = true; }, Qt::QueuedConnection);
        });
        const auto joined = qScopeGuard([&worker] { worker.join(); });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        if (guard) {
            // What was held back is taken up again only once the dispatcher is woken.
            QAbstractEventDispatcher::instance()->wakeUp();
            QCoreApplication::processEvents(QEventLoop::AllEvents, kHandOverMilliseconds);
        }
        SetLastError(lastError);
    };
    if (guard)
        guard->change(run);
    else
        run();
    if (failure)
        std::rethrow_exception(failure);
}

void Report(QObject& receiver, std::function<void()> change)
{
    const int code = GetLastError();
    QMetaObject::invokeMethod(&receiver, std::move(change));
    SetLastError(code);
}

} // namespace platform
