// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/EventHandler.h"

#include "platform/Exceptions.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void RunEventHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void ShowException(std::exception_ptr failure)
{
    const FailureDescription description = DescribeFailure(failure);
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), description.message + u'.',
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorDialog"));
    box.exec();
}

} // namespace platform
