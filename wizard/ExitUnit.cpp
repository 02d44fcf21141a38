// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "wizard/ExitUnit.h"

#include "ui_TExitForm.h"

TExitForm* ExitForm = nullptr;

TExitForm::TExitForm()
    : ui(new Ui::TExitForm)
{
    ui->setupUi(this);
    // The message's paragraphs are stored with CR LF breaks; a Designer layout cannot hold a CR
    // (uic drops it), so the layout keeps LF and the pairs are restored here.
    QString message = ui->Label1->text();
    ui->Label1->setText(message.replace(u'\n', QStringLiteral("\r\n")));
}

TExitForm::~TExitForm() = default;
