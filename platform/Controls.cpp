// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Controls.h"

#include "platform/Accessibility.h"
#include "platform/EventHandler.h"
#include "platform/Form.h"
#include "platform/InputGuard.h"
#include "platform/Usable.h"

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

namespace {
// The guard of the application whose form holds the control, if any.
InputGuard* guardOf(const QWidget& control)
{
    auto* form = qobject_cast<Form*>(control.window());
    return form ? form->inputGuard() : nullptr;
}

// Whether a click, which a press or a program makes, may act on the control now.
bool takesClick(const QWidget& control)
{
    const InputGuard* guard = guardOf(control);
    return isUsable(control) && (!guard || guard->takesClick());
}
} // namespace

TabControl::TabControl(QWidget* parent)
    : QStackedWidget(parent)
{
    setContentsMargins(0, kTabStripHeight, 0, 0);
    setFocusPolicy(Qt::NoFocus);
}

void TabControl::SetTabIndex(int index)
{
    if (index == currentIndex() || index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    ShownPageChanged(*this);
    // A screen reader hears the page as it appears, and what its entry step reports on it once
    // that has run, wherever the keyboard focus stays or goes meanwhile.
    const PageAnnouncement announced(*currentWidget());
    // The new page is what the user sees next, whatever its entry step did, also when it failed.
    if (InputGuard* guard = guardOf(*this))
        guard->change([this] { emit OnChange(); });
    else
        emit OnChange();
}

bool RadioButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void RadioButton::nextCheckState()
{
    if (takesClick(*this))
        QRadioButton::nextCheckState();
}

void RadioButton::focusInEvent(QFocusEvent* event)
{
    QRadioButton::focusInEvent(event); // takes the Tab stop away from the rest of the group
    if (!parentWidget())
        return;
    for (auto* button : parentWidget()->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly))
        button->setFocusPolicy(Qt::StrongFocus);
}

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
}

void ProgressBar::SetValue(double value)
{
    m_value = std::clamp(value, double(minimum()), double(maximum()));
    // A value held at the end is no change for the bar, its repaint or its screen reader.
    if (int(m_value) != QProgressBar::value())
        setValue(int(m_value));
}

Label::Label(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

void Label::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (text.contains(u'\r')) {
        QString shown = text;
        QLabel::setText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else {
        QLabel::setText(text);
    }
    emit textChanged(text);
}

RadioButton::RadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    connect(this, &QAbstractButton::toggled, this,
            [this] { RunEventHandler(guardOf(*this), [this] { emit OnChange(); }); });
}

Button::Button(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!takesClick(*this))
            return;
        RunEventHandler(guardOf(*this), [this] {
            emit OnClick();
            if (m_modalResult == 0)
                return;
            if (auto* form = qobject_cast<Form*>(window()))
                form->SetModalResult(m_modalResult);
        });
    });
}

bool Button::takesPress(const QInputEvent& press) const
{
    const InputGuard* guard = guardOf(*this);
    return !guard || guard->takesPress(press);
}

void Button::mousePressEvent(QMouseEvent* event)
{
    if (takesPress(*event))
        QPushButton::mousePressEvent(event);
    else
        event->accept(); // its release then finds the button not held down, and clicks nothing
}

void Button::keyPressEvent(QKeyEvent* event)
{
    if (takesPress(*event))
        QPushButton::keyPressEvent(event);
    else
        event->accept();
}

Image::Image(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {

// PNG is read by Qt's own reader; naming the format keeps Qt from loading its image plugins to
// guess it.
QPixmap decodePng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    // The @2x name makes the reader mark the image as drawn at device pixel ratio 2.
    return QPixmap::fromImage(reader.read());
}

} // namespace

void Image::setPicture(const QString& path)
{
    m_path = path;
    m_pixmap = QPixmap();
    m_pixmapAt2x = QPixmap();
    QImageReader header(path, "png");
    header.setAutoDetectImageFormat(false);
    m_size = header.size();
    const QFileInfo info(path);
    const QString denser = info.path() + u'/' + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
    m_pathAt2x = QFileInfo::exists(denser) ? denser : QString();
    update();
}

void Image::setWrapMode(WrapMode mode)
{
    m_wrapMode = mode;
    update();
}

const QPixmap& Image::currentPixmap() const
{
    if (devicePixelRatioF() > 1.0 && !m_pathAt2x.isEmpty()) {
        if (m_pixmapAt2x.isNull())
            m_pixmapAt2x = decodePng(m_pathAt2x);
        return m_pixmapAt2x;
    }
    if (m_pixmap.isNull() && !m_path.isEmpty())
        m_pixmap = decodePng(m_path);
    return m_pixmap;
}

QRect Image::pictureRect() const
{
    if (m_wrapMode == Stretch || m_size.isEmpty())
        return rect();
    const QSize fitted = m_size.scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    return target;
}

void Image::paintEvent(QPaintEvent*)
{
    const QPixmap& pixmap = currentPixmap();
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), pixmap);
}

Panel::Panel(QWidget* parent)
    : QFrame(parent)
{
    setAutoFillBackground(true);
}

} // namespace platform
