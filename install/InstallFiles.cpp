// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/InstallFiles.h"

#include "install/MacZipOps.h"
#include "platform/BusyWork.h"
#include "platform/Controls.h"
#include "platform/ResourceStream.h"
#include "platform/System.h"

#include <unistd.h>

using platform::GetLastError;
using platform::SetLastError;

namespace install {

void InstallControls::setStatus(const QString& text) const
{
    platform::Report(statusLine, [&line = statusLine, text] { line.setText(text); });
}

void InstallControls::setNotice(const QString& text) const
{
    platform::Report(noticeLine, [&line = noticeLine, text] { line.setText(text); });
}

void InstallControls::setProgress(double value) const
{
    platform::Report(progressBar, [&bar = progressBar, value] { bar.SetValue(value); });
}

namespace {

constexpr int32_t kFontPayload = 999;

// The last error code as report text. Read it before building the rest of the report, so that
// nothing in between can change it.
QString lastErrorText()
{
    return CHECK_ERROR(GetLastError());
}

// Reports what the last step left, as action + path + " : " + error text, and clears the code
// so that the next report carries only its own step's outcome.
void reportAndClear(const InstallControls& controls, const QString& action, const QString& path)
{
    const QString error = lastErrorText();
    controls.setStatus(action + path + QStringLiteral(" : ") + error);
    SetLastError(0);
}

// Removes a file an earlier install left; its outcome shows only in the report.
void deleteAndReport(const InstallControls& controls, const QString& path)
{
    ::unlink(path.toUtf8().constData());
    reportAndClear(controls, QStringLiteral("Delete "), path);
}

} // namespace

void install_files(const InstallControls& controls, const QString& fontFolder)
{
    const QString oldFont = fontFolder + QStringLiteral("quoln.ttf");
    const QString font = fontFolder + QStringLiteral("quol.ttf");

    controls.setNotice(QString());

    // The first report carries whatever code earlier work left.
    reportAndClear(controls, QStringLiteral("Remove "), oldFont);
    controls.setProgress(1);

    deleteAndReport(controls, oldFont);
    controls.setProgress(2);
    controls.setProgress(3);

    deleteAndReport(controls, font);
    // The bar's range is 0 to 3, and the program has always gone on to 4 and 5 here: the bar
    // holds them as full (ProgressBar keeps a value within its range), so they stay.
    controls.setProgress(4);
    controls.setProgress(5);

    if (copy_resource_to_file(controls, kFontPayload, font))
        controls.setNotice(QStringLiteral("May need to reboot to take effect"));
}

bool copy_resource_to_file(const InstallControls& controls, int32_t resource_number,
                           const QString& filename)
{
    bool result = false;
    const auto stream = platform::TResourceStream::CreateFromID(resource_number);
    try {
        SetLastError(0);
        stream.SaveToFile(filename);
        QString error = lastErrorText();
        controls.setStatus(QStringLiteral("Copy to ") + filename + QStringLiteral(": ") + error);
        error = lastErrorText();
        controls.setStatus(QStringLiteral("Add ") + filename + QStringLiteral(": ") + error);
        controls.setStatus(QStringLiteral("Copied to ") + filename);
        result = true;
    } catch (const std::exception&) {
        const QString error = lastErrorText();
        controls.setStatus(QStringLiteral("Copy ") + filename + QStringLiteral(": ") + error);
    }
    return result;
}

} // namespace install
