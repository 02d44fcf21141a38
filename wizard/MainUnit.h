// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Form.h"

#include <QScopedPointer>

#include <cstdint>

namespace Ui {
class TMainForm;
}

// The setup window: a four-page wizard (0 Welcome, 1 Licence, 2 Ready, 3 Installing) with Cancel,
// Back and Next. The selected page of TabControl1 is the only navigation state; every change of
// it runs the new page's entry step, and entering the Installing page runs the install.
class TMainForm : public platform::Form
{
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    // Deletes the earlier font files and writes quol.ttf into the font folder, reporting each
    // step on the Installing page. A missing font payload propagates as EResNotFound.
    void install_files();
    bool copy_resource_to_file(int32_t resource_number, const QString& filename);

    const QScopedPointer<Ui::TMainForm> ui;

public slots:
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void TabControl1Change();
    void NextButtonClick();
    void BackButtonClick();
    void CancelButtonClick();
    void AcceptRadioChange();
};

// Set by the application object before the window's construction begins.
extern TMainForm* MainForm;
