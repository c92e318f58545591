#pragma once

#include "AppContext.h"
#include "FileChooser.h"
#include "Launcher.h"
#include "Printers.h"
#include "Prompter.h"
#include "Random.h"

#include <random>

class QFileDialog;
class QWidget;

namespace tabulon {

class QtPrompter final : public Prompter {
public:
    MessageAnswer show(const Message& message) override;
};

class QtFileChooser final : public FileChooser {
public:
    QString chooseSaveFile(const QString& title, const QString& filter,
                           const QString& initialName) override;
    QString documentsFolder() override;
    // A Save dialog that asks before it replaces an existing file.
    static void prepareSaveDialog(QFileDialog& dialog);
};

class QtLauncher final : public Launcher {
public:
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    QString findProgram(const QString& name) override;
};

class QtPrinters final : public Printers {
public:
    std::vector<PrinterInfo> installed() override;
    QString printText(const TextPrintJob& job) override;
};

class StdRandom final : public Random {
public:
    void seedFromTimeOfDay() override;
    double next() override;

private:
    std::mt19937 engine_{std::random_device{}()};
};

// The seams a running program hands its windows: message boxes, the Save dialog, the launcher,
// the printers and the draw, with the application context that carries them.
struct DesktopSeams {
    DesktopSeams() = default;
    DesktopSeams(const DesktopSeams&) = delete; // the context points at these very seams
    DesktopSeams& operator=(const DesktopSeams&) = delete;

    QtPrompter prompter;
    QtFileChooser files;
    QtLauncher launcher;
    QtPrinters printers;
    StdRandom random;
    AppContext context{prompter, files, launcher, printers, random};
};

} // namespace tabulon
