// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Form.h"

#include <QScopedPointer>

namespace Ui {
class TExitForm;
}

// The question asked before an unfinished setup is left: ShowModal returns 1 for "Yes" and 2 for
// "No"; closing it by its title bar returns neither. It has no behaviour beyond its buttons.
class TExitForm : public platform::Form
{
    Q_OBJECT
public:
    TExitForm();
    ~TExitForm() override;

    const QScopedPointer<Ui::TExitForm> ui;
};

// Set by the application object when it creates the dialog; the dialog lives until shutdown.
extern TExitForm* ExitForm;
