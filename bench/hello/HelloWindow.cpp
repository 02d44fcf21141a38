// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// A bare window of the setup window's size that shows one word, shown at start: what any Qt
// Widgets program pays before its first window is on the screen. Drawing the word makes it load
// the font database and a font before its first frame, as every window with text must.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.setWindowTitle(QStringLiteral("Hello"));
    window.resize(494, 357);
    window.show();
    return app.exec();
}
