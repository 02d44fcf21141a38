// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

namespace platform {
class Label;
class ProgressBar;
} // namespace platform

namespace install {

// The controls of the setup window that the install reports on. Each report goes to its control
// as busy work reports (platform::Report): in the order made, wherever the install runs, and
// leaving the last error code as it was.
struct InstallControls
{
    platform::Label& statusLine;   // one text per step, each replacing the one before
    platform::Label& noticeLine;   // emptied at the start, the reboot notice after a good write
    platform::ProgressBar& progressBar; // range 0 to 3

    void setStatus(const QString& text) const;
    void setNotice(const QString& text) const;
    void setProgress(double value) const;
};

// Removes the font files an earlier install may have left in fontFolder (which ends in "/"),
// writes the font payload, resource 999, as "quol.ttf" and reports every step, each report
// ending with the text of the error code that its step left. Deletions that fail are only
// reported. Returns normally on every outcome but a missing payload: its EResNotFound propagates.
void install_files(const InstallControls& controls, const QString& fontFolder);

// Writes data resource resource_number to the file filename and reports on the status line.
// Returns true when the file was written; a failure to write is reported and gives false. A
// resource the program does not hold is not caught: EResNotFound propagates.
bool copy_resource_to_file(const InstallControls& controls, int32_t resource_number,
                           const QString& filename);

} // namespace install
