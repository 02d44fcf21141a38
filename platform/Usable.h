// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace platform {

// Whether a person can use the control now: it is shown (on a page that shows, in a window that
// is on the screen), it is enabled, and no modal dialog of another window holds its window.
//
// A control that fails this acts by no route. The mouse and the keys cannot reach it anyway;
// what else can is refused by the control itself: a screen reader's press or toggle (Qt's own
// accessible press clicks a button whether or not it is shown, and its toggle sets a radio
// button hidden on a page not shown), and a click the program or a test makes. The controls ask
// this beside the input guard's rules on timing (InputGuard), which still decide whether a
// control that can be used takes a press now.
bool isUsable(const QWidget& control);

} // namespace platform
