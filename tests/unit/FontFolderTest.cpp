// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "install/FontFolder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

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

namespace {

// Program paths of every kind a process can be handed: random bytes (invalid UTF-8 among
// them, and an overlong "/" that must not decode as one), runs of "/" and "..", very long names. None may crash the lookup or lead out of
// /Users/: the result is always "/Users/" + a name without "/" that is not ".." + the tail.
QByteArray randomProgramPath(std::mt19937& random)
{
    static const QByteArray pieces[] = {"/", "/", "..", ".", "/Users/", "Users", "user",
                                        "\xc3\xa9", "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", " ", "\\"};
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> count(0, 24);
    std::uniform_int_distribution<int> byte(1, 255); // argv strings hold no NUL
    std::uniform_int_distribution<int> piece(0, std::size(pieces) - 1);
    QByteArray path;
    switch (kind(random)) {
    case 0: // raw bytes
        for (int i = count(random) * 4; i > 0; --i)
            path += char(byte(random));
        break;
    case 1: // a mix of path pieces
        for (int i = count(random); i > 0; --i)
            path += pieces[piece(random)];
        break;
    case 2: // under /Users/ with a random name
        path = "/Users/";
        for (int i = count(random); i > 0; --i)
            path += (random() % 3 == 0) ? pieces[piece(random)] : QByteArray(1, char(byte(random)));
        path += "/QuolFontInstall";
        break;
    case 3: // a very long name
        path = "/Users/" + QByteArray(5000 + int(random() % 5000), char(byte(random))) + "/x";
        break;
    }
    return path;
}

TEST(FontFolderProperty, anyProgramPath_staysAUserFolderUnderUsers)
{
    std::mt19937 random(20261215); // fixed, so that a failure can be replayed
    const QString prefix = QStringLiteral("/Users/");
    const QString suffix = QStringLiteral("/Library/Fonts/");
    for (int i = 0; i < 20000; ++i) {
        const QByteArray path = randomProgramPath(random);
        const QString folder = install::FontFolderFor(path);
        ASSERT_TRUE(folder.startsWith(prefix) && folder.endsWith(suffix))
            << "path #" << i << ": " << path.toHex().toStdString();
        const QString name = folder.mid(prefix.size(), folder.size() - prefix.size() - suffix.size());
        ASSERT_FALSE(name.contains(u'/')) << "path #" << i << ": " << path.toHex().toStdString();
        ASSERT_NE(name, QStringLiteral("..")) << "path #" << i << ": " << path.toHex().toStdString();
    }
}

} // namespace
