// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "wizard/MainUnit.h"

#include "install/FontFolder.h"
#include "install/InstallFiles.h"
#include "platform/BusyWork.h"
#include "platform/ResourceStream.h"
#include "ui_TMainForm.h"
#include "wizard/ExitUnit.h"

#include <QScopeGuard>

TMainForm* MainForm = nullptr;

namespace {

enum Page { WelcomePage = 0, LicencePage = 1, ReadyPage = 2, InstallingPage = 3 };

// Where the font goes, for the whole run: set when the window is created, read by the install.
QString FontFolder;

// The controls of the Installing page that the install reports on.
install::InstallControls installControls(const Ui::TMainForm& ui)
{
    return {*ui.Label18, *ui.Label21, *ui.ProgressBar1};
}

} // namespace

TMainForm::TMainForm()
    : ui(new Ui::TMainForm)
{
    ui->setupUi(this);
    const platform::TResourceStream licence(QStringLiteral("LICENCE"));
    ui->Memo1->setPlainText(QString::fromUtf8(licence.Data()));
}

TMainForm::~TMainForm() = default;

// The file work runs off the GUI thread, so that the window stays alive however slow the disk;
// its reports reach the controls in order, and the page change waits for its end.
void TMainForm::install_files()
{
    const install::InstallControls controls = installControls(*ui);
    platform::RunWhileBusy(inputGuard(), [&] { install::install_files(controls, FontFolder); });
}

bool TMainForm::copy_resource_to_file(int32_t resource_number, const QString& filename)
{
    const install::InstallControls controls = installControls(*ui);
    bool copied = false;
    platform::RunWhileBusy(inputGuard(), [&] {
        copied = install::copy_resource_to_file(controls, resource_number, filename);
    });
    return copied;
}

void TMainForm::FormCreate()
{
    // The layout stands on the Ready page, so this is a real change and runs the Welcome page's
    // entry step before the window is first shown.
    ui->TabControl1->SetTabIndex(WelcomePage);
    ui->VersionLabel->setText(QStringLiteral("This will install Quol Font 3.0.0.4 on your computer"));
    FontFolder = get_font_folder();
    ui->CancelButton->move(180, ui->CancelButton->y());
    ui->BackButton->move(290, ui->BackButton->y());
    ui->NextButton->move(392, ui->NextButton->y());
}

void TMainForm::TabControl1Change()
{
    switch (ui->TabControl1->TabIndex()) {
    case WelcomePage:
        ui->BackButton->setVisible(false);
        ui->NextButton->setVisible(true);
        ui->NextButton->setEnabled(true);
        break;
    case LicencePage:
        ui->BackButton->setVisible(true);
        ui->NextButton->setEnabled(ui->AcceptRadio->IsChecked());
        break;
    case ReadyPage:
        break;
    case InstallingPage:
        ui->BackButton->setVisible(false);
        ui->NextButton->setVisible(false);
        {
            // The install cannot be stopped once begun: meanwhile Cancel shows, and tells a screen
            // reader, that it does nothing. It comes back with the keyboard focus it lost, also
            // when the install fails.
            ui->CancelButton->setEnabled(false);
            const auto cancelBack = qScopeGuard([this] {
                ui->CancelButton->setEnabled(true);
                if (!focusWidget())
                    ui->CancelButton->setFocus(Qt::OtherFocusReason);
            });
            install_files();
        }
        ui->CancelButton->setText(QStringLiteral("Finish"));
        ui->Label19->setText(QStringLiteral("Finished"));
        break;
    }
    ui->NextButton->setText(ui->TabControl1->TabIndex() == ReadyPage ? QStringLiteral("Install")
                                                                     : QStringLiteral("Next >"));
}

void TMainForm::NextButtonClick()
{
    const int page = ui->TabControl1->TabIndex();
    if (page == LicencePage && !ui->AcceptRadio->IsChecked())
        return;
    if (page < InstallingPage)
        ui->TabControl1->SetTabIndex(page + 1);
}

void TMainForm::BackButtonClick()
{
    const int page = ui->TabControl1->TabIndex();
    if (page > WelcomePage)
        ui->TabControl1->SetTabIndex(page - 1);
}

void TMainForm::AcceptRadioChange()
{
    ui->NextButton->setEnabled(ui->AcceptRadio->IsChecked());
}

void TMainForm::CancelButtonClick()
{
    Close();
}

void TMainForm::FormCloseQuery(bool& CanClose)
{
    // Leaving before the install asks first; once the install has run there is nothing to lose.
    if (ui->TabControl1->TabIndex() < InstallingPage)
        CanClose = ExitForm->ShowModal() == 1;
    else
        CanClose = true;
}
