// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace save {

// Saving a file so that no partially written file is ever present under its name, and no other
// file is written.
//
// The bytes go to a temporary file beside the target, are synced to the disk and the file is
// renamed over the target; then the folder is synced, so that the new name survives a power cut
// too. Whatever fails before the rename, the target stays as it was. After a power cut at any
// moment the target holds what it held before (nothing, or the old file whole) or the new file
// whole.
//
// The temporary file has one fixed name per target and user: "." + the target's name +
// ".QuolFontInstall-" + the user's number (".report.QuolFontInstall-501"). It is opened without
// following a link and without waiting on a named pipe, locked (flock) for as long as it is
// written and until it has been renamed, and used only when it is a regular file of the user
// with no other name, still under our name once locked. It is then emptied and written anew, so
// that whatever an earlier save left there (killed, or cut by a power cut at any page) is reused
// and renamed away by the next save that runs through, and no folder ever holds more than one
// such file per target and user. The folder is never listed and no file's content is read.
// Where the file system has no locks, saves at the same time are not kept apart.
//
// Only where the folder may not be written (the temporary file cannot be made, or the target
// cannot be replaced) is the target overwritten in place, and only when it is a regular file
// with no other name. Nothing is truncated before the space for the bytes has been reserved, so
// a full disk fails the save before the old file changes. That write cannot be atomic: a failure
// of the write itself (an I/O error, the program killed) leaves the file part old, part new, and
// so does a power cut before its sync: pages of old and new, or lost pages read as zeros, of any
// length the file had meanwhile, neither the old file nor the new one.
//
// The folder is opened with the right to look names up in it only, so that a folder that may be
// written but not listed (a drop box) takes the file as a plain save would; only where it may be
// read is it synced.

// Where a save failed: opening or creating the file, writing and syncing it, or closing it.
struct Failure
{
    enum Step { Create, Write, Close };
    Step step;
    int code; // the errno of the call that failed, or one of the refusals below
};

// The refusals, as error numbers shown like any other.
// The file under the name to be written has another name too (a hard link): writing it would
// change a file that is known by that other name.
inline constexpr int kOtherNameExists = EMLINK;
// It is not a regular file (a named pipe, a device): the number POSIX has posix_fallocate give
// for such a file.
inline constexpr int kNotARegularFile = ENODEV;
// The temporary file's name holds a file of another user: it is left alone, and nothing saved.
inline constexpr int kNameTaken = EEXIST;

// What a save did. errno is unspecified afterwards.
struct Outcome
{
    // Empty when the target holds the bytes, synced; otherwise where it failed. A save that
    // fails has changed nothing at the target, but for an overwrite in place that failed while
    // writing; the temporary file is removed where the folder lets it be.
    std::optional<Failure> failure;
    // When saved: 0, or the errno of the folder's sync, which failed after the file had its
    // name. The target then holds the new file, but a power cut could still bring the old one
    // back, whole. A file system that cannot sync a folder (EINVAL) is not a failure.
    int folderSyncError = 0;
};

// How long a save waits for another save of the same file (holding the temporary file's lock)
// before it gives up with EWOULDBLOCK.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(10);

// Saves bytes as the file at path (raw bytes, as the file system takes them), creating it with
// permission bits 0666 less the file-creation mask or replacing the file there.
//
// Failures, by step and code: Create with the errno of opening the folder (ENOENT: it does not
// exist, ENOTDIR), of creating or replacing the file (EACCES: the folder may not be written and
// the target may not be overwritten; EROFS), kNameTaken, kNotARegularFile or the open's ELOOP,
// ENXIO or EISDIR for something else under the temporary file's name, EWOULDBLOCK when another
// save held it for lockWait; in place, kNotARegularFile, kOtherNameExists or ELOOP for the target.
// Write with the errno of the write (ENOSPC, EIO), of the space reservation, or of the sync.
// Close with close's errno.
Outcome SaveFile(const std::string& path, std::span<const std::byte> bytes,
                 std::chrono::milliseconds lockWait = kLockWait);

} // namespace save
