// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// This program is linked without the font payload, as a broken build would be.

#include "InstallFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

TEST(InstallWithoutPayload, missingFont_propagatesAfterTheDeletionsAndWritesNothing)
{
    QTemporaryDir root;
    const QString F = root.path() + u'/';
    InstallPage page;
    try {
        install::install_files(page.controls(), F);
        FAIL() << "the install did not fail";
    } catch (const platform::EResNotFound& e) {
        EXPECT_EQ(e.Message(), "Resource 999 not found");
    }
    EXPECT_EQ(page.statusLine.text(), "Delete " + F + "quol.ttf : FILE NOT FOUND");
    EXPECT_EQ(page.noticeLine.text(), "");
    EXPECT_EQ(page.progressBar.Value(), 3.0);
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}
