/*
 * Turns exceptions escaping a handler's statements into reports. describeException reduces
 * anything thrown to text, and Handler::step runs one statement, counts any failure and passes the
 * description, location and line to the reporter. when and value both build on step.
 */
#include "ErrorReport.h"

namespace tabulon {

QString applicationErrorText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(kSupportEmail);
}

QString describeException(std::exception_ptr error)
{
    try {
        // Rethrowing is the only way to learn the type behind an exception_ptr. AppError is caught
        // before std::exception because it derives from it.
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool Handler::step(int line, const std::function<void()>& statement)
{
    try {
        statement();
        return true;
    } catch (...) {
        ++failures_;
        reporter_.reportApplicationError(describeException(std::current_exception()), location_,
                                         line);
        return false;
    }
}

bool Handler::when(int line, const std::function<bool()>& condition)
{
    bool result = true;
    // result stays true unless condition returns, so a throwing condition counts as true.
    step(line, [&] { result = condition(); });
    return result;
}

} // namespace tabulon
