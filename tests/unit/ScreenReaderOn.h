// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// A screen reader on, for as long as this lives, as Qt learns it from the platform when one
// starts: QAccessible::isActive() says so. (Its own file: the switch is in Qt's private headers,
// which a Mac build takes from the macOS SDK.)
class ScreenReaderOn
{
public:
    ScreenReaderOn();
    ~ScreenReaderOn();
    ScreenReaderOn(const ScreenReaderOn&) = delete;
    ScreenReaderOn& operator=(const ScreenReaderOn&) = delete;
};
