// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "GuiTestSupport.h"
#include "TestApplication.h"

#include "platform/Controls.h"

#include <QImageReader>
#include <QWindow>

using guitest::ControlRow;
using guitest::kStandardFont;
using guitest::str;
using guitest::ModalAnswer;
using guitest::Wrap;

namespace {

// The message exactly as the dialog's label must hold it, CR LF pairs included: the table below
// compares the label's text with it, and the fit test measures and draws it.
const char kMessage[] = "Setup is not complete. If you exit now, the font will not installed.\r\n"
                        "\r\n"
                        "You may run Setup again at another time to complete the installation.\r\n"
                        "\r\n"
                        "Exit Setup?";

// The table lists each parent's controls in drawing order, so the stacking check expects
// ExitForm's children as Panel1, Image1, Label1 from bottom to top, and Panel1's as Button1 then
// Button2. Label1 uses the standard font, not bold, and wraps.
const std::vector<ControlRow> kExitDialog = {
    {"Panel1", "platform::Panel", "ExitForm", {0, 128, 478, 49}},
    {"Button1", "platform::Button", "Panel1", {274, 14, 80, 22}, "Yes"},
    {"Button2", "platform::Button", "Panel1", {380, 14, 80, 22}, "No"},
    {"Image1", "platform::Image", "ExitForm", {16, 10, 50, 50}},
    {"Label1", "platform::Label", "ExitForm", {76, 12, 397, 103}, kMessage, kStandardFont, false, Wrap::Wraps},
};

// ProgramWindows creates both windows in the program's order and shows only the setup window, so
// ExitForm stays hidden until a test calls ShowModal.
class ExitDialog : public guitest::ProgramWindows
{
protected:
    // Looks the control up among ExitForm's descendants by object name; it gives nullptr when no
    // control has that name or it is not a T, so callers assert before using it.
    template <class T = QWidget>
    T* control(const char* name) { return ProgramWindows::control<T>(ExitForm, name); }

    // Presses the button with a real mouse click, so the dialog's own button handling sets the
    // modal result. A missing button fails the test instead of crashing, and the still-open
    // showing is then left for ModalAnswer's patience to end.
    static void click(QWidget* dialog, const char* button)
    {
        if (auto* found = dialog->findChild<QAbstractButton*>(QString::fromLatin1(button)))
            QTest::mouseClick(found, Qt::LeftButton);
        else
            ADD_FAILURE() << "the dialog has no button " << button;
    }
    // The control the keyboard focus is on once the dialog has become the active window.
    static QString focusOnceActive(QWidget* dialog)
    {
        // Asking for the application's active window, not the dialog's own active flag, keeps the
        // focus from being read while it is still in the setup window.
        if (!guitest::waitUntilActive(dialog))
            return QStringLiteral("(the dialog never became active)");
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing");
    }
};

TEST_F(ExitDialog, isHiddenAtStartFixedAt478x177WithCloseAndMinimise)
{
    // ExitForm is created with the program's windows but only shown by ShowModal, so before any
    // showing it is hidden.
    EXPECT_FALSE(ExitForm->isVisible());
    guitest::expectFixedWindow(ExitForm, "ExitForm", "Exit Setup", "478 x 177");
}

TEST_F(ExitDialog, controlsMatchTheLayout)
{
    guitest::expectControlsMatch(ExitForm, kExitDialog, true);
    guitest::expectStackingOrder(ExitForm, kExitDialog);

    struct Answer
    {
        const char* button;
        int modalResult;
    };
    // Each button's modal result is the value ShowModal returns when that button ends the showing:
    // 1 for Yes, 2 for No.
    for (const Answer answer : {Answer{"Button1", 1}, Answer{"Button2", 2}}) {
        SCOPED_TRACE(answer.button);
        auto* button = control<platform::Button>(answer.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->ModalResult(), answer.modalResult);
        // Neither button is default or auto-default, so Return presses neither; the Return and
        // Escape test below depends on this.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    // Walks the focus chain once around, from the window back to itself, keeping only widgets that
    // accept Tab focus; the panel, picture and label are skipped.
    QStringList focusOrder;
    for (QWidget* widget = ExitForm->nextInFocusChain(); widget != ExitForm; widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::TabFocus)
            focusOrder << widget->objectName();
    EXPECT_EQ(focusOrder.join(u", ").toStdString(), "Button1, Button2");
}

TEST_F(ExitDialog, questionPictureIs48PixelsOnATransparentGroundFillingItsBox)
{
    auto* image = control<platform::Image>("Image1");
    // In Fit mode the 48-pixel picture is drawn scaled into the 50 x 50 box, which pictureRect
    // reports as the whole box.
    EXPECT_EQ(image->wrapMode(), platform::Image::Fit);
    EXPECT_EQ(str(image->pictureRect()), str(QRect(0, 0, 50, 50)));
    EXPECT_EQ(str(image->currentPixmap().deviceIndependentSize().toSize()), "48 x 48");

    // Reads the picture's source again instead of the drawn pixmap, so the format and alpha
    // checked are the file's own.
    QImageReader reader(image->picture());
    EXPECT_EQ(reader.imageFormat(), QImage::Format_ARGB32) << "not 8-bit RGBA";
    const QImage pixels = reader.read();
    ASSERT_EQ(str(pixels.size()), "48 x 48");
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0) << "the corner should show the ground through";
    EXPECT_EQ(qAlpha(pixels.pixel(24, 24)), 255);
}

TEST_F(ExitDialog, messageFitsTheLabelAndItsCrLfPairsShowAsPlainLineBreaks)
{
    auto* label = control<platform::Label>("Label1");
    ASSERT_NE(label, nullptr);
    const QRect box = label->contentsRect();
    // A height of 10000 leaves the height unbounded, so the result is the height the wrapped text
    // needs at the label's width with its own alignment.
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, box.width(), 10000),
                                           int(label->alignment()) | Qt::TextWordWrap, QString::fromLatin1(kMessage));
    EXPECT_LE(needed.height(), box.height());
    EXPECT_LE(needed.width(), box.width());

    // A carriage return must not show as a glyph of its own.
    label->setText(QString::fromLatin1(kMessage));
    // The two grabs are compared pixel for pixel: if a carriage return drew anything, the image
    // with CR LF would differ from the one with LF only.
    const QImage withCrLf = label->grab().toImage();
    label->setText(QString::fromLatin1(kMessage).remove(u'\r'));
    const QImage withLfOnly = label->grab().toImage();
    EXPECT_TRUE(withCrLf == withLfOnly);
}

TEST_F(ExitDialog, showModalReturnsTheModalResultOfTheButtonPressed)
{
    struct Row
    {
        const char* how;
        std::function<void(QWidget*)> answer;
        bool (*resultIsRight)(int);
    };
    // In this order each showing follows one that ended with another result, so a result left
    // over from the showing before would be seen.
    const Row rows[] = {
        {"Yes", [](QWidget* dialog) { click(dialog, "Button1"); }, [](int result) { return result == 1; }},
        {"No", [](QWidget* dialog) { click(dialog, "Button2"); }, [](int result) { return result == 2; }},
        {"title-bar close", guitest::CloseByTitleBar, [](int result) { return result != 1 && result != 2; }},
        {"Yes again", [](QWidget* dialog) { click(dialog, "Button1"); }, [](int result) { return result == 1; }},
        {"title-bar close after Yes", guitest::CloseByTitleBar, [](int result) { return result != 1 && result != 2; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        // Starts at -1, so a callback that never ran cannot pass the check for 0.
        int resultWhenShown = -1;
        QString focusWhenShown;
        ModalAnswer answer([&](QWidget* dialog) {
            // Read inside the callback, while the dialog is up, to see the result each showing
            // starts with; it must be 0 even after a showing that ended with 1 or 2.
            resultWhenShown = ExitForm->ModalResult();
            focusWhenShown = focusOnceActive(dialog);
            row.answer(dialog);
        });
        // ShowModal runs its own event loop; ModalAnswer's timer fires inside it, and the answer
        // ends it.
        const int result = ExitForm->ShowModal();
        EXPECT_EQ(str(answer.answeredName()), "ExitForm");
        EXPECT_FALSE(answer.timedOut()) << "the answer did not end the showing";
        EXPECT_EQ(resultWhenShown, 0);
        // Each showing starts afresh on the first of its focus stops, whatever was pressed last.
        EXPECT_EQ(str(focusWhenShown), "Button1");
        // A title-bar close must give neither button's result; its exact value is not pinned.
        EXPECT_TRUE(row.resultIsRight(result)) << "result " << result;
        EXPECT_EQ(ExitForm->ModalResult(), result);
        EXPECT_FALSE(ExitForm->isVisible());
    }
}

TEST_F(ExitDialog, returnAndEscapeNeitherAnswerNorClose)
{
    bool stillUpAfterKeys = false;
    ModalAnswer answer([&](QWidget* dialog) {
        // Return and Enter go to the focused control, or to the dialog if nothing has focus, and
        // then Return and Escape go to the dialog itself, covering both routes a key can take.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Enter);
        QTest::keyClick(dialog, Qt::Key_Return);
        QTest::keyClick(dialog, Qt::Key_Escape);
        stillUpAfterKeys = dialog->isVisible();
        // No is clicked only when the keys left the dialog up, giving 2; otherwise the showing has
        // already ended, and the failure reports its result.
        if (stillUpAfterKeys)
            click(dialog, "Button2");
    });
    const int result = ExitForm->ShowModal();
    EXPECT_TRUE(answer.answered());
    EXPECT_FALSE(answer.timedOut());
    EXPECT_TRUE(stillUpAfterKeys) << "a key ended the showing with result " << result;
    EXPECT_EQ(result, 2);
}

TEST_F(ExitDialog, laterShowingKeepsThePositionTheLastOneEndedAt)
{
    struct Row
    {
        const char* how;
        QPoint dragBy; // as the user moves the window by its title bar during the first showing
    };
    // With no drag, this checks that the dialog comes up again where it first appeared; with a
    // drag of 40, 30, it checks that the moved position is kept.
    for (const Row row : {Row{"left where it came up", {0, 0}}, Row{"moved by the user", {40, 30}}}) {
        SCOPED_TRACE(row.how);
        QPoint cameUp;
        ModalAnswer first([&](QWidget* dialog) {
            cameUp = dialog->geometry().topLeft();
            if (!row.dragBy.isNull()) {
                // Moves the native window as a title-bar drag would; processEvents lets the move
                // update the widget's geometry before No is clicked.
                dialog->windowHandle()->setPosition(dialog->geometry().topLeft() + row.dragBy);
                QApplication::processEvents();
            }
            click(dialog, "Button2");
        });
        ASSERT_EQ(ExitForm->ShowModal(), 2);
        ASSERT_FALSE(first.timedOut());
        const QPoint endedAt = ExitForm->geometry().topLeft();
        // This guards the second check: if the window system ignored the move, keeping the
        // position would prove nothing.
        ASSERT_EQ(str(endedAt), str(cameUp + row.dragBy)) << "the window system did not move the dialog";

        ModalAnswer second([](QWidget* dialog) { click(dialog, "Button2"); });
        ASSERT_EQ(ExitForm->ShowModal(), 2);
        ASSERT_FALSE(second.timedOut());
        EXPECT_EQ(str(ExitForm->geometry().topLeft()), str(endedAt)) << "shown again elsewhere";
    }
}

} // namespace
