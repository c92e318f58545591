/*
 * Gives a captured set of login fields its connection behaviour. connectionString builds the text,
 * open hands its UTF-8 form to the ODBC layer, and failure tries an opening and turns any
 * exception into password-free text.
 */
#include "ConnectionSpec.h"
#include "odbc/Odbc.h"

namespace tabulon {

QString ConnectionSpec::connectionString() const
{
    return BuildConnectionString(fields_);
}

odbc::Connection ConnectionSpec::open() const
{
    return odbc::Connection::open(connectionStringUtf8(fields_));
}

std::optional<QString> ConnectionSpec::failure() const
{
    try {
        // The returned connection is a temporary, discarded as soon as the opening succeeded.
        open();
        return std::nullopt;
    } catch (const std::exception& e) {
        return failureDetails(e);
    } catch (...) {
        return QStringLiteral("The connection failed for a reason the driver did not give.");
    }
}

QString ConnectionSpec::failureDetails(const std::exception& error) const
{
    return connectionFailureDetails(error, fields_.password);
}

bool OpenTestConnection(const LoginFields& fields)
{
    return ConnectionSpec(fields).opens();
}

std::optional<QString> connectionFailure(const LoginFields& fields)
{
    return ConnectionSpec(fields).failure();
}

} // namespace tabulon
