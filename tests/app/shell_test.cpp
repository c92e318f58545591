/*
 * Tests for the shared shell pieces, each built on a TestContext whose fake prompter records
 * message boxes instead of showing them. Handler runs numbered steps: it turns an exception into
 * one "Application Error" warning that names the location and the step's number, then goes on with
 * the next step. Other tests cover the title shortening rule, the one random draw that opens the
 * home page, the pointer controller with its hourglass override, the cursor-file round trip, and
 * the load prologue. The prologue picks up a hand cursor only when a readable file is in the
 * context's folder.
 */
#include "app/Artwork.h"
#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tabulon;
using tabulon::test::TestContext;

// Each step runs its lambda at once. The exception from step 102 is caught and reported, and step
// 104 still runs, so `ran` ends as {100, 104} with exactly one box.
TEST(HandlerSteps, AnErrorIsReportedWithItsLineAndTheNextStatementStillRuns)
{
    TestContext t;
    Handler h(t.ctx, loc::Form3_Back);
    std::vector<int> ran;
    h.step(100, [&] { ran.push_back(100); });
    h.step(102, [&] { throw std::runtime_error("Object required"); });
    h.step(104, [&] { ran.push_back(104); });

    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(t.prompter.shown.size(), 1u);
    const Message& box = t.prompter.shown.front();
    // The box text is built from the exception's message, a CRLF, the location text given to
    // Handler, "at line" and the step number, then the closing request.
    EXPECT_EQ(box.text,
              QStringLiteral("Object required\r\nin Quarrix2020/08/02.Form3.PushButton1_Click "
                             "at line 102\r\rPlease email screenshot of this message to "
                             "support@vantorel.com"));
    EXPECT_EQ(box.title, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
}

// when() counts a throwing condition as true, so the then-branch runs after the failure is
// reported. A condition that returns false is neither reported nor counted.
TEST(HandlerSteps, AFailingConditionTakesItsThenBranch)
{
    TestContext t;
    Handler h(t.ctx, loc::Form1_Load);
    bool thenBranch = false;
    if (h.when(124, []() -> bool { throw std::runtime_error("File not found"); }))
        thenBranch = true;
    EXPECT_TRUE(thenBranch);
    EXPECT_EQ(h.failures(), 1);
    EXPECT_TRUE(t.prompter.shown.front().text.contains(QStringLiteral("at line 124")));
    // A condition that holds or fails cleanly is not reported.
    EXPECT_FALSE(h.when(126, [] { return false; }));
    EXPECT_EQ(t.prompter.shown.size(), 1u);
}

// Locations are compared as exact strings, and their prefixes differ from entry to entry. Each
// ends in a blank, which the report text runs straight on from with "at line".
TEST(HandlerSteps, LocationTextsKeepTheirOddities)
{
    EXPECT_EQ(loc::Form3_Xls, QStringLiteral("in Quarrix.Form3.mnuXLS_Click "));
    EXPECT_EQ(loc::Grid_SaveText,
              QStringLiteral("in Quarrix2020/08/02.Datagrid1.SaveDataGridToFile "));
    EXPECT_EQ(loc::Form3_AddColumn,
              QStringLiteral("in Quarrix2020/08/02.Form3.chkNewColumn_Click "));
}

// Worked case: the 60-character title loses "everywhere" and drops to 49, which is still over
// forty. It then loses "databases" and drops to 39. A shorter title still loses exactly one word.
// A single word left over forty stays whole, because there is no blank to cut at.
TEST(ShortenAppTitle, CutsTheLastWordThenUntilFortyCharacters)
{
    const struct {
        const char* title;
        const char* expected;
    } cases[] = {
        {"Tabulon", "Tabulon"},                    // no blank: stays as it is
        {"Tabulon Table Editor", "Tabulon Table"}, // short: loses exactly its last word
        {"A B", "A"},
        {"Tabulon the table editor for SQL Server databases everywhere", // 60 characters
         "Tabulon the table editor for SQL Server"},                     // 39
        {"Averyveryveryveryveryveryveryverylongword tail",
         "Averyveryveryveryveryveryveryverylongword"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenAppTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.expected))
            << c.title;
}

// The generator is seeded once per call whatever the draw. Only a draw of exactly 0.06 opens a
// page; 0.05, 0.07 and both ends open none.
TEST(HomePage, OpensOnlyOnTheDrawOfSeven)
{
    for (double draw : {0.0, 0.05, 0.06, 0.07, 0.99}) {
        TestContext t;
        t.random.draw = draw;
        ShowHomePageOccasionally(t.ctx);
        EXPECT_EQ(t.random.seeded, 1);
        EXPECT_EQ(t.launcher.opened.size(), (draw == 0.06 ? 1u : 0u)) << draw;
    }
}

// Entering a push button shows the custom image, and entering any other widget goes back to the
// default. While an Hourglass lives, enter events leave the wait state alone and the application
// override cursor is the wait cursor. Its destruction restores the default and removes the
// override.
TEST(Pointer, HandOverButtonsDefaultElsewhereAndTheHourglassWins)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Next >"));
    auto* field = new QLineEdit;
    layout->addWidget(button);
    layout->addWidget(field);
    PointerController pointer(&window);
    pointer.setCustomImage(QCursor(Qt::PointingHandCursor));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(pointer.pointer(), Pointer::Custom);
    EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(pointer.pointer(), Pointer::Default);

    {
        Hourglass busy(pointer);
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(pointer.pointer(), Pointer::Hourglass);
        QApplication::sendEvent(field, &enter);
        EXPECT_EQ(pointer.pointer(), Pointer::Hourglass);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(pointer.pointer(), Pointer::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// drawHandPointer reports the hot spot it drew. The file written by encodeCursorFile must give
// back that hot spot and a 32x32 picture. A missing file yields an empty optional rather than an
// error.
TEST(Pointer, TheDrawnCursorFileReadsBackWithItsHotSpot)
{
    QTemporaryDir dir;
    QPoint hot;
    const QImage hand = drawHandPointer(&hot);
    QFile file(dir.filePath(QStringLiteral("HAND-M.CUR")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeCursorFile(hand, hot));
    file.close();

    const auto cursor = loadCursorFile(file.fileName());
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->hotSpot(), hot);
    const QImage read = cursor->pixmap().toImage();
    EXPECT_EQ(read.size(), QSize(32, 32));
    // Same picture: the fingertip is drawn, the corner is transparent.
    EXPECT_GT(qAlpha(read.pixel(12, 4)), 128);
    EXPECT_EQ(qAlpha(read.pixel(0, 31)), 0);

    EXPECT_FALSE(loadCursorFile(dir.filePath(QStringLiteral("missing.cur"))).has_value());
}

// The first run has no cursor file, so the colours are still applied but no custom image is set.
// The second run finds a valid file. The third run finds a damaged one, which is reported as an
// error for the line-106 step while the rest of the prologue still runs.
TEST(LoadPrologue, SetsColoursIconAndTheHandWhenTheCursorFileExists)
{
    QTemporaryDir dir;
    TestContext t(dir.path());
    QWidget window;
    auto* label = new QLabel(QStringLiteral("x"), &window);
    PointerController pointer(&window);
    Handler h(t.ctx, loc::Form2_Load);
    runLoadPrologue(h, t.ctx, &window, pointer);
    EXPECT_FALSE(pointer.hasCustomImage());
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));

    QPoint hot;
    QFile file(dir.filePath(QStringLiteral("HAND-M.CUR")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeCursorFile(drawHandPointer(&hot), hot));
    file.close();
    runLoadPrologue(h, t.ctx, &window, pointer);
    EXPECT_TRUE(pointer.hasCustomImage());
    EXPECT_TRUE(t.prompter.shown.empty());

    // A damaged cursor file is reported at line 106 and the load goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a cursor");
    file.close();
    PointerController other(&window);
    runLoadPrologue(h, t.ctx, &window, other);
    ASSERT_EQ(t.prompter.errors().size(), 1u);
    EXPECT_TRUE(t.prompter.errors().front().text.contains(QStringLiteral("at line 106")));
}
