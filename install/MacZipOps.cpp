// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/MacZipOps.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The error table, sorted by number. Its texts are shown to users as they stand.
constexpr std::array<std::pair<int32_t, const char*>, 38> kErrorTexts{{
    {0, ""},
    {2, "FILE NOT FOUND"},
    {3, "PATH NOT FOUND"},
    {5, "FILE ACCESS DENIED"},
    {6, "Library Requires Seperate Data Segments"},
    {10, "Wrong Windows Version"},
    {11, "Invalid .EXE File"},
    {12, "OS/2 Application"},
    {13, "Dos 4.0 Application"},
    {14, "Unknown .EXE Type"},
    {15, "Earlier Windows Version"},
    {16, "Can't Load Second Instance"},
    {17, "EMS Error on Second Loading"},
    {18, "Can't Load Protected Mode Program"},
    {32, "Sharing Violation"},
    {100, "ATTEMPT TO READ PAST END OF FILE"},
    {101, "DISK IS FULL"},
    {102, "FILE NOT ASSIGNED"},
    {103, "FILE NOT OPEN"},
    {104, "FILE NOT OPEN FOR INPUT"},
    {105, "FILE NOT OPEN FOR OUTPUT"},
    {106, "INVALID NUMERIC FORMAT"},
    {123, "INVALID NAME"},
    {150, "DISK IS WRITE PROTECTED"},
    {151, "UNKNOWN DRIVE"},
    {152, "DRIVE NOT READY"},
    {153, "UNKNOWN COMMAND"},
    {154, "CRC ERROR IN DATA"},
    {155, "BAD DRIVE REQUEST STRUCTURE LENGTH"},
    {156, "DISK SEEK ERROR"},
    {157, "UNKNOWN MEDIA TYPE"},
    {158, "SECTOR NOT FOUND"},
    {159, "PRINTER OUT OF PAPER"},
    {160, "DEVICE WRITE FAULT"},
    {161, "DEVICE READ FAULT"},
    {162, "HARDWARE FAILURE"},
    {183, "ALREADY EXISTS"},
    {1224, "User-mapped section open"},
}};

static_assert(std::is_sorted(kErrorTexts.begin(), kErrorTexts.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

} // namespace

QString CHECK_ERROR(int32_t code)
{
    const auto entry = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), code,
                                        [](const auto& e, int32_t c) { return e.first < c; });
    if (entry != kErrorTexts.end() && entry->first == code)
        return QString::fromLatin1(entry->second);
    return QStringLiteral("I/O Error ") + QString::number(code);
}
