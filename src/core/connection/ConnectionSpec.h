#pragma once

#include "ConnectionString.h"

#include <QString>
#include <exception>
#include <optional>

namespace odbc {
class Connection;
}

namespace tabulon {

// How to reach the server: the login window's settings as they stood when a window asked for
// them. A plain value, copied into every window that needs the server; none of them reads the
// login window itself. It builds the connection string and hands out open connections.
class ConnectionSpec {
public:
    ConnectionSpec() = default;
    explicit ConnectionSpec(LoginFields fields) : fields_(std::move(fields)) {}

    const LoginFields& fields() const { return fields_; }
    // "Local Connection" ticked: the server is named without the port. The windows report the
    // opening of their connection at a line of their own for each case.
    bool isLocal() const { return fields_.local; }
    // Whether a server name was given at all.
    bool hasServer() const { return !fields_.server.isEmpty(); }

    // The text handed to the driver manager (see BuildConnectionString).
    QString connectionString() const;

    // A new connection, open. Throws what the ODBC layer throws when it cannot be opened.
    odbc::Connection open() const;

    // Opens and closes a connection. Nothing when it opened; otherwise the account of the
    // failure that failureDetails gives. Nothing is shown either way.
    std::optional<QString> failure() const;
    bool opens() const { return !failure().has_value(); }

    // The driver's words behind a failed opening, without the password
    // (connectionFailureDetails).
    QString failureDetails(const std::exception& error) const;

private:
    LoginFields fields_;
};

// Shorthands for a connection test with the settings as given.
bool OpenTestConnection(const LoginFields& fields);
std::optional<QString> connectionFailure(const LoginFields& fields);

} // namespace tabulon
