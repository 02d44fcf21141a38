// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/MacZipOps.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

// The whole table, as users see it: every entry, and the numbers around it that have none.
const std::pair<int32_t, const char*> kTable[] = {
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
};

// Each row of kTable is converted with QString::fromLatin1 and must come back from CHECK_ERROR
// exactly, letter case and spelling included.
TEST(CheckError, tableEntries_giveTheirTexts)
{
    for (const auto& [code, text] : kTable) {
        // One test loops over every entry, so the trace tags a failed expectation with the code
        // that produced it.
        SCOPED_TRACE(code);
        EXPECT_EQ(CHECK_ERROR(code), QString::fromLatin1(text));
    }
}

// Any code absent from kTable must fall back to "I/O Error " followed by its decimal value, minus
// sign included.
TEST(CheckError, numbersWithoutEntry_giveIoErrorWithTheNumber)
{
    std::set<int32_t> listed;
    for (const auto& entry : kTable)
        listed.insert(entry.first);
    // Every neighbour of an entry that is not itself one, and the ends of the 32-bit range.
    std::set<int32_t> unlisted = {INT32_MIN, INT32_MIN + 1, -2, -1, 1, 4, 7, 8, 9, 28, 30, 40, 1225,
                                  INT32_MAX - 1, INT32_MAX};
    // Each entry adds its neighbours unless they are entries themselves: the run 10 to 18
    // contributes only 9 and 19, while 32 adds 31 and 33.
    for (int32_t code : listed) {
        // Listed codes lie between 0 and 1224, so adding or subtracting one cannot overflow
        // int32_t.
        for (int32_t near : {code - 1, code + 1}) {
            if (!listed.count(near))
                unlisted.insert(near);
        }
    }
    for (int32_t code : unlisted) {
        SCOPED_TRACE(code);
        EXPECT_EQ(CHECK_ERROR(code), QStringLiteral("I/O Error ") + QString::number(code));
    }
    // The extremes and -1 are also checked against literal texts, so the expectation does not rest
    // only on QString::number.
    EXPECT_EQ(CHECK_ERROR(INT32_MIN), "I/O Error -2147483648");
    EXPECT_EQ(CHECK_ERROR(INT32_MAX), "I/O Error 2147483647");
    EXPECT_EQ(CHECK_ERROR(-1), "I/O Error -1");
}

} // namespace
