// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace platform {

// Where a save failed: opening or creating the file, writing and syncing it, or closing it.
struct SaveFailure
{
    enum Step { Create, Write, Close };
    Step step;
    int code; // the errno of the call that failed, exactly as it left it
};

// Saves bytes as the file at path (raw bytes, as the file system takes them) so that no partially
// written file is ever present under that name, and no other file is touched.
//
// The bytes go to a temporary file of our own in the same folder, created exclusively with
// permission bits 0666 less the file-creation mask, written in full, synced, closed, and renamed
// over path; then the folder is synced, so that the new name survives a power cut too. Whatever
// fails, the temporary file is removed and whatever was at path stays as it was. Temporary files
// that earlier saves of path left when they were killed are removed first.
//
// Only where the folder may not be written (the temporary file cannot be created, or path cannot
// be replaced) is the file at path overwritten in place, and only when it is a regular file with
// no other name. Nothing is truncated before the space for bytes has been reserved, so a full
// disk fails the save before the old file changes. A failure of the write itself after that (an
// I/O error, the program killed) can leave the file half overwritten: there is nowhere else to
// write.
//
// Returns nothing on success, and leaves errno as it was before the call. On failure returns the
// step and the errno of the call that failed.
std::optional<SaveFailure> SaveFile(const QByteArray& path, QByteArrayView bytes);

} // namespace platform
