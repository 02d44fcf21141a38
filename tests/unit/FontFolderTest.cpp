// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/FontFolder.h"

#include <gtest/gtest.h>

namespace {

struct FolderCase
{
    const char* name;
    QByteArray programPath;
    QString fontFolder;
};

const FolderCase kFolderCases[] = {
    // Inside a user's home, however deep: that user's folder.
    {"bundleInDownloads", "/Users/user1/Downloads/Setup.app/Contents/MacOS/QuolFontInstall",
     "/Users/user1/Library/Fonts/"},
    {"directlyInHome", "/Users/user1/QuolFontInstall", "/Users/user1/Library/Fonts/"},
    {"sharedFolder", "/Users/Shared/QuolFontInstall", "/Users/Shared/Library/Fonts/"},
    // Anywhere else there is no user name.
    {"applications", "/Applications/Setup.app/Contents/MacOS/QuolFontInstall", "/Users//Library/Fonts/"},
    {"otherVolume", "/Volumes/Disk/Setup.app/Contents/MacOS/QuolFontInstall", "/Users//Library/Fonts/"},
    {"lowerCaseUsers", "/users/user1/Downloads/QuolFontInstall", "/Users//Library/Fonts/"},
    {"usersItself", "/Users/QuolFontInstall", "/Users//Library/Fonts/"},
    {"doubledSlash", "/Users//user1/QuolFontInstall", "/Users//Library/Fonts/"},
    {"usersNotAtStart", "/private/Users/user1/QuolFontInstall", "/Users//Library/Fonts/"},
    {"noSlash", "QuolFontInstall", "/Users//Library/Fonts/"},
    {"empty", "", "/Users//Library/Fonts/"},
    // Relative paths are taken as they are.
    {"currentFolder", "./QuolFontInstall", "/Users/./Library/Fonts/"},
    {"relativeUsers", "Users/user1/QuolFontInstall", "/Users/Users/Library/Fonts/"},
    // ".." would lead out of /Users to the system's own font folder: no user name instead.
    {"dotDotUser", "/Users/../QuolFontInstall", "/Users//Library/Fonts/"},
    {"dotDotDeeper", "/Users/../Library/QuolFontInstall", "/Users//Library/Fonts/"},
    {"dotDotRelative", "../QuolFontInstall", "/Users//Library/Fonts/"},
    {"threeDots", "/Users/.../QuolFontInstall", "/Users/.../Library/Fonts/"},
    // Names outside ASCII arrive as UTF-8 and stay whole.
    {"accentedName", "/Users/J\xc3\xa9r\xc3\xb4me/Downloads/QuolFontInstall",
     QStringLiteral("/Users/J\u00e9r\u00f4me/Library/Fonts/")},
    {"cjkName", "/Users/\xe5\xb1\xb1\xe7\x94\xb0/QuolFontInstall", QStringLiteral("/Users/\u5c71\u7530/Library/Fonts/")},
    {"astralName", "/Users/\xf0\x9f\x98\x80/QuolFontInstall", QStringLiteral("/Users/\U0001F600/Library/Fonts/")},
};

class FontFolderTest : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(FontFolderTest, userNameComesFromTheProgramPath)
{
    EXPECT_EQ(install::FontFolderFor(GetParam().programPath), GetParam().fontFolder);
}

INSTANTIATE_TEST_SUITE_P(ProgramPaths, FontFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
