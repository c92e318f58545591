/*
 * Test doubles for the prompter, file chooser, launcher, printers and random source. Each records
 * its calls into public members and answers from scripted queues or fixed fields. A test sets the
 * answers first and inspects the recordings after acting. TestContext builds one of each and hands
 * them all to an AppContext.
 */
#include "Fakes.h"

#include <QDir>
#include <QFileInfo>

namespace tabulon::test {

MessageAnswer FakePrompter::show(const Message& message)
{
    // The box is recorded before onShow runs, so a hook already finds it in shown.
    shown.push_back(message);
    if (onShow)
        onShow(message);
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Once the script is used up, a Yes/No or Yes/No/Cancel box gets Yes and any other box gets
    // Ok.
    return message.buttons == MessageButtons::YesNo ||
                   message.buttons == MessageButtons::YesNoCancel
               ? MessageAnswer::Yes
               : MessageAnswer::Ok;
}

QStringList FakePrompter::texts() const
{
    QStringList list;
    for (const Message& m : shown)
        list << m.text;
    return list;
}

std::vector<Message> FakePrompter::errors() const
{
    std::vector<Message> list;
    for (const Message& m : shown)
        if (m.title == QLatin1String("Application Error"))
            list.push_back(m);
    return list;
}

QString FakeFileChooser::chooseSaveFile(const QString& title, const QString& filter,
                                        const QString& initialName)
{
    calls.push_back({title, filter, initialName});
    // An empty queue answers as a cancelled dialog does.
    if (answers.empty())
        return {};
    const QString answer = answers.front();
    answers.pop_front();
    if (!answer.isEmpty() && QFileInfo::exists(answer)) {
        replaceQuestions << answer;
        bool replace = true;
        if (!replaceAnswers.empty()) {
            replace = replaceAnswers.front();
            replaceAnswers.pop_front();
        }
        // Declining the replacement reopens the dialog with the refused name offered, which
        // records another call and takes the next answer. For example, answers {existing a, new b}
        // with replaceAnswers {false} give two calls and return b.
        if (!replace)
            return chooseSaveFile(title, filter, answer);
    }
    return answer;
}

bool FakeLauncher::openUrl(const QUrl& url)
{
    opened.push_back(url);
    return succeed;
}

bool FakeLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    started.push_back(QStringList{program} + arguments);
    return succeed;
}

QString FakeLauncher::findProgram(const QString& name)
{
    // Only names listed in programsOnPath are found.
    return programsOnPath.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
}

QString FakePrinters::printText(const TextPrintJob& job)
{
    jobs.push_back(job);
    return failure;
}

TestContext::TestContext(const QString& programDir)
{
    // An empty argument gives a fixed folder name under the temporary directory; nothing here
    // creates that folder.
    ctx.programDir = programDir.isEmpty()
                         ? QDir::tempPath() + QStringLiteral("/tabulon-no-program-dir")
                         : programDir;
}

} // namespace tabulon::test
