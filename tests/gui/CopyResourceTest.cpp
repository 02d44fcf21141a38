// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The setup window's own operation that writes one data resource to one file: its result, its
// report on the status line, and a resource the program does not hold, which it leaves to the
// default handling of failures.

#include "WizardDriver.h"

#include "install/MacZipOps.h"
#include "platform/ResourceStream.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <optional>

namespace {

using CopyResourceToFile = WizardFixture;

// The status line and the notice line and the bar beside it, which the operation leaves alone.
struct Beside
{
    QString notice;
    double progress;
    bool operator==(const Beside&) const = default;
};

Beside beside()
{
    return {MainForm->ui->Label21->text(), MainForm->ui->ProgressBar1->Value()};
}

// What a regular file holds, or "(no file)".
QByteArray contents(const QString& path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

TEST_F(CopyResourceToFile, writesTheResourceOrReportsWhyNotAndSaysWhichByItsResult)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    ASSERT_TRUE(QDir().mkdir(folder + "in the way"));
    const QByteArray payload = platform::TResourceStream::CreateFromID(999).Data().toByteArray();

    struct Row
    {
        const char* name;
        QString filename;
        bool result;
        QString status;
        QByteArray left; // what the file holds afterwards
    };
    const QString written = folder + "quol.ttf";
    const QString nowhere = folder + "no such folder/quol.ttf";
    const QString folderInTheWay = folder + "in the way";
    const Row rows[] = {
        {"a folder that takes it", written, true, "Copied to " + written, payload},
        {"a folder that is not there", nowhere, false, "Copy " + nowhere + ": FILE NOT FOUND", "(no file)"},
        {"a folder under the file's name", folderInTheWay, false,
         "Copy " + folderInTheWay + ": " + CHECK_ERROR(EISDIR), "(no file)"},
    };
    const Beside before = beside();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MainForm->copy_resource_to_file(999, row.filename), row.result);
        EXPECT_EQ(guitest::str(ui().Label18->text()), guitest::str(row.status));
        const QByteArray left = contents(row.filename);
        EXPECT_TRUE(left == row.left) << "the file holds " << left.size() << " bytes, not " << row.left.size();
        EXPECT_EQ(beside(), before) << "the notice line or the progress bar changed";
    }
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
}

// A resource that the program does not hold is no failure to write: it is not caught, sets no
// status text, and reaches the user by the default handling of a failure that escapes an event
// handler, the error dialog, after which the program goes on.
TEST_F(CopyResourceToFile, aResourceNotHeldReachesTheErrorDialogAndSetsNoStatusText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString filename = dir.path() + "/quol.ttf";
    const QString status = ui().Label18->text();
    std::optional<bool> returned;
    bool ended = false; // the operation returned, or failed and its dialog has been answered
    QString dialog, dialogText;
    {
        ModalAnswer answer(ModalAnswer::PressOk);
        QTimer::singleShot(0, MainForm, [&] {
            const auto end = qScopeGuard([&ended] { ended = true; });
            returned = MainForm->copy_resource_to_file(12345, filename);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended && !QApplication::activeModalWidget(); },
                                    int(guitest::kHangBound.count())));
        dialog = answer.dialog();
        dialogText = answer.text();
    }
    EXPECT_EQ(returned, std::nullopt) << "the operation returned a result, so the failure was caught";
    EXPECT_EQ(guitest::str(dialog), "ErrorDialog");
    EXPECT_EQ(guitest::str(dialogText), "Resource 12345 not found.");
    EXPECT_EQ(guitest::str(ui().Label18->text()), guitest::str(status));
    EXPECT_FALSE(QFileInfo::exists(filename));
    EXPECT_TRUE(MainForm->isVisible());
}

} // namespace
