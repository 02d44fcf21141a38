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
// Wherever the folder takes a new file, the bytes go to a file that the save makes beside the
// target, are synced to the disk and the file is renamed over the target; then the folder's
// names are synced, so that the new name survives a power cut too. Whatever fails before the
// rename, the target stays as it was. After a power cut at any moment the target holds what it
// held before (nothing, or the old file whole) or the new file whole. What it takes the name of
// has the permission bits a new file gets (0666 less the file-creation mask).
//
// The file the save makes has the first of its names that it can have: "." + the target's name
// + "." + the caller's mark + "-" + the user's number (".report.Editor-501"), then the same with
// ".1", ".2" and so on. It is always made anew (O_EXCL): never a link followed, a pipe or a
// device opened, or someone else's file written. A name that holds a regular file of the user
// (what a killed save or a power cut left, or another save's file) is locked (flock), waiting for
// the save that holds it, and removed; a name that holds anything else, or a file that cannot be
// locked (its owner may neither read nor write it), is passed by. A save holds
// its file's lock until the file has been renamed, and only a save that holds a file's lock
// removes its name, so no save renames or removes another's file. What a killed save left is
// removed by the next save that comes to its name: a folder holds at most one such file per
// target and user, and none once a save has run through (but where a name of ours that someone
// else held has been let go since: a file of ours under a later name then waits for a save that
// needs that name again). The folder is never listed and no file's content is read.
// Where the file system keeps no locks (flock refused), nothing of ours is removed and each save
// takes the next free name: each save killed or cut by a power cut before its rename leaves its
// file there for good.
//
// The target is overwritten in place only where the folder takes no new file of ours (it may not
// be written, or will not let a leftover of ours go) or will not let it take the target's name (a
// sticky folder and someone else's target, an append-only folder), and only when the target is a
// regular file with no other name. It is never created there: where it is absent, the save fails
// with the folder's refusal. Nothing is truncated before the space for the bytes has been
// reserved, so a full disk fails the save before the old file changes. That write cannot be
// atomic: a failure of the write itself (an I/O error, the program killed) leaves the file part
// new, part old (the new bytes followed by the old file's tail, where it was longer), and so does
// a power cut before its sync: pages of old and new, or lost pages read as zeros, of any length
// the file had meanwhile, neither the old file nor the new one. It keeps the target's own
// permission bits.
//
// The folder is opened with the right to look names up in it only, so that a folder that may be
// written but not listed (a drop box) takes the file as a plain save would. Its names are synced
// by syncing the folder where it may be read; where it may not, or its file system cannot sync a
// folder, by syncing the file system through the renamed file (Linux's syncfs). macOS has no such
// call: there the file's full sync (F_FULLFSYNC) is all that is done, which is not known to make
// the rename durable.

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
// Every one of the save's names is held by something that is not its own to take.
inline constexpr int kNameTaken = EEXIST;

// What a save did. errno is unspecified afterwards.
struct Outcome
{
    // Empty when the target holds the bytes, synced; otherwise where it failed. A save that
    // fails has changed nothing at the target, but for an overwrite in place that failed while
    // writing; the file it made is removed where the folder lets it be.
    std::optional<Failure> failure;
    // When saved: 0, or the errno of syncing the folder's names, which failed after the file had
    // its name. The target then holds the new file, but a power cut could still bring the old one
    // back, whole.
    int folderSyncError = 0;
};

// How long a save waits for another save of the same file (holding its file's lock) before it
// gives up with EWOULDBLOCK.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(10);

// Saves bytes as the file at path (raw bytes, as the file system takes them), creating it with
// permission bits 0666 less the file-creation mask or replacing the file there. mark names the
// caller in the names of the files it makes (a word: no "/").
//
// Failures, by step and code: Create with the errno of opening the folder (ENOENT: it does not
// exist, ENOTDIR), of making the file or replacing the target (EACCES or EPERM: the folder takes
// no new file and the target is absent or may not be overwritten; EROFS; ENOSPC), kNameTaken,
// EWOULDBLOCK when another save held our file for lockWait; in place, kNotARegularFile,
// kOtherNameExists or ELOOP for the target. Write with the errno of the write (ENOSPC, EIO; EIO
// for a write that moves nothing), of the space reservation, or of the sync. Close with close's
// errno. Calls that a signal interrupts are made again, but close, which is reported.
Outcome SaveFile(const std::string& path, std::span<const std::byte> bytes, const std::string& mark,
                 std::chrono::milliseconds lockWait = kLockWait);

} // namespace save
