// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Accessibility.h"

#include "platform/Usable.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <utility>

namespace platform {

namespace {

// The property of a widget that names the group its radio buttons form.
constexpr char kRadioGroupName[] = "radioGroupName";

QRect globalRect(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// Top to bottom, then left to right, by where the widgets lie on the screen.
bool readBefore(const QWidget* a, const QWidget* b)
{
    const QPoint first = a->mapToGlobal(QPoint(0, 0));
    const QPoint second = b->mapToGlobal(QPoint(0, 0));
    return first.y() != second.y() ? first.y() < second.y() : first.x() < second.x();
}

QList<QRadioButton*> radioButtonsOf(const QWidget& parent)
{
    return parent.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

// The radio buttons of a widget that names their group, as one group: its buttons in reading
// order. It has no object of its own; the widget's interface holds it.
class RadioGroup : public QAccessibleInterface
{
public:
    explicit RadioGroup(QWidget* parent)
        : m_parent(parent)
    {
    }

    QList<QRadioButton*> buttons() const
    {
        if (!m_parent)
            return {};
        QList<QRadioButton*> buttons = radioButtonsOf(*m_parent);
        std::stable_sort(buttons.begin(), buttons.end(), readBefore);
        return buttons;
    }

    bool isValid() const override { return m_parent; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent ? m_parent->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_parent); }
    int childCount() const override { return int(buttons().size()); }
    QAccessibleInterface* child(int index) const override
    {
        return QAccessible::queryAccessibleInterface(buttons().value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(buttons().indexOf(qobject_cast<QRadioButton*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QRadioButton* button : buttons()) {
            if (button->isVisible() && globalRect(*button).contains(x, y))
                return QAccessible::queryAccessibleInterface(button);
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_parent ? m_parent->property(kRadioGroupName).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QRect united;
        for (QRadioButton* button : buttons())
            united |= globalRect(*button);
        return united;
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_parent || !m_parent->isVisible();
        return state;
    }

private:
    QPointer<QWidget> m_parent;
};

// A page of a page control. Where it names the group of its radio buttons, they are presented as
// that group, in the place of the first of them. (Whether it does is asked each time: the
// interface may be made while the layout is still being built.)
class PageInterface : public QAccessibleWidget
{
public:
    explicit PageInterface(QWidget* page)
        : QAccessibleWidget(page, QAccessible::PropertyPage)
    {
    }
    ~PageInterface() override
    {
        if (m_group)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_group));
    }

    // The group of its radio buttons, or nullptr where it forms none.
    QAccessibleInterface* group() const
    {
        if (!widget()->property(kRadioGroupName).isValid() || radioButtonsOf(*widget()).size() < 2)
            return nullptr;
        if (!m_group) {
            m_group = new RadioGroup(widget());
            QAccessible::registerAccessibleInterface(m_group);
        }
        return m_group;
    }

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override { return children().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* found = QAccessibleWidget::childAt(x, y);
        QAccessibleInterface* radios = group();
        return radios && found && qobject_cast<QRadioButton*>(found->object()) ? radios : found;
    }

private:
    QList<QAccessibleInterface*> children() const
    {
        QAccessibleInterface* radios = group();
        QList<QAccessibleInterface*> children;
        bool grouped = false;
        for (int index = 0; index < QAccessibleWidget::childCount(); ++index) {
            QAccessibleInterface* child = QAccessibleWidget::child(index);
            if (radios && child && qobject_cast<QRadioButton*>(child->object())) {
                if (!std::exchange(grouped, true))
                    children << radios;
                continue;
            }
            children << child;
        }
        return children;
    }

    mutable RadioGroup* m_group = nullptr;
};

// A page control: the page it shows is its one child, as a person sees only that one. (Qt tells
// screen readers that a page shows or not, but not that it is visible: one that a screen reader
// met hidden stays invisible for it once it shows, and its review of the window passes it by.
// Met only while it shows, a page is visible for good, and shows or not as Qt says.)
class PageControlInterface : public QAccessibleWidget
{
public:
    explicit PageControlInterface(QStackedWidget* control)
        : QAccessibleWidget(control, QAccessible::LayeredPane)
    {
    }

    int childCount() const override { return shown() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(shown()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && shown() && child->object() == shown() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QWidget* page = shown();
        return page && globalRect(*page).contains(x, y) ? QAccessible::queryAccessibleInterface(page) : nullptr;
    }

private:
    QWidget* shown() const { return static_cast<QStackedWidget*>(widget())->currentWidget(); }
};

// Qt's own accessible buttons click a button that is not shown and toggle a radio button
// without asking it; these go by the button's own click, which asks isUsable. Role, name and
// state are what Qt's own give.
class AccessibleButton : public QAccessibleWidget
{
public:
    explicit AccessibleButton(QAbstractButton* button)
        : QAccessibleWidget(button, button->isCheckable() ? QAccessible::RadioButton : QAccessible::Button)
    {
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)") : QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text which) const override
    {
        QString text;
        if (which == QAccessible::Name)
            text = widget()->accessibleName().isEmpty() ? withoutMnemonic(button()->text()) : widget()->accessibleName();
        else if (which == QAccessible::Accelerator)
            text = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        return text.isEmpty() ? QAccessibleWidget::text(which) : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QRect rect() const override { return button()->isVisible() ? QAccessibleWidget::rect() : QRect(); }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!isUsable(*widget()))
            return;
        if (action == pressAction() && !button()->isCheckable())
            button()->animateClick(); // shown held down for a moment, as a click by hand
        else if (action == toggleAction() && button()->isCheckable())
            button()->click(); // selects a radio button; one that is selected stays so
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // "&&" stands for "&"; a lone "&" marks the next letter as the mnemonic.
    static QString withoutMnemonic(const QString& text)
    {
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size())
                ++i;
            plain += text[i];
        }
        return plain;
    }
};

// A radio button as a button that toggles; its parent is its group, where it has one.
class RadioButtonInterface : public AccessibleButton
{
public:
    using AccessibleButton::AccessibleButton;

    QAccessibleInterface* parent() const override
    {
        QAccessibleInterface* holder = AccessibleButton::parent();
        if (auto* page = dynamic_cast<PageInterface*>(holder); page && page->group())
            return page->group();
        return holder;
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == toggleAction() ? QStringList{} : AccessibleButton::keyBindingsForAction(action);
    }
};

QAccessibleInterface* accessibleInterface(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == u"platform::Image")
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == u"platform::Panel")
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == u"platform::TabControl")
        return new PageControlInterface(static_cast<QStackedWidget*>(widget));
    if (className == u"platform::Button")
        return new AccessibleButton(static_cast<QAbstractButton*>(widget));
    if (className == u"platform::RadioButton")
        return new RadioButtonInterface(static_cast<QAbstractButton*>(widget));
    if (className == u"QWidget" && widget->parentWidget() && widget->parentWidget()->inherits("platform::TabControl"))
        return new PageInterface(widget);
    return nullptr;
}

// A message that shows without taking the focus: a screen reader reads its name and then its
// description as it appears. Its parent is the application, not the window, so that a screen
// reader does not read the window's summary before it.
class Announcement : public QAccessibleInterface
{
public:
    Announcement(const QWidget& area, QString heading, QString rest)
        : m_area(&area)
        , m_heading(std::move(heading))
        , m_rest(std::move(rest))
    {
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_area ? m_area->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return m_heading;
        case QAccessible::Description:
            return m_rest;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_area ? globalRect(*m_area) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QPointer<const QWidget> m_area;
    QString m_heading;
    QString m_rest;
};

// A screen reader asks for what an announcement says only some time after it has shown: the
// latest announcements stay to answer it, the older ones go.
constexpr size_t kAnnouncementsKept = 4;
std::deque<QAccessible::Id> Announcements;

bool hasSomethingToRead(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString readText(const QLabel& label)
{
    return label.accessibleName().isEmpty() ? label.text() : label.accessibleName();
}

} // namespace

void InstallAccessibleInterfaces()
{
    QAccessible::installFactory(&accessibleInterface);
}

ShownTexts::ShownTexts(const QWidget& area)
{
    QList<const QLabel*> labels;
    for (const QLabel* label : area.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&area))
            labels << label;
    }
    const QWidget* window = area.window();
    if (window != &area) {
        const QRect covered = globalRect(area);
        for (const QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->isVisibleTo(window) && globalRect(*label).intersects(covered))
                labels << label;
        }
    }
    std::stable_sort(labels.begin(), labels.end(), readBefore);
    for (const QLabel* label : labels)
        m_shown.append({label, readText(*label)});
}

QStringList ShownTexts::texts() const
{
    QStringList texts;
    for (const Shown& shown : m_shown) {
        if (hasSomethingToRead(shown.text))
            texts << shown.text;
    }
    return texts;
}

QStringList ShownTexts::changedSince(const ShownTexts& earlier) const
{
    QStringList changed;
    for (const Shown& shown : m_shown) {
        const auto before = std::find_if(earlier.m_shown.begin(), earlier.m_shown.end(),
                                         [&](const Shown& then) { return then.label == shown.label; });
        if ((before == earlier.m_shown.end() || before->text != shown.text) && hasSomethingToRead(shown.text))
            changed << shown.text;
    }
    return changed;
}

void Announce(const QWidget& area, const QStringList& texts)
{
    if (texts.isEmpty() || !area.isVisible() || !QAccessible::isActive())
        return;
    auto* announcement = new Announcement(area, texts.first(), texts.mid(1).join(u'\n'));
    Announcements.push_back(QAccessible::registerAccessibleInterface(announcement));
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    while (Announcements.size() > kAnnouncementsKept) {
        QAccessible::deleteAccessibleInterface(Announcements.front());
        Announcements.pop_front();
    }
}

void ShownPageChanged(QWidget& pageControl)
{
    QAccessibleEvent changed(&pageControl, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

PageAnnouncement::PageAnnouncement(const QWidget& page)
    : m_page(&page)
    , m_shown(page)
{
    Announce(page, m_shown.texts());
}

PageAnnouncement::~PageAnnouncement()
{
    if (m_page)
        Announce(*m_page, ShownTexts(*m_page).changedSince(m_shown));
}

} // namespace platform
