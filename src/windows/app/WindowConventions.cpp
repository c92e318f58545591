/*
 * Holds what the program's windows share: colours, the mouse pointer, files read from the program
 * folder, the title and an occasional home page. Files are found through installedFile, which
 * returns a path only after isTrustedInstalledFile's ownership and permission walk, so FileExists,
 * loadCursorFile and ApplySkin get an empty path for a file that fails it. PointerController
 * watches the events of a window's controls and switches the window's cursor; the hourglass also
 * pushes an application-wide override cursor, popped exactly once. loadHandCursor and
 * runLoadPrologue run their work as numbered Handler steps.
 */
#include "WindowConventions.h"
#include "app/ErrorReport.h"
#include "platform/AppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>

#include <sys/stat.h>
#include <unistd.h>

namespace tabulon {

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    // A folder fails isFile; a path that does not exist gives no valid date.
    return info.exists() && info.isFile() && info.lastModified().isValid();
}

void SetStandardColors(QWidget* window)
{
    // The button face is read once from the application palette and set as each widget's window
    // colour; autoFillBackground makes the widget paint it.
    const QColor face = QApplication::palette().color(QPalette::Button);
    auto paint = [&](QWidget* w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, face);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    };
    paint(window);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child))
            paint(child);
    }
}

bool isTrustedInstalledFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const uid_t me = ::geteuid();
    auto trustedOwner = [me](const struct stat& st) { return st.st_uid == 0 || st.st_uid == me; };
    // The folders as they really are (links along the way resolved); the file itself as named.
    const QFileInfo info(path);
    // Only the folder is made canonical, so a link at the file itself is not followed; an empty
    // result means the folder does not exist.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    QByteArray native = QFile::encodeName(folder + QLatin1Char('/') + info.fileName());
    struct stat st {};
    // lstat does not follow links, so a link at the file fails S_ISREG; the file must also belong
    // to root or the effective user and be unwritable by group and others.
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !trustedOwner(st) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    bool ownFolder = true;
    for (;;) {
        const int slash = native.lastIndexOf('/');
        if (slash < 0)
            return false;
        // Each pass cuts the last component: /opt/app/x/o.cjs checks /opt/app/x, /opt/app, /opt
        // and last "/", which slash 0 keeps as the root itself.
        native.truncate(slash == 0 ? 1 : slash);
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !trustedOwner(st))
            return false;
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // A folder writable by group or others passes only with its sticky bit, and never on the
        // first pass, where it is the file's own folder.
        if (othersWrite && (ownFolder || (st.st_mode & S_ISVTX) == 0))
            return false;
        ownFolder = false;
        if (native == "/")
            return true;
    }
}

QString installedFile(const AppContext& ctx, const QString& name)
{
    const QString path = ctx.programFile(name);
    return isTrustedInstalledFile(path) ? path : QString();
}

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // ICONDIR: reserved(2) type(2) count(2); then entries of 16 bytes. For a cursor (type 2)
    // bytes 4..7 of the first entry are the hot spot.
    if (bytes.size() < 22)
        return std::nullopt;
    auto u16 = [&](int at) { return int(quint8(bytes[at])) | (int(quint8(bytes[at + 1])) << 8); };
    // Reserved must be 0, the type 2 and the count at least one; the 22 bytes are the 6-byte
    // directory plus one 16-byte entry.
    if (u16(0) != 0 || u16(2) != 2 || u16(4) < 1)
        return std::nullopt;
    const int hotX = u16(6 + 4);
    const int hotY = u16(6 + 6);
    QImage image;
    if (!image.loadFromData(bytes, "CUR") && !image.loadFromData(bytes, "ICO"))
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

PointerController::PointerController(QWidget* window) : QObject(window), window_(window)
{
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

PointerController::~PointerController()
{
    // The override cursor is application-wide, so one left pushed would keep the hourglass after
    // this window is gone.
    if (overriding_)
        QApplication::restoreOverrideCursor();
}

void PointerController::watch(QWidget* widget)
{
    widget->installEventFilter(this);
}

void PointerController::set(Pointer pointer)
{
    pointer_ = pointer;
    // overriding_ makes repeated hourglass calls push the override only once, so a single restore
    // takes it off.
    if (pointer == Pointer::Hourglass) {
        if (window_)
            window_->setCursor(Qt::WaitCursor);
        // The hourglass shows over every control of the window, text boxes included.
        if (!overriding_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            overriding_ = true;
        }
        return;
    }
    if (overriding_) {
        QApplication::restoreOverrideCursor();
        overriding_ = false;
    }
    if (!window_)
        return;
    if (pointer == Pointer::Custom && custom_)
        window_->setCursor(*custom_);
    else
        window_->setCursor(Qt::ArrowCursor);
}

Qt::CursorShape PointerController::shape() const
{
    if (pointer_ == Pointer::Hourglass)
        return Qt::WaitCursor;
    return window_ ? window_->cursor().shape() : Qt::ArrowCursor;
}

void PointerController::hoverOver(QWidget* widget)
{
    if (pointer_ == Pointer::Hourglass)
        return;
    if (qobject_cast<QPushButton*>(widget))
        set(Pointer::Custom);
    else
        set(Pointer::Default);
}

bool PointerController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove ||
        event->type() == QEvent::HoverMove) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            hoverOver(widget);
    }
    return QObject::eventFilter(watched, event);
}

void loadHandCursor(Handler& handler, const AppContext& ctx, PointerController& pointer,
                    int existsLine, int loadLine)
{
    const QString cursorPath = installedFile(ctx, QStringLiteral("HAND-M.CUR"));
    // The path is empty when the file is missing or fails the ownership checks, and FileExists is
    // false for it, so the load step is skipped.
    if (handler.when(existsLine, [&] { return FileExists(cursorPath); })) {
        handler.step(loadLine, [&] {
            const auto cursor = loadCursorFile(cursorPath);
            if (!cursor)
                throw AppError(QStringLiteral("Invalid picture"));
            pointer.setCustomImage(*cursor);
        });
    }
}

void runLoadPrologue(Handler& handler, const AppContext& ctx, QWidget* window,
                     PointerController& pointer)
{
    handler.step(100, [&] { SetStandardColors(window); });
    handler.step(102, [&] { window->setWindowIcon(ctx.appIcon); });
    loadHandCursor(handler, ctx, pointer, 104, 106);
}

void ApplySkin(const AppContext& ctx, QWidget* form1)
{
    const QString skin = installedFile(ctx, QStringLiteral("x/o.cjs"));
    if (skin.isEmpty())
        return;
    SetStandardColors(form1);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
}

QString ShortenAppTitle(const QString& productTitle)
{
    QString title = productTitle;
    // The loop cuts at least once: "A B C" becomes "A B", 3 characters, and stops; a 50-character
    // title loses words from the end until it is 40 or shorter or has no blank left.
    if (!title.contains(QLatin1Char(' ')))
        return title;
    do {
        const int blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title = title.left(blank);
    } while (title.size() > 40);
    return title;
}

void ShowHomePageOccasionally(AppContext& ctx)
{
    ctx.random.seedFromTimeOfDay();
    // next() is scaled by 100, truncated and raised by one; the page opens only when that comes to
    // 7, and the generator is seeded from the time of day on each call.
    const int draw = int(ctx.random.next() * 100) + 1;
    if (draw == 7)
        ctx.launcher.openUrl(QUrl(QString::fromLatin1(kHomePage)));
}

} // namespace tabulon
