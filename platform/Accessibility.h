// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// What the windows present to screen readers beyond what Qt presents of its own widgets, so
// that a person who hears them learns what a person who sees them learns:
//
// - roles that fit what the controls are: pictures are graphics, a page control's pages are
//   property pages, a panel is a plain grouping (Qt presents a frame's rectangle as a frame, the
//   role of a top-level window, and a screen reader then takes the button bar for the window:
//   its review of the whole window sees nothing else);
// - a page control holds the one page it shows, as a person sees only that one;
// - the radio buttons of a page that names their group (its radioGroupName property), which form
//   one exclusive group, as that group, holding its buttons in the order they are read on screen
//   (top to bottom, then left to right), whatever their order of keyboard focus;
// - a button's press and a radio button's toggle go through the control's own click, so that
//   they act only when a person could use the control (isUsable); Qt's own interfaces click a
//   button that is not shown and toggle a radio button without asking it;
// - what a page shows, announced when it appears (PageAnnouncement).

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace platform {

// Gives Qt the interfaces above; called once the application object exists.
void InstallAccessibleInterfaces();

// The texts a person reads on an area of a window, as they read them: those of the labels shown
// on it and of the window's own labels that lie over it, top to bottom and then left to right,
// as a screen reader presents each label. A label with nothing to read (no letter or digit: an
// empty one, a lone full stop, a row of dashes) is left out.
class ShownTexts
{
public:
    explicit ShownTexts(const QWidget& area);

    QStringList texts() const;
    // The texts of the labels that read otherwise now than when this was taken, in the same
    // order: what a change of the area has added to it.
    QStringList changedSince(const ShownTexts& earlier) const;

private:
    struct Shown
    {
        QPointer<const QLabel> label;
        QString text;
    };
    QList<Shown> m_shown;
};

// Tells screen readers that a page control shows another page.
void ShownPageChanged(QWidget& pageControl);

// Tells screen readers what an area shows, the first text as the heading of the rest, without
// moving their focus: as a notification, which a screen reader speaks when it shows, whatever
// has the keyboard focus. (Qt of Debian 12 tells a change of a name as the object renamed, where
// the name is due, and Orca, given an object, speaks nothing: a button renamed under the focus,
// Next becoming Install, goes unheard. A focus event for a page is outdated by the next one,
// which gives the focus back, before a screen reader takes it up.) Nothing is announced without
// texts, for an area that is not shown, nor while no screen reader listens.
void Announce(const QWidget& area, const QStringList& texts);

// An area that has just appeared, for as long as this lives: its texts are announced when this is
// made, and what has changed on it meanwhile when this goes. A page's entry step runs meanwhile,
// and the install it may start reports its outcome on the page; that is spoken when it ends,
// also when the step failed.
class PageAnnouncement
{
public:
    explicit PageAnnouncement(const QWidget& page);
    ~PageAnnouncement();
    PageAnnouncement(const PageAnnouncement&) = delete;
    PageAnnouncement& operator=(const PageAnnouncement&) = delete;

private:
    QPointer<const QWidget> m_page;
    ShownTexts m_shown;
};

} // namespace platform
