// The export file's writing thread: pieces reach the file whole and in order, a write that
// fails there is reported as a failure on the caller's side (by failed() once the pieces are
// through, by commit() at the latest), and a failed or dropped file leaves nothing behind.
#include "export/ExportFile.h"
#include "ExportTestSupport.h"

#include "app/ErrorReport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace tabulon::test {
namespace {

constexpr std::size_t kPiece = std::size_t(4) << 20;

// Piece `n`: its own letter throughout and its number at the start, so a piece written twice,
// left out or out of order shows in the file.
std::string pieceNumber(int n, std::size_t size = kPiece)
{
    std::string piece(size, char('a' + n % 26));
    const std::string mark = "[" + std::to_string(n) + "]";
    piece.replace(0, mark.size(), mark);
    return piece;
}

QString couldNotWrite(const QString& file, int error)
{
    return QStringLiteral("The file \"%1\" could not be written: %2")
        .arg(file, QString::fromLocal8Bit(std::strerror(error)));
}

class ExportFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ExportFileTest, PiecesReachTheFileWholeAndInOrder)
{
    const QString target = path(QStringLiteral("pieces.txt"));
    writeAll(target, "the old contents");
    std::string expected;
    {
        ExportFile file(target);
        for (int n = 0; n < 12; ++n) {
            // Sizes vary: pieces above and below the usual size, and a small one.
            std::string piece = pieceNumber(n, n == 5 ? 10 : kPiece + std::size_t(n) * 4099);
            expected += piece;
            const std::size_t room = piece.capacity();
            file.writePiece(piece);
            EXPECT_TRUE(piece.empty());
            EXPECT_GE(piece.capacity(), std::min(room, kPiece)) << "room for the next piece";
        }
        file.write("copied tail");
        expected += "copied tail";
        EXPECT_FALSE(file.failed());
        // Nothing replaces the old file before the commit.
        EXPECT_EQ(readAll(target), QByteArray("the old contents"));
        file.commit();
    }
    EXPECT_EQ(readAll(target), QByteArray::fromStdString(expected));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("pieces.txt")});
}

TEST_F(ExportFileTest, TheDeviceFollowsThePiecesHandedOverBeforeIt)
{
    const QString target = path(QStringLiteral("device.txt"));
    ExportFile file(target);
    std::string first = pieceNumber(1);
    std::string expected = first;
    file.writePiece(first);
    QIODevice* device = file.device();
    ASSERT_NE(device, nullptr);
    device->write("written through the device");
    expected += "written through the device";
    file.commit();
    EXPECT_EQ(readAll(target), QByteArray::fromStdString(expected));
}

// Where the writing thread meets the failure: a file that grows past what the disk takes
// (in the second piece) and a device that is full (in the first).
struct WriteErrorCase {
    const char* what;
    bool fullDevice; // else: a file limited to one and a half pieces
};

class WriteErrorTest : public ExportFileTest,
                       public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(WriteErrorTest, SurfacesAtTheDeviceAndAtTheCommitAndLeavesNothingBehind)
{
    const WriteErrorCase& c = GetParam();
    if (c.fullDevice && !QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "this system has no /dev/full";
    const QString target = c.fullDevice ? QStringLiteral("/dev/full") : path(QStringLiteral("old"));
    if (!c.fullDevice)
        writeAll(target, "the old contents");
    const int error = c.fullDevice ? ENOSPC : EFBIG;

    for (const bool throughDevice : {false, true}) {
        SCOPED_TRACE(throughDevice ? "seen by device()" : "seen by commit()");
        QString message;
        {
            const FileSizeLimit limit(kPiece + kPiece / 2);
            ExportFile file(target);
            for (int n = 0; n < 4; ++n) {
                std::string piece = pieceNumber(n);
                file.writePiece(piece); // never throws: the failure is remembered
            }
            if (throughDevice) {
                // device() waits for the pieces: the failure is known by then.
                EXPECT_EQ(file.device(), nullptr);
                EXPECT_TRUE(file.failed());
                std::string late = pieceNumber(9);
                file.writePiece(late); // dropped
            }
            try {
                file.commit();
                ADD_FAILURE() << "the commit did not report the failed write";
            } catch (const AppError& e) {
                message = e.description();
            }
        }
        EXPECT_EQ(message, couldNotWrite(target, error));
        if (!c.fullDevice) {
            EXPECT_EQ(readAll(target), QByteArray("the old contents"));
            EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("old")})
                << "no temporary file is left";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, WriteErrorTest,
                         ::testing::Values(WriteErrorCase{"file too large", false},
                                           WriteErrorCase{"device full", true}),
                         [](const auto& info) { return info.param.fullDevice ? "full" : "large"; });

TEST_F(ExportFileTest, DiscardingOrDroppingAFileWithPiecesLeftLeavesTheOldOne)
{
    const QString target = path(QStringLiteral("kept.txt"));
    writeAll(target, "the old contents");
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "discard()" : "destroyed");
        ExportFile file(target);
        for (int n = 0; n < 6; ++n) {
            std::string piece = pieceNumber(n);
            file.writePiece(piece);
        }
        if (explicitly)
            file.discard();
    }
    EXPECT_EQ(readAll(target), QByteArray("the old contents"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("kept.txt")});
}

TEST_F(ExportFileTest, AFileThatCannotBeOpenedTakesPiecesAndReportsAtTheCommit)
{
    const QString target = path(QStringLiteral("no/such/folder/out.txt"));
    ExportFile file(target);
    std::string piece = pieceNumber(0);
    file.writePiece(piece);
    EXPECT_TRUE(piece.empty());
    EXPECT_TRUE(file.failed());
    EXPECT_THROW(file.commit(), AppError);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{});
}

} // namespace
} // namespace tabulon::test
