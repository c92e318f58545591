/*
 * Checks start-up without a person at the screen. A 20 ms timer owned by the application looks for
 * the first visible top-level window, answers OK-only message boxes on the way, prints a report on
 * the window it finds, and exits with a code that tells which window it was, or that none came.
 * Its state lives in two shared integers held by the timer's lambda: the ticks waited, and the
 * exit code, which is -1 while the timer is still looking.
 */
#include "StartupReport.h"

#include "app/WindowConventions.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace tabulon {
namespace {

QWidget* firstShownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            return w;
    return nullptr;
}

QString nameOf(const QWidget* window)
{
    // The object name when one is set, else the class name.
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

QString iconSizes(const QIcon& icon)
{
    QStringList sizes;
    for (const QSize& s : icon.availableSizes())
        sizes << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    // "none" when the icon reports no sizes.
    return sizes.isEmpty() ? QStringLiteral("none") : sizes.join(QLatin1Char(' '));
}

void report(QWidget* window)
{
    const auto* pointer = window->findChild<PointerController*>();
    const QString lines =
        QStringLiteral("window: %1\ntitle: %2\nprogram folder: %3\nicon: %4\ncursor: %5\n")
            .arg(nameOf(window), window->windowTitle(), QCoreApplication::applicationDirPath(),
                 iconSizes(window->windowIcon()),
                 pointer && pointer->hasCustomImage() ? QStringLiteral("hand")
                                                      : QStringLiteral("default"));
    std::fputs(lines.toLocal8Bit().constData(), stdout);
    if (const auto* box = qobject_cast<const QMessageBox*>(window))
        std::fprintf(stdout, "message: %s\n", box->text().toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

void reportStartupOnceShown()
{
    // The timer runs in whatever event loop is turning, a message box's included; once the
    // report is out it keeps ending loops until the program's own one has ended too.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    auto waited = std::make_shared<int>(0);
    auto code = std::make_shared<int>(-1);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, waited, code] {
        if (*code < 0) {
            QWidget* window = firstShownWindow();
            // A notice at start-up (one button: OK) is noted and answered; the login window
            // comes after it.
            auto* box = qobject_cast<QMessageBox*>(window);
            // Only a box whose buttons are exactly OK is answered; a box with other buttons is
            // reported as the window.
            if (box && box->standardButtons() == QMessageBox::Ok) {
                std::fprintf(stdout, "notice: %s\n",
                             box->text().simplified().toLocal8Bit().constData());
                std::fflush(stdout);
                box->button(QMessageBox::Ok)->click();
                return;
            }
            if (window) {
                report(window);
                *code = window->objectName() == QLatin1String("Form1") ? 0 : 4;
            } else if (++*waited * poll->interval() >= 10000) {
                // 10 000 ms at 20 ms a tick is 500 ticks without a visible window.
                std::fputs("window: none\n", stdout);
                std::fflush(stdout);
                *code = 3;
            }
        }
        // Runs again on each later tick, so each event loop still turning, such as a message
        // box's, is ended in turn until the program's own loop has ended.
        if (*code >= 0) {
            for (QWidget* w : QApplication::topLevelWidgets())
                w->hide();
            QCoreApplication::exit(*code);
        }
    });
    poll->start();
}

} // namespace tabulon
