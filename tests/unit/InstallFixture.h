// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "StatusHistory.h"
#include "install/InstallFiles.h"
#include "platform/Controls.h"

#include <QDataStream>
#include <QStringList>

#include <functional>

// The three controls the install reports on, as the setup window has them at load.
struct InstallPage
{
    InstallPage()
    {
        statusLine.setText(QStringLiteral("----"));
        noticeLine.setText(QStringLiteral("."));
        progressBar.setRange(0, 3);
    }

    install::InstallControls controls() { return {statusLine, noticeLine, progressBar}; }

    platform::Label statusLine;
    platform::Label noticeLine;
    platform::ProgressBar progressBar;
};

// What the window shows once the install has returned, and every status text on the way.
struct InstallOutcome
{
    QString status;
    QString notice;
    double progress = -1;
    QStringList reports;

    QByteArray serialized() const
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << status << notice << progress << reports;
        return bytes;
    }
    static InstallOutcome deserialized(const QByteArray& bytes)
    {
        InstallOutcome outcome;
        QDataStream in(bytes);
        in >> outcome.status >> outcome.notice >> outcome.progress >> outcome.reports;
        return outcome;
    }
};

// Runs the whole install into fontFolder on a fresh page; onStatus, when given, gets each status
// text as it is set.
inline InstallOutcome RunInstall(const QString& fontFolder, const std::function<void(const QString&)>& onStatus = {})
{
    InstallPage page;
    StatusHistory history(page.statusLine);
    if (onStatus)
        QObject::connect(&page.statusLine, &platform::Label::textChanged, onStatus);
    install::install_files(page.controls(), fontFolder);
    return {page.statusLine.text(), page.noticeLine.text(), page.progressBar.Value(), history.texts()};
}
