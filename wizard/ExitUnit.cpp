// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "wizard/ExitUnit.h"

#include "ui_TExitForm.h"

TExitForm* ExitForm = nullptr;

TExitForm::TExitForm()
    : ui(new Ui::TExitForm)
{
    ui->setupUi(this);
}

TExitForm::~TExitForm() = default;
