// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// This program is linked without the font payload, as a broken build would be: the wizard still
// starts and runs, and the failure shows only when the install runs.

#include "WizardDriver.h"

namespace {

class NoPayloadTest : public WizardFixture
{
};

TEST_F(NoPayloadTest, install_showsTheErrorAndStaysOnTheInstallingPage)
{
    const QString F = get_font_folder();
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));

    {
        ModalAnswer answer(ModalAnswer::PressOk);
        click(ui().NextButton);
        EXPECT_EQ(answer.dialog(), "ErrorDialog");
        EXPECT_EQ(answer.text(), "Resource 999 not found.");
    }

    EXPECT_EQ(ui().TabControl1->TabIndex(), Installing);
    EXPECT_EQ(ui().CancelButton->text(), "Cancel") << "the rest of the page's entry step did not run";
    EXPECT_TRUE(ui().CancelButton->isEnabled()) << "Cancel, which leaves the page, stayed disabled";
    EXPECT_EQ(MainForm->focusWidget(), ui().CancelButton);
    EXPECT_EQ(ui().Label19->text(), "");
    EXPECT_EQ(ui().Label18->text(), "Delete " + F + "quol.ttf : FILE NOT FOUND");
    EXPECT_EQ(ui().Label21->text(), "");
    EXPECT_EQ(ui().ProgressBar1->Value(), 3.0);
    EXPECT_FALSE(ui().BackButton->isVisible());
    EXPECT_FALSE(ui().NextButton->isVisible());

    ModalAnswer question(ModalAnswer::PressNo);
    click(ui().CancelButton);
    EXPECT_FALSE(question.shown()) << "the Installing page closes without a question";
    EXPECT_FALSE(MainForm->isVisible());
}

} // namespace
