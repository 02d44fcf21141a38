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
// fails before the rename, the temporary file is removed and whatever was at path stays as it
// was. Once the rename is done, path holds the whole new file and the save has succeeded, also
// when syncing the folder then fails: a power cut before the folder reaches the disk could at
// worst bring back the old file, whole.
//
// The folder is opened with only the right to look names up in it, so a folder that may be
// written but not listed (a drop box) takes the file as a plain save would; only where it may be
// read is it synced, and searched first for temporary files that earlier saves of these bytes
// left when they were killed. Such a leftover is removed only when it is ours by every sign: our
// mark in its name, a regular file of the user who saves, nobody holding it locked, and its bytes
// the beginning of bytes. Anything else stays, whatever its name.
//
// Only where the folder may not be written (the temporary file cannot be created, or path cannot
// be replaced) is the file at path overwritten in place, and only when it is a regular file with
// no other name. Nothing is truncated before the space for bytes has been reserved, so a full
// disk fails the save before the old file changes. A failure of the write itself after that (an
// I/O error, the program killed) can leave the file half overwritten: there is nowhere else to
// write.
//
// Returns nothing on success, and leaves errno as it was before the call, except after a folder
// sync that failed: errno then holds that sync's error. On failure returns the step and the
// errno of the call that failed.
std::optional<SaveFailure> SaveFile(const QByteArray& path, QByteArrayView bytes);

} // namespace platform
