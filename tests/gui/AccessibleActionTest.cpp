// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What a screen reader's actions do on the program's windows: a press on a button, a toggle of a
// radio button. A screen reader lists every control, shown or not; only what a person could use
// acts: after the install, Finish alone.

#include "WizardDriver.h"

#include <utility>

namespace {

// Everything a person can see change on the setup window, and what the program did meanwhile.
// (The status line is counted by installs begun: while the install runs, it moves on by itself.)
std::string Seen(int licenceChanges, int installs)
{
    const Ui::TMainForm& ui = *MainForm->ui;
    static const char* pages[] = {"Welcome", "Licence", "Ready", "Installing"};
    const auto shown = [](const QWidget* control) { return control->isVisible() ? "shown" : "hidden"; };
    const auto enabled = [](const QWidget* control) { return control->isEnabled() ? " enabled" : " disabled"; };
    std::string seen = std::string(pages[ui.TabControl1->TabIndex()]) + "; Back " + shown(ui.BackButton) + "; Next "
        + shown(ui.NextButton) + enabled(ui.NextButton) + " '" + guitest::str(ui.NextButton->text()) + "'; "
        + guitest::str(ui.CancelButton->text()) + enabled(ui.CancelButton) + "; accepted "
        + (ui.AcceptRadio->IsChecked() ? "yes" : ui.NotAcceptRadio->IsChecked() ? "no" : "neither") + "; installs "
        + std::to_string(installs) + "; '" + guitest::str(ui.Label19->text()) + "'; licence choice changed "
        + std::to_string(licenceChanges) + " times";
    if (ExitForm->isVisible())
        seen += "; the exit question is up";
    if (!MainForm->isVisible())
        seen += "; closed";
    return seen;
}

enum class Moment {
    LicenceNothingChosen, // Next is shown, disabled
    DuringTheInstall,     // Back, Next and the radio buttons hidden, Cancel disabled
    AfterTheInstall,      // Back, Next and the radio buttons hidden, the question never shown
};

struct ActionRow
{
    const char* name;
    Moment moment;
    const char* controls; // of the setup window, one after the other
    const char* action;
};

void PrintTo(const ActionRow& row, std::ostream* out)
{
    *out << row.name;
}

class AccessibleActionTest : public WizardFixture, public ::testing::WithParamInterface<ActionRow>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WizardFixture::SetUp());
        QObject::connect(ui().AcceptRadio, &platform::RadioButton::OnChange, [this] { ++m_licenceChanges; });
        QObject::connect(ui().Label18, &platform::Label::textChanged, [this](const QString& text) {
            if (text.startsWith(QStringLiteral("Remove ")))
                ++m_installs;
        });
    }

    // The action on each control in turn, and what the window showed before and after.
    std::pair<std::string, std::string> act(const ActionRow& row)
    {
        const std::string before = Seen(m_licenceChanges, m_installs);
        for (const QString& name : QString::fromLatin1(row.controls).split(u' ')) {
            auto* control = MainForm->findChild<QWidget*>(name);
            if (!control) {
                ADD_FAILURE() << "no control " << name.toStdString();
                return {};
            }
            guitest::AccessibleAction(control, QString::fromLatin1(row.action));
        }
        return {before, Seen(m_licenceChanges, m_installs)};
    }

    int m_licenceChanges = 0;
    int m_installs = 0;
};

TEST_P(AccessibleActionTest, onAControlAPersonCannotUseActsNever)
{
    const ActionRow& row = GetParam();
    if (row.moment != Moment::LicenceNothingChosen && InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    std::pair<std::string, std::string> seen;
    switch (row.moment) {
    case Moment::LicenceNothingChosen:
        ASSERT_NO_FATAL_FAILURE(goTo(Licence));
        seen = act(row);
        break;
    case Moment::DuringTheInstall: {
        ASSERT_NO_FATAL_FAILURE(goTo(Ready));
        bool acted = false;
        QObject::connect(ui().Label18, &platform::Label::textChanged, [&] {
            if (!std::exchange(acted, true))
                seen = act(row);
        });
        click(ui().NextButton);
        ASSERT_TRUE(acted) << "the install reported nothing";
        EXPECT_EQ(guitest::str(ui().CancelButton->text()), "Finish") << "the install did not run to its end";
        break;
    }
    case Moment::AfterTheInstall:
        ASSERT_NO_FATAL_FAILURE(goTo(Ready));
        click(ui().NextButton);
        ASSERT_EQ(ui().TabControl1->TabIndex(), Installing);
        seen = act(row);
        break;
    }
    EXPECT_EQ(seen.second, seen.first);
}

const ActionRow kActionRows[] = {
    {"PressOnDisabledNext", Moment::LicenceNothingChosen, "NextButton", "Press"},
    // The licence choice, hidden on its page, and Cancel, which nothing can act on meanwhile.
    {"ToggleOnHiddenNotAcceptRadioDuringTheInstall", Moment::DuringTheInstall, "NotAcceptRadio", "Toggle"},
    {"ToggleOnHiddenAcceptRadioDuringTheInstall", Moment::DuringTheInstall, "AcceptRadio", "Toggle"},
    {"PressOnDisabledCancelDuringTheInstall", Moment::DuringTheInstall, "CancelButton", "Press"},
    {"PressOnHiddenBackDuringTheInstall", Moment::DuringTheInstall, "BackButton", "Press"},
    // Back would lead back to the Ready page, where Next reads Install and would install again.
    {"PressOnHiddenBackAfterTheInstall", Moment::AfterTheInstall, "BackButton", "Press"},
    {"PressOnHiddenBackThenNextAfterTheInstall", Moment::AfterTheInstall, "BackButton NextButton", "Press"},
    {"ToggleOnHiddenNotAcceptRadioAfterTheInstall", Moment::AfterTheInstall, "NotAcceptRadio", "Toggle"},
};

INSTANTIATE_TEST_SUITE_P(Actions, AccessibleActionTest, ::testing::ValuesIn(kActionRows),
                         [](const ::testing::TestParamInfo<ActionRow>& info) { return std::string(info.param.name); });

using ScreenReaderTest = WizardFixture;

// What a person could use, a screen reader uses as a hand would.
TEST_F(ScreenReaderTest, toggleAndPressOnWhatShows_leadThroughTheInstallAndFinishEnds)
{
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Licence));
    guitest::AccessibleAction(ui().AcceptRadio, QStringLiteral("Toggle"));
    ASSERT_TRUE(ui().AcceptRadio->IsChecked());
    guitest::AccessibleAction(ui().NextButton, QStringLiteral("Press"));
    ASSERT_EQ(ui().TabControl1->TabIndex(), Ready);
    guitest::AccessibleAction(ui().NextButton, QStringLiteral("Press"));
    ASSERT_EQ(ui().TabControl1->TabIndex(), Installing);
    guitest::AccessibleAction(ui().CancelButton, QStringLiteral("Press"));
    EXPECT_FALSE(MainForm->isVisible());
}

} // namespace
