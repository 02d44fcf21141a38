// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The least a Qt Widgets program can do to show the setup window's first frame, the Welcome
// page, pixel for pixel: one widget that paints the welcome picture (decoded from the same PNG
// when first drawn, stretched the same way), the page's three texts in their fonts, the button
// bar with Cancel and Next, and the bold notice line. No controls, no other pages, no exit
// question, no accessibility of its own. What the wizard does beyond it is the wizard's own work.

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

class WelcomeFloor : public QWidget
{
public:
    WelcomeFloor()
    {
        setWindowTitle(QStringLiteral("Welcome floor"));
        setFixedSize(494, 357);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_picture.isNull()) {
            QImageReader reader(QStringLiteral(":/pictures/welcome.png"), "png");
            reader.setAutoDetectImageFormat(false);
            m_picture = QPixmap::fromImage(reader.read());
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, 151, 317), m_picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

        const int centred = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
        QFont heading = font();
        heading.setPixelSize(18);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRect(151, 0, 343, 53), centred,
                         QStringLiteral("Welcome to the Quol Font Installation"));
        painter.setFont(font());
        painter.drawText(QRect(151, 67, 343, 30), centred,
                         QStringLiteral("This will install Quol Font 3.0.0.4 on your computer"));
        painter.drawText(QRect(151, 99, 343, 36), centred,
                         QStringLiteral("Click Next to continue, or Cancel to exit Installation."));

        // The button bar lies over the picture's last rows.
        const QRect bar(0, 312, 494, 45);
        painter.fillRect(bar, palette().window());
        button(painter, QRect(180, bar.y() + 10, 80, 22), QStringLiteral("Cancel"));
        button(painter, QRect(392, bar.y() + 10, 80, 22), QStringLiteral("Next >"));

        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(40, 268, 397, 19), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         QStringLiteral("."));
    }

private:
    void button(QPainter& painter, const QRect& rect, const QString& text)
    {
        QStyleOptionButton option;
        option.initFrom(this);
        // The pointer over this one widget is not over a button.
        option.state &= ~QStyle::State_MouseOver;
        option.state |= QStyle::State_Raised;
        option.rect = rect;
        option.text = text;
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    }

    QPixmap m_picture;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The setup window's standard control font, 12 units.
    QFont standard = app.font();
    standard.setPixelSize(12);
    app.setFont(standard);
    WelcomeFloor window;
    window.show();
    return app.exec();
}
