// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// The short text shown after a status report for an operating-system error number: the text of
// the error table, empty for 0, "I/O Error <number>" for a number the table does not hold.
QString CHECK_ERROR(int32_t code);
