/*
 * Starts the program: it picks the settings file, sets the application icon, hands the windows to
 * a WindowFlow and runs the event loop until the flow asks to quit.
 */
#include "Startup.h"
#include "WindowFlow.h"
#include "app/WindowConventions.h"
#include "platform/AppContext.h"

#include "connection/SettingsStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace tabulon {

QIcon applicationIcon(const AppContext& ctx)
{
    const QString file = installedFile(ctx, QStringLiteral("tabulon.png"));
    if (!file.isEmpty())
        return QIcon(file);
    return {};
}

int runTabulon(AppContext& ctx, const QStringList& arguments)
{
    QString settingsPath = SettingsStore::defaultPath();
    const int at = arguments.indexOf(QStringLiteral("--settings"));
    // Only the separate form "--settings FILE" is seen here; given as the last argument, it is
    // ignored and the default path stays.
    if (at >= 0 && at + 1 < arguments.size())
        settingsPath = arguments.at(at + 1);

    // Windows are hidden and shown as the flow moves between them, so closing the last one must
    // not quit the program.
    QApplication::setQuitOnLastWindowClosed(false);
    ctx.appIcon = applicationIcon(ctx);
    QApplication::setWindowIcon(ctx.appIcon);

    SettingsStore store(settingsPath);
    WindowFlow flow(ctx, store);
    // Queued, so the quit runs from the event loop after the emitting handler has returned.
    QObject::connect(&flow, &WindowFlow::quitRequested, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
    flow.start();
    return QApplication::exec();
}

} // namespace tabulon
