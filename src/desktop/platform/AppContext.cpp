/*
 * Routes AppContext's message boxes through its prompter. say and ask show appTitle as the title.
 * An application error uses a fixed title and the warning icon, and the member override forwards
 * to the free function.
 */
#include "AppContext.h"

namespace tabulon {

void AppContext::say(const QString& text) const
{
    prompter.show({text, appTitle, MessageIcon::None, MessageButtons::Ok});
}

MessageAnswer AppContext::ask(const QString& text, MessageButtons buttons, MessageIcon icon) const
{
    return prompter.show({text, appTitle, icon, buttons});
}

void ReportApplicationError(const AppContext& ctx, const QString& description,
                            const QString& location, int line)
{
    ctx.prompter.show({applicationErrorText(description, location, line),
                       QStringLiteral("Application Error"), MessageIcon::Warning,
                       MessageButtons::Ok});
}

void AppContext::reportApplicationError(const QString& description, const QString& location,
                                        int line) const
{
    // Forwarding keeps one box for callers holding an ErrorReporter and for those calling the free
    // function directly.
    ReportApplicationError(*this, description, location, line);
}

} // namespace tabulon
