// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// How failure messages show Qt's types. gtest makes its printer for a type anew in every file that
// prints one, and the linker keeps one of them: a file that saw no PrintTo for QString would make
// every file's messages show its 16-bit units. So every test file sees this one, included by the
// build (tests/support/CMakeLists.txt), not by hand.

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
