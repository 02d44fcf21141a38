// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#pragma once

// The controls that the forms' layouts are made of, each with the few semantics the program
// relies on beyond what the Qt widget underneath already does.

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

class QInputEvent;

namespace platform {

// A page control. Its tab strip runs along its top edge, kTabStripHeight units high, and shows no
// tabs: pages change only through SetTabIndex. The layout places the control so that the strip
// lies above the window's client area. A screen reader hears each page as it appears, and what
// its entry step reported on it (see PageAnnouncement).
class TabControl : public QStackedWidget
{
    Q_OBJECT
public:
    static constexpr int kTabStripHeight = 20;

    explicit TabControl(QWidget* parent = nullptr);

    int TabIndex() const { return currentIndex(); }
    // Selects page index and raises OnChange before returning, but only when the selection really
    // changes; an index that names no page is ignored. (Selecting the page stored in the layout
    // while it loads goes through QStackedWidget and raises nothing.) OnChange runs as a change
    // of what the form shows (InputGuard::change), which is over once it has returned or failed.
    void SetTabIndex(int index);

signals:
    void OnChange();
};

// A progress bar whose value is a real number held within the bar's range: a value above the
// maximum shows a full bar, one below the minimum an empty one.
class ProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double Value() const { return m_value; }
    void SetValue(double value);

private:
    double m_value = 0;
};

// A text label: wraps at its width unless its layout says otherwise, and takes no mouse input,
// so that a click on it reaches the control beneath. Every change of its text is announced,
// to screen readers (as QLabel does) and to textChanged, so that each step a label reports
// can be followed even when the window is not redrawn in between.
//
// A line break may be written CR LF, as stored texts have it: text() gives the text exactly as
// set, and the pair shows as one break (Qt would draw the CR as a stray mark).
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};

// A radio button. All radio buttons with the same parent form one exclusive group; OnChange is
// raised on every change of the selection, also when another button of the group takes it.
// A click, by whatever route (mouse, keys, a screen reader's toggle, the program), selects it
// only when a person can use it (isUsable) and no change of what its form shows runs.
// A click anywhere in its rectangle selects it, also right of its caption (Qt takes clicks on
// the indicator and the caption only). Each button is a Tab stop of its own, in the layout's
// focus order (Qt would make the group one stop); the arrow keys still move the selection
// within the group.
class RadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);

    bool IsChecked() const { return isChecked(); }

signals:
    // Its handler runs as an event handler: a failure escaping it gets the default handling.
    void OnChange();

protected:
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    // Every click comes here before it selects the button.
    void nextCheckState() override;
};

// A push button that is never the default (Return) button. A button with a modal result other
// than 0 ends the modal showing of its form with that result when clicked. A press by mouse or
// key that its form's input guard does not take (InputGuard::takesPress: made too soon after a
// change, or a held key's repeat) does nothing, and so does a click while a change runs or while
// a person cannot use the button (isUsable: hidden, disabled, held by a modal dialog), whether a
// screen reader's press, the program or a test made it.
class Button : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    explicit Button(QWidget* parent = nullptr);

    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

signals:
    // Raised on a click; its handler runs as an event handler (see RunEventHandler).
    void OnClick();

protected:
    // A double-click comes here too, as its second press.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool takesPress(const QInputEvent& press) const;

    int m_modalResult = 0;
};

// A picture from a resource path. With a "name@2x.png" beside "name.png" it draws from the
// denser file on screens of device pixel ratio above 1. Stretch fills the control exactly;
// Fit scales, up or down, to the largest size that keeps the proportions, centred.
//
// A picture is decoded when it is first drawn (or asked for), and only in the density drawn:
// a window opens without decoding the pictures of pages not yet shown.
class Image : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
    Q_PROPERTY(WrapMode wrapMode READ wrapMode WRITE setWrapMode)
public:
    enum WrapMode { Fit, Stretch };
    Q_ENUM(WrapMode)

    explicit Image(QWidget* parent = nullptr);

    QString picture() const { return m_path; }
    void setPicture(const QString& path);
    WrapMode wrapMode() const { return m_wrapMode; }
    void setWrapMode(WrapMode mode);

    // The rectangle the picture is drawn into, in the control's coordinates.
    QRect pictureRect() const;
    // The pixmap drawn at the current device pixel ratio.
    const QPixmap& currentPixmap() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QString m_pathAt2x; // empty when there is no denser file
    QSize m_size;       // of the 1x picture, read from its header
    mutable QPixmap m_pixmap;
    mutable QPixmap m_pixmapAt2x;
    WrapMode m_wrapMode = Fit;
};

// A plain panel: a filled rectangle that holds other controls.
class Panel : public QFrame
{
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
};

} // namespace platform
