// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "GuiTestSupport.h"

#include "platform/Controls.h"

#include <QIcon>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabBar>

#include <cstdlib>

using guitest::ControlRow;
using guitest::kStandardFont;
using guitest::str;
using guitest::Wrap;

namespace {

// Centred both ways; used by label rows that replace the default left, vertically centred
// alignment.
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

// The setup window as its layout loads, before the creation handler runs: the Ready page
// selected, every button visible and enabled at its designed place, no radio button selected.
std::vector<ControlRow> designedSetupWindow()
{
    // Rows list each parent's controls in drawing order. The page control starts at y -20, so its
    // tab strip lies above the window. Numbers such as 18, 14 and 20 are font sizes in units, and
    // kStandardFont rows follow the application font. Memo1 has no fixed text, so only its font
    // and geometry are compared.
    return {
        {"TabControl1", "platform::TabControl", "MainForm", {0, -20, 494, 337}},
        {"Panel2", "platform::Panel", "MainForm", {0, 312, 494, 45}},
        {"Label21", "platform::Label", "MainForm", {40, 268, 397, 19}, ".", kStandardFont, true, Wrap::Wraps},

        // Welcome page
        {"Label7", "platform::Label", "WelcomePage", {151, 0, 343, 53},
         "Welcome to the Quol Font Installation", 18, true, Wrap::Wraps, kCentred},
        {"Label8", "platform::Label", "WelcomePage", {151, 99, 343, 36},
         "Click Next to continue, or Cancel to exit Installation.", kStandardFont, false, Wrap::Wraps, kCentred},
        {"VersionLabel", "platform::Label", "WelcomePage", {151, 67, 343, 30},
         "This will install Quol Font on your computer.", kStandardFont, false, Wrap::Wraps, kCentred},
        {"Layout1", "QWidget", "WelcomePage", {0, 0, 151, 317}},
        {"Image1", "platform::Image", "Layout1", {0, 0, 151, 317}},

        // Licence page
        {"Label10", "platform::Label", "LicencePage", {27, 58, 442, 45},
         "Please read the following License Agreement. You must accept the terms of this agreement "
         "before continuing the installation.",
         kStandardFont, false, Wrap::Wraps},
        {"Panel3", "platform::Panel", "LicencePage", {0, 0, 494, 57}},
        {"Label9", "platform::Label", "Panel3", {28, 6, 217, 15}, "License Agreement", 14, true, Wrap::SingleLine},
        {"Label11", "platform::Label", "Panel3", {28, 28, 429, 15},
         "Please read the following important information begore continuing.", kStandardFont, false,
         Wrap::SingleLine},
        {"Image3", "platform::Image", "Panel3", {436, 0, 58, 55}},
        {"Memo1", "QPlainTextEdit", "LicencePage", {31, 103, 425, 127}, nullptr, kStandardFont},
        {"NotAcceptRadio", "platform::RadioButton", "LicencePage", {31, 261, 217, 19},
         "I do not accept the agreement", kStandardFont},
        {"AcceptRadio", "platform::RadioButton", "LicencePage", {31, 237, 224, 19}, "I accept the agreement",
         kStandardFont},

        // Ready page
        {"Panel4", "platform::Panel", "ReadyPage", {0, 0, 494, 57}},
        {"Label12", "platform::Label", "Panel4", {28, 6, 217, 15}, "Ready to Install", 14, true, Wrap::SingleLine},
        {"Label13", "platform::Label", "Panel4", {0, 28, 436, 15},
         "Setup is now ready to begin installing the Quol Font on your computer.", kStandardFont, false,
         Wrap::SingleLine, kCentred},
        {"Image4", "platform::Image", "Panel4", {436, 0, 58, 57}},
        {"Label14", "platform::Label", "ReadyPage", {27, 75, 367, 21},
         "Click Install to continue with the installation of", kStandardFont, false, Wrap::SingleLine},
        {"EmbedLabel", "platform::Label", "ReadyPage", {29, 97, 234, 15}, "Embeddable Font", kStandardFont, true,
         Wrap::Wraps},

        // Installing page
        {"Panel5", "platform::Panel", "InstallingPage", {0, 0, 494, 57}},
        {"Label15", "platform::Label", "Panel5", {28, 6, 217, 15}, "Installing", 14, true, Wrap::SingleLine},
        {"Label16", "platform::Label", "Panel5", {28, 28, 455, 15},
         "Please wait while Setup installes the Quol Font on your computer.", kStandardFont, false,
         Wrap::SingleLine},
        {"Image5", "platform::Image", "Panel5", {436, 0, 58, 55}},
        {"ProgressBar1", "platform::ProgressBar", "InstallingPage", {31, 142, 431, 20}},
        {"Label17", "platform::Label", "InstallingPage", {34, 71, 120, 15}, "Extracting files...", kStandardFont,
         false, Wrap::Wraps},
        {"Label18", "platform::Label", "InstallingPage", {34, 95, 439, 40}, "----", kStandardFont, false,
         Wrap::Wraps, Qt::AlignLeft | Qt::AlignTop},
        {"Label19", "platform::Label", "InstallingPage", {34, 189, 155, 21}, "", 20, false, Wrap::Wraps},

        // Button bar
        {"CancelButton", "platform::Button", "Panel2", {392, 10, 80, 22}, "Cancel"},
        {"BackButton", "platform::Button", "Panel2", {188, 10, 80, 22}, "< Back"},
        {"NextButton", "platform::Button", "Panel2", {290, 10, 80, 22}, "Next >"},
    };
}

// Page object names by index: 0 Welcome, 1 Licence, 2 Ready, 3 Installing. Loops use the same
// counter both to pick a name here and to show the page.
const char* const kPages[] = {"WelcomePage", "LicencePage", "ReadyPage", "InstallingPage"};

// Where a click selects the radio button (its indicator and its text), in the button's coordinates.
QRect radioClickRect(QRadioButton* radio)
{
    // Fills the style option as the radio button does when it paints itself, text and icon size
    // included, because the click rectangle the style returns depends on them.
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    option.iconSize = radio->iconSize();
    return radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio);
}

// Setup-window tests; MainForm has been created by the application object and exposed before each
// test.
class SetupWindow : public guitest::ProgramWindows
{
protected:
    template <class T = QWidget>
    T* control(const char* name) { return ProgramWindows::control<T>(MainForm, name); }
    platform::TabControl* tabs() { return control<platform::TabControl>("TabControl1"); }

    // Shows a page without raising the page-change event, so that no page's entry step runs.
    void showPage(int index)
    {
        // processEvents lets the newly current page take its geometry before a test hit-tests it
        // with childAt.
        tabs()->setCurrentIndex(index);
        QApplication::processEvents();
    }
};

TEST_F(SetupWindow, windowIsFixed494x357WithCloseAndMinimiseCentredInWorkArea)
{
    guitest::expectFixedWindow(MainForm, "MainForm", "Quol Font Install", "494 x 357");

    // Whole units allow an odd remainder of one.
    const QRect workArea = MainForm->screen()->availableGeometry();
    // Frame geometry includes the window decorations, so this compares the whole window's centre
    // with the work area's centre.
    const QPoint offset = MainForm->frameGeometry().center() - workArea.center();
    // Builds the diagnostic only when streamed, and gtest streams it only when an expectation
    // fails.
    const auto where = [&] {
        return ::testing::Message() << "work area centre " << workArea.center().x() << "," << workArea.center().y()
                                    << ", window frame centre " << MainForm->frameGeometry().center().x() << ","
                                    << MainForm->frameGeometry().center().y() << ", client area centre "
                                    << MainForm->geometry().center().x() << "," << MainForm->geometry().center().y();
    };
    EXPECT_LE(std::abs(offset.x()), 1) << where();
    EXPECT_LE(std::abs(offset.y()), 1) << where();
}

TEST_F(SetupWindow, controlsMatchTheLayoutAsTheCreationHandlerLeavesIt)
{
    std::vector<ControlRow> expected = designedSetupWindow();
    // The creation handler selects the Welcome page (which hides Back), replaces the version
    // text and moves the three buttons along the bar.
    guitest::rowNamed(expected, "VersionLabel").text = "This will install Quol Font 3.0.0.4 on your computer";
    // moveLeft keeps each width of 80, so the bar reads Cancel at 180 to 259, the hidden Back at
    // 290 to 369, and Next at 392 to 471.
    guitest::rowNamed(expected, "CancelButton").rect.moveLeft(180);
    guitest::rowNamed(expected, "BackButton").rect.moveLeft(290);
    guitest::rowNamed(expected, "BackButton").hidden = true;
    guitest::rowNamed(expected, "NextButton").rect.moveLeft(392);

    // TabIndex 0 is WelcomePage.
    EXPECT_EQ(tabs()->TabIndex(), 0);
    guitest::expectControlsMatch(MainForm, expected, true);
    guitest::expectStackingOrder(MainForm, expected);

    ASSERT_EQ(tabs()->count(), 4);
    // The pages must sit in the page control in kPages order, because every loop below relies on
    // it.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(str(tabs()->widget(index)->objectName()), kPages[index]);
}

// Constructed without the application object, the window stays as its layout loads it.
TEST(SetupWindowAtLoad, readyPageSelectedAndEveryControlAsDesigned)
{
    // Built directly, not through CreateForm, so the page control keeps the layout's index 2, the
    // Ready page.
    TMainForm window;
    EXPECT_EQ(window.findChild<platform::TabControl*>("TabControl1")->TabIndex(), 2);
    const std::vector<ControlRow> expected = designedSetupWindow();
    // Fonts are pinned to units only when the application object creates the window.
    guitest::expectControlsMatch(&window, expected, false);
    guitest::expectStackingOrder(&window, expected);
}

TEST_F(SetupWindow, everyPageStartsAtTheTopOfTheClientAreaWithNoTabShown)
{
    // The control begins 20 pixels above the client area, and its contents start 20 pixels down
    // inside it, so each page starts at window row 0 and the tab strip lies outside the window.
    EXPECT_EQ(str(tabs()->geometry()), str(QRect(0, -20, 494, 337)));
    EXPECT_EQ(tabs()->contentsRect().top(), platform::TabControl::kTabStripHeight);
    EXPECT_EQ(platform::TabControl::kTabStripHeight, 20);
    // No tab bar widget exists at all, so no tab can be drawn or clicked.
    EXPECT_TRUE(MainForm->findChildren<QTabBar*>().isEmpty());

    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(kPages[index]);
        showPage(index);
        QWidget* page = tabs()->currentWidget();
        EXPECT_EQ(str(page->objectName()), kPages[index]);
        // Each page maps to the window origin at 494 x 317, that is, the control's 337 less its
        // 20-pixel strip.
        EXPECT_EQ(str(QRect(page->mapTo(MainForm, QPoint(0, 0)), page->size())), str(QRect(0, 0, 494, 317)));
        // Hit-tests row 0 at the left edge, the middle and the right edge, so nothing else may lie
        // over the page's top.
        for (int x : {0, 247, 493}) {
            QWidget* top = MainForm->childAt(x, 0);
            EXPECT_TRUE(top == page || page->isAncestorOf(top))
                << "at x " << x << ": " << (top ? top->objectName().toStdString() : "nothing");
        }
    }
}

TEST_F(SetupWindow, buttonBarCoversTheLastFiveRowsOfEveryPage)
{
    auto* bar = control("Panel2");
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(kPages[index]);
        showPage(index);
        QWidget* page = tabs()->currentWidget();
        for (int x : {0, 75, 247, 493}) {
            // The page's last row is 316 (0 + 317 - 1) and Panel2 starts at 312, so rows 312 to
            // 316 must hit the bar at every sampled x.
            for (int y = 312; y < 317; ++y) {
                QWidget* hit = MainForm->childAt(x, y);
                EXPECT_TRUE(hit == bar || bar->isAncestorOf(hit)) << "at " << x << "," << y;
            }
            // Row 311, just above the bar, must still belong to the current page.
            QWidget* above = MainForm->childAt(x, 311);
            EXPECT_TRUE(above == page || page->isAncestorOf(above)) << "at " << x << ",311";
        }
        // Only the welcome picture's column runs under the bar.
        for (QWidget* inner : page->findChildren<QWidget*>()) {
            // Only the page's direct children are checked. Layout1 and its Image1 are exempt
            // because the welcome picture runs down to row 316, under the bar.
            if (inner->objectName() == "Layout1" || inner->objectName() == "Image1" || inner->parentWidget() != page)
                continue;
            EXPECT_LE(inner->geometry().bottom(), 311) << inner->objectName().toStdString();
        }
    }
    // Image1's bottom in window coordinates is 316, the page's last row, so the bar covers its
    // last five rows.
    EXPECT_EQ(QRect(control("Image1")->mapTo(MainForm, QPoint(0, 0)), control("Image1")->size()).bottom(), 316);
}

TEST_F(SetupWindow, clickAnywhereInARadioButtonsRectangleSelectsItAlsoWhereLabel21CoversIt)
{
    // On the Licence page, Label21 (MainForm, y 268 to 286) overlaps NotAcceptRadio (y 261 to
    // 279), so the overlap is x 40 to 247 and y 268 to 279.
    tabs()->SetTabIndex(1);
    auto* accept = control<QRadioButton>("AcceptRadio");
    auto* notAccept = control<QRadioButton>("NotAcceptRadio");
    auto* notice = control("Label21");
    // Maps a rectangle given in the radio button's coordinates into the window's.
    const auto inWindow = [](QWidget* radio, const QRect& rect) {
        return QRect(radio->mapTo(MainForm, rect.topLeft()), rect.size());
    };
    const QRect notAcceptCaption = inWindow(notAccept, radioClickRect(notAccept));
    const QRect notAcceptBox = notAccept->geometry();
    // This mixes geometries from different parents. They agree only because the Licence page lies
    // at the window's origin, as the page-placement test checks.
    const QRect covered = notAcceptBox & notice->geometry();
    // These asserts guard the geometry the rows rely on: the caption must lie partly under
    // Label21, and there must be covered and uncovered room to the right of each caption.
    ASSERT_FALSE((notAcceptCaption & covered).isEmpty()) << "Label21 no longer lies over the caption";
    ASSERT_LT(notAcceptCaption.right(), covered.right() - 2) << "no covered room right of the caption";
    const QRect acceptCaption = inWindow(accept, radioClickRect(accept));
    ASSERT_LT(acceptCaption.right(), accept->geometry().right() - 2) << "no room right of the caption";

    struct Row
    {
        const char* where;
        QRadioButton* radio;
        QPoint point; // in the window
    };
    // Alternating, so that each click must change the selection.
    const Row rows[] = {
        {"AcceptRadio, right of its caption", accept, {accept->geometry().right() - 1, accept->geometry().center().y()}},
        {"NotAcceptRadio, on its caption under Label21", notAccept, (notAcceptCaption & covered).center()},
        {"AcceptRadio, its top left corner", accept, accept->geometry().topLeft()},
        {"NotAcceptRadio, right of its caption under Label21", notAccept, {covered.right() - 1, covered.center().y()}},
        {"AcceptRadio, its bottom right corner", accept, accept->geometry().bottomRight()},
        {"NotAcceptRadio, right of its caption above Label21", notAccept, {notAcceptBox.right() - 1, notAcceptBox.top()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        // Before clicking, this checks that the window finds the radio button and not Label21 as
        // the topmost widget at the point, even where Label21 covers it.
        QWidget* hit = MainForm->childAt(row.point);
        EXPECT_EQ(str(hit ? hit->objectName() : QStringLiteral("nothing")), str(row.radio->objectName()))
            << "at " << str(row.point);
        // The click is sent to the window handle, so Qt routes it by hit-testing as a real click
        // would, not straight to the radio button.
        QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {}, row.point);
        EXPECT_TRUE(row.radio->isChecked());
        EXPECT_EQ(accept->isChecked(), row.radio == accept);
        EXPECT_EQ(notAccept->isChecked(), row.radio == notAccept);
    }
}

TEST_F(SetupWindow, radioButtonsFormOneExclusiveGroup)
{
    tabs()->SetTabIndex(1);
    auto* accept = control<QRadioButton>("AcceptRadio");
    auto* notAccept = control<QRadioButton>("NotAcceptRadio");
    int acceptChanges = 0;
    // Counts AcceptRadio's toggled signals, which fire both when it is selected and when it loses
    // the selection.
    QObject::connect(accept, &QRadioButton::toggled, [&] { ++acceptChanges; });

    struct Step
    {
        const char* click;
        bool acceptChecked;
        bool notAcceptChecked;
        int acceptChangesSoFar;
    };
    // Worked through: selecting Accept counts 1; selecting Not-accept clears Accept, 2; clicking
    // Not-accept again changes nothing, still 2; Accept again, 3; and once more, still 3.
    const Step steps[] = {
        {"AcceptRadio", true, false, 1},
        {"NotAcceptRadio", false, true, 2}, // takes the selection from AcceptRadio
        {"NotAcceptRadio", false, true, 2}, // already selected: nothing changes
        {"AcceptRadio", true, false, 3},
        {"AcceptRadio", true, false, 3},
    };
    for (const Step& step : steps) {
        auto* radio = control<QRadioButton>(step.click);
        // Clicks at the centre of the style's click rectangle, so the press lands on the caption
        // or indicator.
        QTest::mouseClick(radio, Qt::LeftButton, {}, radioClickRect(radio).center());
        SCOPED_TRACE(step.click);
        EXPECT_EQ(accept->isChecked(), step.acceptChecked);
        EXPECT_EQ(notAccept->isChecked(), step.notAcceptChecked);
        EXPECT_EQ(acceptChanges, step.acceptChangesSoFar);
    }
}

TEST_F(SetupWindow, progressBarHoldsItsValueWithinZeroToThree)
{
    showPage(3);
    auto* bar = control<platform::ProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->Value(), 0);

    // A grab at exactly 3 is the reference image that clamped values must draw identically.
    bar->SetValue(3);
    const QImage full = bar->grab().toImage();
    struct Row
    {
        double set;
        double held;
    };
    // Values above 3 are held at 3 and values below 0 at 0; Value reports the held double, and
    // value the int of the underlying QProgressBar.
    for (const Row row : {Row{4, 3}, Row{5, 3}, Row{-1, 0}, Row{2, 2}, Row{3, 3}}) {
        SCOPED_TRACE(row.set);
        bar->SetValue(row.set);
        EXPECT_EQ(bar->Value(), row.held);
        EXPECT_EQ(bar->value(), int(row.held));
        if (row.held == 3) {
            EXPECT_TRUE(bar->grab().toImage() == full) << "does not show the same full bar as 3";
        }
    }
}

// The boxes were sized for another platform's standard font: a text wider or taller than its
// box would be cut off.
TEST_F(SetupWindow, singleLineLabelsFitTheirBoxesInTheirFonts)
{
    struct Row
    {
        const char* label;
        const char* text; // nullptr: the text it has from the layout
    };
    const Row rows[] = {
        {"Label9", nullptr},
        {"Label11", nullptr},
        {"Label12", nullptr},
        {"Label13", nullptr},
        {"Label14", nullptr},
        {"Label15", nullptr},
        {"Label16", nullptr},
        // Boxes one line high: a wrapped second line would not show.
        {"Label17", nullptr},
        {"EmbedLabel", nullptr},
        {"Label19", "Finished"},
        {"Label21", "May need to reboot to take effect"},
    };
    for (const Row& row : rows) {
        auto* label = control<QLabel>(row.label);
        ASSERT_NE(label, nullptr) << row.label;
        // Label19 and Label21 are measured with texts set at run time, since their layout texts
        // are empty and "." respectively.
        const QString text = row.text ? QString::fromUtf8(row.text) : label->text();
        const QFontMetrics metrics(label->font());
        SCOPED_TRACE(::testing::Message() << row.label << " \"" << text.toStdString() << "\" in "
                                          << QFontInfo(label->font()).family().toStdString() << " "
                                          << label->font().pixelSize() << " px");
        // horizontalAdvance gives the width the line takes; tightBoundingRect gives the inked
        // height, which must fit the box's contents height.
        EXPECT_LE(metrics.horizontalAdvance(text), label->contentsRect().width());
        EXPECT_LE(metrics.tightBoundingRect(text).height(), label->contentsRect().height());
    }
}

TEST_F(SetupWindow, wrappedLabelsFitTheirBoxes)
{
    for (const char* name : {"Label7", "Label8", "VersionLabel", "Label10"}) {
        auto* label = control<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        SCOPED_TRACE(::testing::Message() << name << " \"" << label->text().toStdString() << "\"");
        const QRect box = label->contentsRect();
        // The unbounded height of 10000 makes the result the height the wrapped text needs at the
        // box's width.
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, box.width(), 10000),
                                               int(label->alignment()) | Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), box.width());
        EXPECT_LE(needed.height(), box.height());
    }
}

TEST_F(SetupWindow, picturesHaveTheirSizesAndFillTheirRectangles)
{
    struct Row
    {
        const char* image;
        QSize pixels;
        platform::Image::WrapMode mode;
        QRect drawnInto;
    };
    // The header picture keeps its proportions: 53 x 52 fits 58 x 55 as 56 x 55, centred.
    const Row rows[] = {
        {"Image1", {164, 313}, platform::Image::Stretch, {0, 0, 151, 317}},
        {"Image3", {53, 52}, platform::Image::Fit, {1, 0, 56, 55}},
        {"Image4", {53, 52}, platform::Image::Fit, {0, 0, 58, 57}},
        {"Image5", {53, 52}, platform::Image::Fit, {1, 0, 56, 55}},
    };
    // Image4 fills its 58 x 57 box exactly: 53 x 52 scaled by 58/53 gives 58 x 57 after rounding.
    // Image1 is stretched from 164 x 313 to 151 x 317 without keeping its proportions.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image);
        auto* image = control<platform::Image>(row.image);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->wrapMode(), row.mode);
        EXPECT_EQ(str(image->pictureRect()), str(row.drawnInto));
        EXPECT_EQ(str(image->currentPixmap().deviceIndependentSize().toSize()), str(row.pixels));

        QImageReader reader(image->picture());
        EXPECT_EQ(reader.imageFormat(), QImage::Format_ARGB32) << "not 8-bit RGBA";
        const QImage pixels = reader.read();
        ASSERT_EQ(str(pixels.size()), str(row.pixels));
        // Both pictures are opaque: nothing of the ground shows through.
        bool allOpaque = true;
        // Both loops stop at the first pixel whose alpha is below 255.
        for (int y = 0; y < pixels.height() && allOpaque; ++y)
            for (int x = 0; x < pixels.width() && allOpaque; ++x)
                allOpaque = qAlpha(pixels.pixel(x, y)) == 255;
        EXPECT_TRUE(allOpaque);
    }
}

// Where the system does not take the icon from the bundle, both windows carry the program's
// own, in both the picture's sizes, so that a window manager has a sharp one for each use. It
// comes once the setup window has drawn its first frame.
TEST_F(SetupWindow, bothWindowsCarryTheProgramsIconInBothSizes)
{
    // The icon is set only after the first frame, so this waits for it before checking.
    EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->windowIcon().isNull(); }, int(guitest::kHangBound.count())));
    for (QWidget* window : {static_cast<QWidget*>(MainForm), static_cast<QWidget*>(ExitForm)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{32, 32}, {64, 64}}));
        for (const char* file : {":/pictures/icon.png", ":/pictures/icon@2x.png"}) {
            SCOPED_TRACE(file);
            // Compared as a pixmap holds them, premultiplied, each at its own size in pixels.
            QImage picture =
                QImage(QString::fromLatin1(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_FALSE(picture.isNull());
            // Qt loads an @2x file with a device pixel ratio of 2; setting 1 compares it at its
            // full 64 pixels, not as 32 logical ones.
            picture.setDevicePixelRatio(1);
            // Converting to the file's premultiplied format lets the two images compare pixel for
            // pixel.
            const QImage drawn = icon.pixmap(picture.size()).toImage().convertToFormat(picture.format());
            EXPECT_EQ(str(drawn.size()), str(picture.size()));
            EXPECT_TRUE(drawn == picture);
        }
    }
}

TEST_F(SetupWindow, memoWrapsAtItsWidthScrollsVerticallyAndIsEditable)
{
    auto* memo = control<QPlainTextEdit>("Memo1");
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_NE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_FALSE(memo->toPlainText().isEmpty());
    // The licence is read from its beginning: the caret stands there, and nothing can be undone.
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_FALSE(memo->document()->isUndoAvailable());
}

// The same order serves both focus tests: the chain walk and the Tab presses, which also end by
// wrapping back to Memo1.
constexpr char kLicenceFocusOrder[] = "Memo1, NotAcceptRadio, AcceptRadio, CancelButton, BackButton, NextButton";

TEST_F(SetupWindow, focusChainRunsThroughTheLicencePageThenTheButtonBar)
{
    QStringList chain;
    // Skips widgets that take no focus and Qt's own internal children, whose names begin with qt_.
    for (QWidget* widget = MainForm->nextInFocusChain(); widget != MainForm; widget = widget->nextInFocusChain())
        if (widget->focusPolicy() != Qt::NoFocus && !widget->objectName().startsWith(u"qt_"))
            chain << widget->objectName();
    EXPECT_EQ(chain.join(u", ").toStdString(), kLicenceFocusOrder)
        << "labels, pictures, panels and the page control take no focus";
}

TEST_F(SetupWindow, tabKeyVisitsEveryLicenceControlThenTheButtons)
{
    tabs()->SetTabIndex(1);
    MainForm->activateWindow();
    ASSERT_TRUE(guitest::waitUntilActive(MainForm));
    // Accepted, so that Next is enabled and can take the focus too.
    auto* accept = control<QRadioButton>("AcceptRadio");
    QTest::mouseClick(accept, Qt::LeftButton, {}, radioClickRect(accept).center());
    ASSERT_TRUE(control("NextButton")->isEnabled());

    control("Memo1")->setFocus(Qt::TabFocusReason);
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing");
    };
    QStringList visited{focused()};
    // Starting on Memo1, five presses reach NextButton, and the sixth wraps back to Memo1.
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focused();
    }
    EXPECT_EQ(visited.join(u", ").toStdString(), std::string(kLicenceFocusOrder) + ", Memo1");
}

TEST_F(SetupWindow, noButtonIsDefaultSoReturnAndEscapeDoNothing)
{
    for (const char* name : {"CancelButton", "BackButton", "NextButton"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(control<QPushButton>(name)->isDefault());
        EXPECT_FALSE(control<QPushButton>(name)->autoDefault());
    }

    MainForm->activateWindow();
    ASSERT_TRUE(guitest::waitUntilActive(MainForm));
    struct Row
    {
        const char* focus; // nullptr: the window itself
        Qt::Key key;
    };
    const Row rows[] = {
        {"NextButton", Qt::Key_Return}, {"NextButton", Qt::Key_Enter}, {"CancelButton", Qt::Key_Escape},
        {nullptr, Qt::Key_Return},      {nullptr, Qt::Key_Escape},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << QKeySequence(row.key).toString().toStdString() << " with the focus on "
                                          << (row.focus ? row.focus : "the window"));
        // Each row starts again on the Welcome page. There, Escape reaching Cancel would bring up
        // the exit question, and Return reaching Next would change the page.
        tabs()->SetTabIndex(0);
        QWidget* target = row.focus ? control(row.focus) : MainForm;
        target->setFocus();
        // If the exit question comes up anyway, No is clicked so the test does not hang, and
        // answered() reports that it came.
        guitest::ModalAnswer exitQuestion([](QWidget* dialog) {
            if (auto* no = dialog->findChild<QAbstractButton*>("Button2"))
                QTest::mouseClick(no, Qt::LeftButton);
        });
        QTest::keyClick(target, row.key);
        // processEvents lets any handler queued by the key run before the checks.
        QApplication::processEvents();
        EXPECT_FALSE(exitQuestion.answered()) << "a dialog came up: " << exitQuestion.answeredName().toStdString();
        EXPECT_TRUE(MainForm->isVisible());
        EXPECT_EQ(tabs()->TabIndex(), 0);
    }
}

} // namespace
