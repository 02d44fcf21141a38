// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "GuiTestSupport.h"
#include "TestApplication.h"

#include "platform/Controls.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QWindow>

#include <stdexcept>

using guitest::ModalAnswer;
using guitest::str;

namespace {

// Casts qApp to platform::Application, which yields null when the running application object is of
// another class; the ApplicationForms fixture asserts it is not null before any test in it runs.
platform::Application* application()
{
    return qobject_cast<platform::Application*>(qApp);
}

// What happens to the forms below, in order, and whether each one's variable already referred
// to it at that moment.
QStringList Journal;

// The classes are declared ahead of their pointers because JournalForm takes a reference to a
// Self* variable as a template argument, so each variable must exist before the form class that
// names it.
class FirstForm;
class SecondForm;
class FailingForm;
// These are the variables handed to CreateForm; each form checks whether its own variable already
// points at it whenever it notes a step.
FirstForm* First = nullptr;
SecondForm* Second = nullptr;
FailingForm* Failing = nullptr;

// Variable is bound to one of the global pointers above, so every instance of a form class
// compares itself against the same variable.
template <class Self, Self*& Variable>
class JournalForm : public platform::Form
{
public:
    // The OnCreate connection is made in the base constructor, before any derived class connects
    // its own handler, so "created" is noted first; FailingForm's throwing handler therefore runs
    // only after the note.
    explicit JournalForm(const char* name)
        : m_name(QString::fromLatin1(name))
    {
        note("constructing");
        connect(this, &Form::OnCreate, this, [this] { note("created"); });
    }
    // Destruction is noted without the variable check, so "destroyed" entries never carry the
    // suffix; this also runs when a derived constructor throws, because the base part was already
    // fully built.
    ~JournalForm() override { Journal << m_name + " destroyed"; }

protected:
    void note(const char* what)
    {
        // Addresses only: while the base is under construction there is no Self to convert to.
        const bool variableSet = static_cast<const void*>(Variable) == static_cast<const void*>(this);
        Journal << m_name + u' ' + QLatin1String(what) + (variableSet ? "" : " (variable not set)");
    }
    // Noting "shown" lets the failure tests prove from the journal alone that no window was ever
    // displayed.
    void showEvent(QShowEvent* event) override
    {
        note("shown");
        Form::showEvent(event);
    }

private:
    QString m_name;
};

class FirstForm : public JournalForm<FirstForm, First>
{
public:
    FirstForm() : JournalForm("First") {}
};

class SecondForm : public JournalForm<SecondForm, Second>
{
public:
    SecondForm() : JournalForm("Second") {}
};

enum class FailIn { Constructor, CreationHandler };
// Read inside FailingForm's constructor, which the application calls, so a test sets it before
// starting creation.
FailIn FailingFormFailsIn = FailIn::Constructor;

class FailingForm : public JournalForm<FailingForm, Failing>
{
public:
    FailingForm()
        : JournalForm("Failing")
    {
        // Throwing before the connect means the Constructor case never gets the failing creation
        // handler; the journal then goes straight from "Failing constructing" to "Failing
        // destroyed".
        if (FailingFormFailsIn == FailIn::Constructor)
            throw platform::EResNotFound(QStringLiteral("Resource TFailingForm not found"));
        connect(this, &Form::OnCreate, this,
                [] { throw std::runtime_error("the creation handler failed"); });
    }
};

class ApplicationForms : public ::testing::Test
{
protected:
    // Each test starts with an empty journal and null variables, so the "(variable not set)"
    // suffix and the null checks reflect only that test's own forms.
    void SetUp() override
    {
        ASSERT_NE(application(), nullptr);
        Journal.clear();
        First = nullptr;
        Second = nullptr;
        Failing = nullptr;
    }
    // Destroys whatever forms a test left registered, so the next test's CreateForm calls start
    // from nothing.
    void TearDown() override { application()->destroyForms(); }
};

TEST_F(ApplicationForms, areCreatedInRecordedOrderWhenCreationStartsAndDestroyedLastCreatedFirst)
{
    platform::Application& app = *application();
    app.CreateForm(First);
    app.CreateForm(Second);
    // Nothing is constructed yet and First is still null, so CreateForm only remembers the
    // variable and the order.
    EXPECT_TRUE(Journal.isEmpty()) << "CreateForm only records";
    EXPECT_EQ(First, nullptr);

    app.createForms();
    EXPECT_EQ(Journal.join(u"; ").toStdString(),
              "First constructing; First created; Second constructing; Second created");
    EXPECT_NE(First, nullptr);
    // The first form created becomes the main form, and later forms are created without being
    // shown.
    EXPECT_EQ(app.mainForm(), First);
    EXPECT_FALSE(Second->isVisible());

    Journal.clear();
    app.destroyForms();
    // Destruction runs in reverse creation order: Second, created last, goes first.
    EXPECT_EQ(Journal.join(u"; ").toStdString(), "Second destroyed; First destroyed");
}

TEST_F(ApplicationForms, failingCreationResetsTheVariableDestroysTheOthersAndEscapesRun)
{
    struct Row
    {
        const char* name;
        FailIn where;
        const char* className;
        const char* message;
        const char* journal;
    };
    // Second never appears in either journal because creation stops at Failing; Failing is
    // destroyed before First, following the reverse order.
    const Row rows[] = {
        {"constructor", FailIn::Constructor, "EResNotFound", "Resource TFailingForm not found",
         "First constructing; First created; Failing constructing; Failing destroyed; First destroyed"},
        {"creation handler", FailIn::CreationHandler, "std::runtime_error", "the creation handler failed",
         "First constructing; First created; Failing constructing; Failing created; Failing destroyed; "
         "First destroyed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Journal.clear();
        FailingFormFailsIn = row.where;
        platform::Application& app = *application();
        app.CreateForm(First);
        app.CreateForm(Failing);
        app.CreateForm(Second);

        // Should Run not fail, its event loop must not hold the test forever.
        QTimer stopLoop;
        // If Run does not throw, this timer quits its loop after five seconds, so Run returns and
        // the assertion below fails instead of the test hanging.
        stopLoop.setSingleShot(true);
        QObject::connect(&stopLoop, &QTimer::timeout, &app, &QCoreApplication::quit);
        stopLoop.start(std::chrono::seconds(5));

        std::exception_ptr escaped;
        try {
            app.Run();
        } catch (...) {
            escaped = std::current_exception();
        }
        ASSERT_TRUE(escaped) << "Run returned normally";
        // DescribeFailure turns the captured exception into a class name and message; a platform
        // exception reports its own class name, and a standard one reports something like
        // std::runtime_error.
        const platform::FailureDescription failure = platform::DescribeFailure(escaped);
        EXPECT_EQ(str(failure.className), row.className);
        EXPECT_EQ(str(failure.message), row.message);
        // Each entry was noted with the form's variable already set, or it would say so; the
        // form after the failing one is never constructed.
        EXPECT_EQ(Journal.join(u"; ").toStdString(), row.journal);
        if (row.where == FailIn::Constructor) {
            EXPECT_EQ(Failing, nullptr);
        }
        EXPECT_FALSE(Journal.join(u"; ").contains(u"shown")) << "a window was shown";
        // A null main form shows that the failure path destroyed every form it had created, First
        // included.
        EXPECT_EQ(app.mainForm(), nullptr) << "forms left behind";
    }
}

TEST(TabControl, setTabIndexRaisesOnChangeInsideTheCallOnlyOnARealChange)
{
    platform::TabControl tabs;
    for (int page = 0; page < 4; ++page)
        tabs.addWidget(new QWidget);
    // The handler reads TabIndex from inside OnChange, so each recorded value shows the index as
    // it stood when the signal was raised.
    std::vector<int> changes; // TabIndex as each OnChange saw it
    QObject::connect(&tabs, &platform::TabControl::OnChange, [&] { changes.push_back(tabs.TabIndex()); });

    struct Row
    {
        int set;
        int indexAfter;
        std::vector<int> changes;
    };
    // With four pages the valid indexes are 0 to 3. Setting 2 from 0 raises OnChange once and
    // records 2; setting 2 again, or -1 or 4, leaves the index at 2 and raises nothing.
    const Row rows[] = {
        {2, 2, {2}},
        {2, 2, {}}, // the page it already shows
        {-1, 2, {}},
        {4, 2, {}}, // names no page
        {0, 0, {0}},
        {3, 3, {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        changes.clear();
        tabs.SetTabIndex(row.set);
        EXPECT_EQ(tabs.TabIndex(), row.indexAfter);
        EXPECT_EQ(changes, row.changes);
    }
    // The tab control must not take keyboard focus.
    EXPECT_EQ(tabs.focusPolicy(), Qt::NoFocus);
}

TEST(FormCloseQuery, everyCloseRequestAsksAndCanCloseFalseKeepsTheFormOpen)
{
    platform::Application& app = *application();
    struct Row
    {
        const char* route;
        std::function<void(platform::Form&)> request;
        bool allow;
    };
    const auto byClose = [](platform::Form& form) { form.Close(); };
    const auto byCloseControl = [](platform::Form& form) { guitest::CloseByTitleBar(&form); };
    // Finds the form's action that has the Quit role and types its shortcut; if there is none, the
    // failure is recorded and no close request is made, so the counts below fail as well.
    const auto byQuitCommand = [](platform::Form& form) {
        const QList<QAction*> actions = form.actions();
        const auto quit = std::find_if(actions.begin(), actions.end(),
                                       [](QAction* action) { return action->menuRole() == QAction::QuitRole; });
        if (quit == actions.end() || (*quit)->shortcut().isEmpty()) {
            ADD_FAILURE() << "the main window has no Quit command with a shortcut";
            return;
        }
        QTest::keySequence(&form, (*quit)->shortcut());
    };
    // Each route is tried once refusing and once allowing the close, starting each time from a
    // newly created and shown form.
    const Row rows[] = {
        {"Close", byClose, false},
        {"Close", byClose, true},
        {"close control", byCloseControl, false},
        {"close control", byCloseControl, true},
        {"Quit command", byQuitCommand, false},
        {"Quit command", byQuitCommand, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.route << (row.allow ? ", allowed" : ", refused"));
        Journal.clear();
        First = nullptr;
        app.CreateForm(First);
        app.createForms();
        app.showMainForm();
        ASSERT_TRUE(guitest::waitUntilActive(First));

        int asked = 0;
        bool canCloseOnEntry = false;
        int closed = 0;
        // The handler records the CanClose value it receives, which must start out true, and then
        // overrides it with the row's choice.
        QObject::connect(First, &platform::Form::OnCloseQuery, [&](bool& CanClose) {
            ++asked;
            canCloseOnEntry = CanClose;
            CanClose = row.allow;
        });
        QObject::connect(First, &platform::Form::OnClose, [&] { ++closed; });
        row.request(*First);
        // Lets the close requests queued by the title-bar and shortcut routes be delivered before
        // the counts are checked.
        QApplication::processEvents();

        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(canCloseOnEntry);
        // The form stays visible only when refused, and OnClose fires exactly once only when
        // allowed.
        EXPECT_EQ(First->isVisible(), !row.allow);
        EXPECT_EQ(closed, row.allow ? 1 : 0);
        app.destroyForms();
    }
}

TEST(HandlerFailure, showsTheErrorDialogAndTheEventLoopGoesOn)
{
    struct Row
    {
        const char* kind;
        std::function<void()> fail;
        const char* text;
    };
    const Row rows[] = {
        {"platform failure", [] { throw platform::EResNotFound(QStringLiteral("Resource #999 not found")); },
         "Resource #999 not found."},
        {"other failure", [] { throw std::runtime_error("Disk full"); }, "Disk full."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        platform::Form form;
        auto* button = new platform::Button(&form);
        button->setGeometry(10, 10, 80, 22);
        int clicks = 0;
        QEventLoop loop;
        // The first click throws, so its loop.quit() is never reached; the second click neither
        // throws nor fails, and it ends the loop.
        QObject::connect(button, &platform::Button::OnClick, [&] {
            if (++clicks == 1)
                row.fail();
            loop.quit();
        });
        form.show();
        ASSERT_TRUE(guitest::waitUntilExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(guitest::waitUntilActive(&form));

        // What the dialog showed, read before OK is clicked: the dialog is gone afterwards.
        struct Seen
        {
            QString text;
            QList<QMessageBox::StandardButton> buttons;
            bool isMessageBox = false;
        } seen;
        // The dialog's text and buttons are recorded and OK is pressed; the second click is then
        // queued so it arrives only after the modal dialog has returned.
        ModalAnswer answer([&](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                seen.isMessageBox = true;
                seen.text = box->text();
                for (QAbstractButton* each : box->buttons())
                    seen.buttons << box->standardButton(each);
                if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    QTest::mouseClick(ok, Qt::LeftButton);
            }
            // Once the dialog has ended, the form takes clicks again.
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        });

        // Both clicks come from the running loop; the second one ends it.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        // Exits the loop with 1 after kHangBound; a result of 0 therefore means the loop was ended
        // by the second click's quit.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        giveUp.start(guitest::kHangBound);
        const int loopResult = loop.exec();

        EXPECT_EQ(str(answer.answeredName()), "ErrorDialog");
        EXPECT_FALSE(answer.timedOut());
        EXPECT_TRUE(seen.isMessageBox);
        // The dialog text is the exception message with a full stop added: "Disk full" is shown as
        // "Disk full.".
        EXPECT_EQ(str(seen.text), row.text);
        EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        EXPECT_EQ(clicks, 2) << "the click after the failure was not handled";
        EXPECT_EQ(loopResult, 0) << "the loop did not go on to the second click";
    }
}

// The start-up failure leaves the process, so it runs in a program of its own.
TEST(StartupFailure, reportsClassAndMessageOnStandardErrorExitsWith1AndShowsNoWindow)
{
    struct Row
    {
        const char* failIn;
        const char* className;
        const char* message;
    };
    const Row rows[] = {
        {"constructor", "EResNotFound", "Resource TMainForm not found"},
        {"creation-handler", "std::runtime_error", "the creation handler failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failIn);
        QProcess program;
        // The argument tells the separate program where its main form fails: in its constructor or
        // in its creation handler.
        program.start(QStringLiteral(STARTUP_FAILURE_PROGRAM), {QString::fromLatin1(row.failIn)});
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        // After 30 seconds the program is killed, and the test waits for the kill to finish before
        // failing.
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the program did not end";
        }
        const QString standardError = QString::fromUtf8(program.readAllStandardError());
        const QString standardOutput = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(standardError.contains(QLatin1String(row.className))) << standardError.toStdString();
        EXPECT_TRUE(standardError.contains(QLatin1String(row.message))) << standardError.toStdString();
        EXPECT_FALSE(standardOutput.contains(u"shown")) << standardOutput.toStdString();
    }
}

// Without a display the program itself ends as after any start-up failure: the report alone on
// standard error, exit status 1, no abort and so no core file.
TEST(StartupFailure, withoutADisplayTheProgramReportsEDisplayErrorAndExitsWith1)
{
    struct Row
    {
        const char* display; // nullptr: not set
        const char* report;
    };
    // Both an unset DISPLAY and an empty one give the "not set" report, while a display number
    // that no server answers gives the connect report with the name in quotes.
    const Row rows[] = {
        {nullptr, "Exception EDisplayError: No X display to show the windows on (DISPLAY is not set).\n"},
        {"", "Exception EDisplayError: No X display to show the windows on (DISPLAY is not set).\n"},
        // A display number no server here has.
        {":4711", "Exception EDisplayError: Cannot connect to the X display \":4711\".\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display ? row.display : "DISPLAY not set");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // As a session without a desktop has it: Qt left to choose its window system alone.
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XAUTHORITY"})
            environment.remove(QString::fromLatin1(name));
        // Only rows that name a display put DISPLAY back, so the nullptr row runs with the
        // variable absent and the "" row runs with it present but empty.
        if (row.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(row.display));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the program did not end";
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by a signal";
        EXPECT_EQ(program.exitCode(), 1);
        // The comparison is exact, so standard error must hold that one report line and nothing
        // more.
        EXPECT_EQ(str(QString::fromUtf8(program.readAllStandardError())), row.report);
        EXPECT_EQ(str(QString::fromUtf8(program.readAllStandardOutput())), "");
    }
}

} // namespace
