// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// A control that a person cannot see or use acts by no route: neither by the mouse or a key
// sent to it, nor by a screen reader's press or toggle, nor by a click that the program or a
// test makes. One table: each way a control can be out of a person's reach, each route tried.

#include "GuiTestSupport.h"

#include "platform/Controls.h"
#include "platform/Usable.h"

#include <memory>
#include <string>

using guitest::str;

namespace {

enum class Kind { Button, RadioButton };

enum class Reach {
    Usable,            // shown and enabled on a window that is shown: every route acts
    Hidden,
    Disabled,
    InADisabledPanel,
    OnAPageNotShown,
    InAWindowNotShown, // a form never shown, as the exit question before it is asked
    HeldByAModalDialog, // another form asks its question meanwhile
};

struct Row
{
    Kind kind;
    Reach reach;
    const char* reachName;

    std::string name() const { return (kind == Kind::Button ? "Button_" : "RadioButton_") + std::string(reachName); }
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name();
}

// A form with a page control whose first page holds a panel with the control on it, and a
// second radio button beside it, which holds the selection until the control takes it.
struct Fixture
{
    platform::Form form;
    platform::TabControl* pages = new platform::TabControl(&form);
    QWidget* page = new QWidget;
    platform::Panel* panel = new platform::Panel(page);
    platform::Button* button = new platform::Button(panel);
    platform::RadioButton* radio = new platform::RadioButton(panel);
    platform::RadioButton* other = new platform::RadioButton(panel);
    int clicks = 0;

    Fixture()
    {
        form.resize(300, 200);
        pages->setGeometry(0, 0, 300, 200);
        pages->addWidget(page);
        pages->addWidget(new QWidget);
        panel->setGeometry(0, 0, 300, 180);
        button->setGeometry(10, 10, 80, 22);
        button->setText(QStringLiteral("Next >"));
        radio->setGeometry(10, 40, 200, 19);
        radio->setText(QStringLiteral("I accept"));
        other->setGeometry(10, 60, 200, 19);
        other->setChecked(true);
        QObject::connect(button, &platform::Button::OnClick, [this] { ++clicks; });
    }

    QAbstractButton* control(Kind kind) const
    {
        return kind == Kind::Button ? static_cast<QAbstractButton*>(button) : radio;
    }
    // Whether the control acted: clicked, or took the selection.
    bool acted(Kind kind) const { return kind == Kind::Button ? clicks > 0 : radio->isChecked(); }
};

class UsableTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(UsableTest, actsByEveryRouteOnlyWhenAPersonCanUseIt)
{
    const Row& row = GetParam();
    const QString action = row.kind == Kind::Button ? QStringLiteral("Press") : QStringLiteral("Toggle");
    struct Route
    {
        const char* name;
        std::function<void(QAbstractButton*)> use;
    };
    const Route routes[] = {
        {"click", [](QAbstractButton* control) { control->click(); }},
        {"screen reader", [&](QAbstractButton* control) { guitest::AccessibleAction(control, action); }},
        {"mouse", [](QAbstractButton* control) { QTest::mouseClick(control, Qt::LeftButton); }},
        {"Space", [](QAbstractButton* control) { QTest::keyClick(control, Qt::Key_Space); }},
    };
    std::string acted;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Fixture fixture;
        QAbstractButton* control = fixture.control(row.kind);
        switch (row.reach) {
        case Reach::Hidden: control->hide(); break;
        case Reach::Disabled: control->setEnabled(false); break;
        case Reach::InADisabledPanel: fixture.panel->setEnabled(false); break;
        case Reach::OnAPageNotShown: fixture.pages->setCurrentIndex(1); break;
        default: break;
        }
        if (row.reach != Reach::InAWindowNotShown) {
            fixture.form.show();
            ASSERT_TRUE(guitest::waitUntilExposed(&fixture.form));
        }
        bool usable = false;
        const auto use = [&] {
            usable = platform::isUsable(*control);
            route.use(control);
        };
        if (row.reach == Reach::HeldByAModalDialog) {
            platform::Form question;
            question.resize(200, 100);
            guitest::ModalAnswer answer([&](QWidget* dialog) {
                use();
                static_cast<QDialog*>(dialog)->done(2);
            });
            question.ShowModal();
            ASSERT_TRUE(answer.answered());
            ASSERT_FALSE(answer.timedOut());
        } else {
            use();
        }
        EXPECT_EQ(usable, row.reach == Reach::Usable);
        if (fixture.acted(row.kind))
            acted += acted.empty() ? route.name : std::string(", ") + route.name;
    }
    EXPECT_EQ(acted, row.reach == Reach::Usable ? "click, screen reader, mouse, Space" : "");
}

std::vector<Row> rows()
{
    const std::pair<Reach, const char*> reaches[] = {
        {Reach::Usable, "Usable"},
        {Reach::Hidden, "Hidden"},
        {Reach::Disabled, "Disabled"},
        {Reach::InADisabledPanel, "InADisabledPanel"},
        {Reach::OnAPageNotShown, "OnAPageNotShown"},
        {Reach::InAWindowNotShown, "InAWindowNotShown"},
        {Reach::HeldByAModalDialog, "HeldByAModalDialog"},
    };
    std::vector<Row> rows;
    for (Kind kind : {Kind::Button, Kind::RadioButton})
        for (const auto& [reach, name] : reaches)
            rows.push_back({kind, reach, name});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Reaches, UsableTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name(); });

} // namespace
