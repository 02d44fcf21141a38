// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
#include "ChildEnvironment.h"
#include "Faults.h"
#include "platform/Exceptions.h"
#include "platform/ResourceStream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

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

// A save that fails throws by its step: EFCreateError where the file could not be made,
// EWriteError where its bytes could not be written, synced or closed; the last error code is the
// failure's. One that succeeds leaves the code as it was, but for a folder sync that failed.
// In a program of its own, with call_faults preloaded.
TEST(ResourceStream, saveToFile_throwsByTheStepThatFailed)
{
    if (const QString why = faults::CallFaultsUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const struct
    {
        const char* fault;
        const char* file; // in a fresh folder
        const char* printed; // %1 for the path
    } rows[] = {
        {"", "quol.ttf", "saved 13"},
        {"", "missing/quol.ttf", "EFCreateError Cannot create file \"%1\" 2"},
        {"fsync", "quol.ttf", "EWriteError Error writing file \"%1\" 5"},
        {"close", "quol.ttf", "EWriteError Error closing file \"%1\" 5"},
        {"folder-fsync", "quol.ttf", "saved 5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fault) + " " + row.file);
        QTemporaryDir folder;
        const QString path = folder.filePath(QLatin1String(row.file));
        QProcess child;
        child.setProcessEnvironment(childEnvironment(
            {QStringLiteral("LD_PRELOAD=" CALL_FAULTS_PATH), QStringLiteral("CALL_FAULT=") + QLatin1String(row.fault)}));
        child.start(QStringLiteral(INSTALL_CHILD_PATH), {QStringLiteral("--save-to"), path});
        ASSERT_TRUE(child.waitForFinished(faults::kChildBoundSeconds * 1000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QString::fromUtf8(row.printed).replace(QStringLiteral("%1"), path));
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
