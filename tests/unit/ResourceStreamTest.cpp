// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"
#include "platform/ResourceStream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QResource>

using platform::TResourceStream;

namespace {

QByteArray committedPayload()
{
    QFile file(QStringLiteral(QUOL_PAYLOAD_PATH));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ResourceStream, fontPayload_isTheCommittedFontAsAViewIntoTheImage)
{
    const TResourceStream stream = TResourceStream::CreateFromID(999);
    const QByteArray expected = committedPayload();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(stream.Size(), expected.size());
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_TRUE(stream.Data() == QByteArrayView(expected));
    EXPECT_TRUE(stream.Data().startsWith(QByteArrayView("\x00\x01\x00\x00", 4)));
    // Nothing copied: the stream's bytes are the ones inside the program.
    EXPECT_EQ(stream.Data().data(), reinterpret_cast<const char*>(QResource(":/RCDATA/#999").data()));
}

TEST(ResourceStream, read_copiesFromThePositionAndStopsAtTheEnd)
{
    TResourceStream stream(QStringLiteral("QUOLTEST"));
    const QByteArray whole = stream.Data().toByteArray();
    char head[5] = {};
    EXPECT_EQ(stream.Read(head, 4), 4);
    EXPECT_EQ(QByteArray(head, 4), whole.left(4));
    QByteArray rest(int(whole.size()), '\0');
    EXPECT_EQ(stream.Read(rest.data(), rest.size()), whole.size() - 4);
    EXPECT_EQ(stream.Read(rest.data(), rest.size()), 0);
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(ResourceStream, names_matchWithoutCaseOfAToZOnly)
{
    for (const char* spelling : {"QUOLTEST", "quoltest", "QuolTest", "qUOLtEST"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(TResourceStream(QString::fromLatin1(spelling)).Data(),
                  QByteArrayView("A small named resource for the lookup tests.\n"));
    }
}

TEST(ResourceStream, missingResources_raiseResNotFoundWithTheIdentifierAsGiven)
{
    struct
    {
        std::function<void()> open;
        const char* message;
    } rows[] = {
        {[] { TResourceStream::CreateFromID(998); }, "Resource 998 not found"},
        {[] { TResourceStream::CreateFromID(-1); }, "Resource -1 not found"},
        {[] { TResourceStream{QStringLiteral("NoSuchThing")}; }, "Resource NoSuchThing not found"},
        // Only A to Z fold: an accented letter is another name.
        {[] { TResourceStream{QStringLiteral("QUOLTEST\u00c4")}; }, "Resource QUOLTEST\u00c4 not found"},
        // Numbers and names are apart: the name "#999" is not resource number 999.
        {[] { TResourceStream{QStringLiteral("#999")}; }, "Resource #999 not found"},
        // A name is one element, never a path to something else in the image.
        {[] { TResourceStream{QStringLiteral("../pictures/header.png")}; },
         "Resource ../pictures/header.png not found"},
        {[] { TResourceStream{QString()}; }, "Resource  not found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            row.open();
            ADD_FAILURE() << "opened";
        } catch (const platform::EResNotFound& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(row.message));
            EXPECT_EQ(e.ClassName(), "EResNotFound");
        }
    }
}

TEST(ResourceStream, write_isRefusedAndChangesNothing)
{
    TResourceStream stream(QStringLiteral("QuolTest"));
    const QByteArray before = stream.Data().toByteArray();
    EXPECT_THROW(stream.Write("x", 1), platform::EStreamError);
    EXPECT_EQ(stream.Data(), before);
    EXPECT_EQ(stream.Position(), 0);
}

} // namespace
