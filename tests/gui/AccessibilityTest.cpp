// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// What a screen reader finds on the setup window and the exit question, and what it is told as
// the pages change and the install runs.

#include "WizardDriver.h"

#include "platform/Accessibility.h"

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
    {"WelcomePage", QAccessible::PropertyPage, "Welcome"},
    {"LicencePage", QAccessible::PropertyPage, "Licence"},
    {"ReadyPage", QAccessible::PropertyPage, "Ready"},
    {"InstallingPage", QAccessible::PropertyPage, "Installing"},
    {"TabControl1", QAccessible::LayeredPane, ""},
    {"Panel2", QAccessible::Grouping, ""},
    {"Panel3", QAccessible::Grouping, ""},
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
    {"Panel1", QAccessible::Grouping, ""},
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

// The roles of top-level windows: a screen reader takes an object of one of them for the window,
// and its commands for the whole window then see only what that object holds. (Qt presents a
// border, the role of a plain frame, as a frame.)
bool claimsAWindowsRole(QAccessible::Role role)
{
    return role == QAccessible::Window || role == QAccessible::Dialog || role == QAccessible::Border
        || role == QAccessible::AlertMessage;
}

TEST_F(AccessibilityTest, noObjectInsideAWindowClaimsAWindowsRole)
{
    for (QWidget* window : {static_cast<QWidget*>(MainForm), static_cast<QWidget*>(ExitForm)}) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            SCOPED_TRACE(widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")");
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(claimsAWindowsRole(node->role())) << "role " << node->role();
        }
    }
}

// What a screen reader is told while it listens: each object's name changes, and what is
// announced, each announcement as its heading and then the rest, line by line.
class ScreenReaderListens
{
public:
    ScreenReaderListens()
    {
        s_listening = this;
        m_previous = QAccessible::installUpdateHandler(&record);
        platform()->setActive(true);
    }
    ~ScreenReaderListens()
    {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_listening = nullptr;
    }
    QStringList nameChangesOf(const char* objectName) const { return m_names.value(QString::fromLatin1(objectName)); }
    QList<QStringList> announcements() const { return m_announcements; }
    void forget() { m_announcements.clear(); }

private:
    static QPlatformAccessibility* platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static void record(QAccessibleEvent* event)
    {
        if (!s_listening)
            return;
        QAccessibleInterface* node = event->accessibleInterface();
        if (event->type() == QAccessible::NameChanged && event->object())
            s_listening->m_names[event->object()->objectName()] << node->text(QAccessible::Name);
        if (event->type() == QAccessible::ObjectShow && node && node->role() == QAccessible::Notification) {
            s_listening->m_announcements << (QStringList{node->text(QAccessible::Name)}
                                             + node->text(QAccessible::Description).split(u'\n', Qt::SkipEmptyParts));
        }
    }

    static inline ScreenReaderListens* s_listening = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QHash<QString, QStringList> m_names;
    QList<QStringList> m_announcements;
};

// What each page says, in the order a person reads it.
const QStringList kWelcome = {"Welcome to the Quol Font Installation",
                              "This will install Quol Font 3.0.0.4 on your computer",
                              "Click Next to continue, or Cancel to exit Installation."};
const QStringList kLicence = {"License Agreement",
                              "Please read the following important information begore continuing.",
                              "Please read the following License Agreement. You must accept the terms of this "
                              "agreement before continuing the installation."};
const QStringList kReady = {"Ready to Install", "Setup is now ready to begin installing the Quol Font on your computer.",
                            "Click Install to continue with the installation of", "Embeddable Font"};
const QStringList kInstalling = {"Installing", "Please wait while Setup installes the Quol Font on your computer.",
                                 "Extracting files..."};

std::string said(const QList<QStringList>& announcements)
{
    QStringList lines;
    for (const QStringList& announcement : announcements)
        lines << u'[' + announcement.join(QStringLiteral(" | ")) + u']';
    return lines.join(u'\n').toStdString();
}

// Every page is announced as it appears, whether the keyboard focus moves (Next disabled on the
// Licence page, Back hidden on the Welcome page) or stays (Next becoming Install, Back on the
// Licence page); the page control then holds that page alone.
TEST_F(AccessibilityTest, everyPageChange_announcesWhatThePageSays_whereverTheFocusGoes)
{
    ScreenReaderListens listening;
    ASSERT_TRUE(QAccessible::isActive()) << "the platform's accessibility could not be switched on";
    struct Step
    {
        const char* what;
        std::function<void()> act;
        Page page;
        QStringList said;
    };
    const Step steps[] = {
        {"Next on the Welcome page", [] { click(ui().NextButton); }, Licence, kLicence},
        {"Back on the Licence page", [] { click(ui().BackButton); }, Welcome, kWelcome},
        {"Next on the Welcome page, again", [] { click(ui().NextButton); }, Licence, kLicence},
        {"Next on the accepted Licence page", [] { click(ui().AcceptRadio); click(ui().NextButton); }, Ready, kReady},
        {"Back on the Ready page", [] { click(ui().BackButton); }, Licence, kLicence},
        {"Next on the Licence page, back to Ready", [] { click(ui().NextButton); }, Ready, kReady},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        listening.forget();
        step.act();
        ASSERT_EQ(ui().TabControl1->TabIndex(), step.page);
        EXPECT_EQ(said(listening.announcements()), said(QList<QStringList>{step.said}));
        if (step.page == Ready) {
            EXPECT_EQ(QApplication::focusWidget(), ui().NextButton) << "the focus was to stay on Next, now Install";
        }
        QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(ui().TabControl1);
        ASSERT_EQ(pages->childCount(), 1);
        EXPECT_EQ(pages->child(0)->object(), ui().TabControl1->currentWidget());
        EXPECT_EQ(pages->indexOfChild(QAccessible::queryAccessibleInterface(ui().TabControl1->currentWidget())), 0);
    }
}

TEST_F(AccessibilityTest, installSteps_areAnnouncedAsTheStatusAndNoticeChange_andTheOutcomeWhenItEnds)
{
    if (InstallWouldBeReal())
        GTEST_SKIP() << kInstallWouldBeReal;
    ASSERT_NO_FATAL_FAILURE(goTo(Ready));
    ScreenReaderListens listening;
    ASSERT_TRUE(QAccessible::isActive()) << "the platform's accessibility could not be switched on";

    click(ui().NextButton);

    const QStringList status = listening.nameChangesOf("Label18");
    ASSERT_GE(status.size(), 4) << status.join(u'\n').toStdString();
    EXPECT_TRUE(status.first().startsWith("Remove "));
    EXPECT_EQ(status.last(), ui().Label18->text());
    EXPECT_EQ(listening.nameChangesOf("Label21").value(0), "") << "the notice is emptied first";
    EXPECT_EQ(listening.nameChangesOf("Label19"), QStringList{"Finished"});
    // The page as it appeared, then what the install reported on it: here, with no font folder,
    // its failure; the notice it emptied has nothing left to say.
    EXPECT_EQ(said(listening.announcements()),
              said(QList<QStringList>{kInstalling, {"Copy /Users//Library/Fonts/quol.ttf: FILE NOT FOUND", "Finished"}}));
}

// The licence choice is one group, named, its buttons in the order they are read on screen
// (the keyboard visits the lower one first, as the layout has it), and each button's parent.
TEST_F(AccessibilityTest, licenceChoice_isOneNamedGroupInTheOrderItIsRead)
{
    ASSERT_NO_FATAL_FAILURE(goTo(Licence));
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(ui().LicencePage);
    QList<QAccessibleInterface*> groups;
    for (int index = 0; index < page->childCount(); ++index) {
        QAccessibleInterface* child = page->child(index);
        EXPECT_EQ(page->indexOfChild(child), index);
        EXPECT_FALSE(qobject_cast<QRadioButton*>(child->object())) << "a radio button outside its group";
        if (child->role() == QAccessible::Grouping && !child->object())
            groups << child;
    }
    ASSERT_EQ(groups.size(), 1);
    QAccessibleInterface* group = groups.first();
    EXPECT_EQ(group->text(QAccessible::Name), "License Agreement");
    EXPECT_EQ(group->parent(), page);
    ASSERT_EQ(group->childCount(), 2);
    const QRadioButton* inOrder[] = {ui().AcceptRadio, ui().NotAcceptRadio};
    for (int index = 0; index < 2; ++index) {
        QAccessibleInterface* button = group->child(index);
        SCOPED_TRACE(button->object()->objectName().toStdString());
        EXPECT_EQ(button->object(), inOrder[index]);
        EXPECT_EQ(button->parent(), group);
        EXPECT_EQ(group->indexOfChild(button), index);
        EXPECT_EQ(button->role(), QAccessible::RadioButton);
        EXPECT_TRUE(button->state().checkable);
    }
    const QPoint onAccept = ui().AcceptRadio->mapToGlobal(ui().AcceptRadio->rect().center());
    EXPECT_EQ(page->childAt(onAccept.x(), onAccept.y()), group);
    EXPECT_EQ(group->childAt(onAccept.x(), onAccept.y())->object(), ui().AcceptRadio);
}

// A screen reader's toggle checks a radio button that is shown and enabled, and no other.
TEST_F(AccessibilityTest, radioButtonsToggle_byAScreenReader_onlyWhereAPersonCouldToggleThem)
{
    QAccessibleInterface* accept = QAccessible::queryAccessibleInterface(ui().AcceptRadio);
    QAccessibleActionInterface* actions = accept->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    actions->doAction(QAccessibleActionInterface::toggleAction()); // the Welcome page shows
    EXPECT_FALSE(ui().AcceptRadio->isChecked()) << "toggled while its page was hidden";
    ASSERT_NO_FATAL_FAILURE(goTo(Licence));
    ui().AcceptRadio->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(ui().AcceptRadio->isChecked()) << "toggled while disabled";
    ui().AcceptRadio->setEnabled(true);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(ui().AcceptRadio->isChecked());
    EXPECT_TRUE(accept->state().checked);
    EXPECT_TRUE(ui().NextButton->isEnabled()) << "the change handler did not run";
}

// A page whose entry step fails still has what the step wrote on it announced.
TEST(PageAnnouncement, whatAFailingEntryStepWrote_isAnnouncedAllTheSame)
{
    platform::Form form;
    auto* pages = new platform::TabControl(&form);
    auto* first = new QWidget;
    auto* second = new QWidget;
    pages->addWidget(first);
    pages->addWidget(second);
    auto* heading = new platform::Label(second);
    heading->setText(QStringLiteral("A heading"));
    auto* report = new platform::Label(second);
    report->move(0, 40);
    report->setText(QStringLiteral("----"));
    QObject::connect(pages, &platform::TabControl::OnChange, [report] {
        report->setText(QStringLiteral("Half done"));
        throw std::runtime_error("the step failed");
    });
    form.show();
    ASSERT_TRUE(guitest::waitUntilExposed(&form));
    ScreenReaderListens listening;
    ASSERT_TRUE(QAccessible::isActive()) << "the platform's accessibility could not be switched on";

    EXPECT_THROW(pages->SetTabIndex(1), std::runtime_error);

    EXPECT_EQ(said(listening.announcements()), said(QList<QStringList>{{"A heading"}, {"Half done"}}));
}

} // namespace
