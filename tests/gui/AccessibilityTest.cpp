// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What a screen reader finds on the setup window and the exit question, and what it hears
// while the install runs.

#include "WizardDriver.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

namespace {

struct Expected
{
    const char* object;
    QAccessible::Role role;
    const char* name;
};

// Every control a screen reader reaches: everything that takes focus, the pages, the pictures
// and the lines that report the install.
const Expected kMainWindow[] = {
    {"CancelButton", QAccessible::Button, "Cancel"},
    {"BackButton", QAccessible::Button, "< Back"},
    {"NextButton", QAccessible::Button, "Next >"},
    {"AcceptRadio", QAccessible::RadioButton, "I accept the agreement"},
    {"NotAcceptRadio", QAccessible::RadioButton, "I do not accept the agreement"},
    {"Memo1", QAccessible::EditableText, "Licence agreement"},
    {"WelcomePage", QAccessible::PropertyPage, "Welcome to the Quol Font Installation"},
    {"LicencePage", QAccessible::PropertyPage, "License Agreement"},
    {"ReadyPage", QAccessible::PropertyPage, "Ready to Install"},
    {"InstallingPage", QAccessible::PropertyPage, "Installing"},
    {"Image1", QAccessible::Graphic, "A computer with an arrow around its base"},
    {"Image3", QAccessible::Graphic, "A computer with an arrow around its base"},
    {"Image4", QAccessible::Graphic, "A computer with an arrow around its base"},
    {"Image5", QAccessible::Graphic, "A computer with an arrow around its base"},
    {"ProgressBar1", QAccessible::ProgressBar, "Installation progress"},
    {"Label18", QAccessible::StaticText, "----"},
    {"Label21", QAccessible::StaticText, "."},
    {"EmbedLabel", QAccessible::StaticText, "Embeddable Font"},
};

const Expected kExitDialog[] = {
    {"Button1", QAccessible::Button, "Yes"},
    {"Button2", QAccessible::Button, "No"},
    {"Image1", QAccessible::Graphic, "Question mark"},
};

using AccessibilityTest = WizardFixture;

void checkTree(QWidget* window, const Expected* begin, const Expected* end)
{
    for (const Expected* row = begin; row != end; ++row) {
        SCOPED_TRACE(row->object);
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(row->object));
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), row->role);
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(row->name));
    }
}

TEST_F(AccessibilityTest, everyControlHasAFittingRoleAndName)
{
    checkTree(MainForm, std::begin(kMainWindow), std::end(kMainWindow));
    checkTree(ExitForm, std::begin(kExitDialog), std::end(kExitDialog));
}

// Nothing that takes focus is left without a name for a screen reader to say.
TEST_F(AccessibilityTest, everyFocusableControlIsNamed)
{
    for (QWidget* window : {static_cast<QWidget*>(MainForm), static_cast<QWidget*>(ExitForm)}) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // The text box's scroll bars and viewport are parts of it, not controls of their own.
            if (widget->focusPolicy() == Qt::NoFocus || qobject_cast<QScrollBar*>(widget)
                || qobject_cast<QPlainTextEdit*>(widget->parentWidget()))
                continue;
            SCOPED_TRACE(widget->objectName().toStdString());
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        }
    }
}

// Records the name changes a screen reader is told of while it is attached.
class NameChanges
{
public:
    NameChanges()
    {
        s_recording = this;
        m_previous = QAccessible::installUpdateHandler(&record);
        platform()->setActive(true);
    }
    ~NameChanges()
    {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_recording = nullptr;
    }
    QStringList of(const char* objectName) const { return m_changes.value(QString::fromLatin1(objectName)); }

private:
    static QPlatformAccessibility* platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static void record(QAccessibleEvent* event)
    {
        if (s_recording && event->type() == QAccessible::NameChanged && event->object())
            s_recording->m_changes[event->object()->objectName()]
                << event->accessibleInterface()->text(QAccessible::Name);
    }

    static inline NameChanges* s_recording = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QHash<QString, QStringList> m_changes;
};

TEST_F(AccessibilityTest, installSteps_areAnnouncedAsTheStatusAndNoticeChange)
{
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    NameChanges changes;
    ASSERT_TRUE(QAccessible::isActive()) << "the platform's accessibility could not be switched on";

    click(ui().NextButton);

    const QStringList status = changes.of("Label18");
    ASSERT_GE(status.size(), 4) << status.join(u'\n').toStdString();
    EXPECT_TRUE(status.first().startsWith("Remove "));
    EXPECT_EQ(status.last(), ui().Label18->text());
    EXPECT_EQ(changes.of("Label21").value(0), "") << "the notice is emptied first";
    EXPECT_EQ(changes.of("Label19"), QStringList{"Finished"});
}

} // namespace
