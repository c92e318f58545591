#include "support/Login7Listener.h"

#include "odbc/Odbc.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tabulon::test {

namespace {

constexpr int kMaxConnections = 64;
constexpr std::uint8_t kPreLogin = 0x12;
constexpr std::uint8_t kLogin7 = 0x10;
constexpr std::uint8_t kTabularResult = 0x04;
constexpr std::uint8_t kEndOfMessage = 0x01;

int loopbackSocket()
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes that tests start.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; portOf reads the chosen port back after bind.
    a.sin_port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        throw std::runtime_error("bind: " + std::string(std::strerror(errno)));
    }
    return s;
}

int portOf(int s)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// Reads exactly n bytes, waiting at most 5 seconds for each piece.
bool readExactly(int s, std::uint8_t* out, std::size_t n)
{
    std::size_t have = 0;
    while (have < n) {
        pollfd p{s, POLLIN, 0};
        // The 5000 ms wait per piece bounds how long a silent client can hold the single serving
        // thread.
        if (::poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t got = ::recv(s, out + have, n - have, 0);
        if (got <= 0)
            return false;
        have += std::size_t(got);
    }
    return true;
}

// One TDS message (all its packets up to end-of-message): its type and its payload.
bool readMessage(int s, std::uint8_t& type, std::vector<std::uint8_t>& payload)
{
    payload.clear();
    for (int packets = 0; packets < 64; ++packets) {
        std::uint8_t header[8];
        if (!readExactly(s, header, sizeof header))
            return false;
        type = header[0];
        // The big-endian length counts the 8 header bytes, so 0x0029 gives 41 - 8 = 33 payload
        // bytes; anything under 8 is malformed.
        const std::size_t length = (std::size_t(header[2]) << 8) | header[3];
        if (length < 8)
            return false;
        const std::size_t start = payload.size();
        payload.resize(start + length - 8);
        if (!readExactly(s, payload.data() + start, length - 8))
            return false;
        // Payloads of successive packets are appended until one carries the end-of-message bit; a
        // message needing more than 64 packets fails.
        if (header[1] & kEndOfMessage)
            return true;
    }
    return false;
}

void sendAll(int s, const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a departed peer an error return instead of SIGPIPE; the rest of the
        // reply is then dropped without a report.
        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

// The server's pre-login answer: a version, encryption not supported, no instance, no MARS.
std::vector<std::uint8_t> preLoginAnswer()
{
    struct Option {
        std::uint8_t token;
        std::vector<std::uint8_t> data;
    };
    const std::vector<Option> options = {
        {0x00, {0x10, 0x00, 0x07, 0xD0, 0x00, 0x00}}, // VERSION 16.0.2000
        {0x01, {0x02}},                               // ENCRYPTION: ENCRYPT_NOT_SUP
        {0x02, {0x00}},                               // INSTOPT
        {0x03, {}},                                   // THREADID
        {0x04, {0x00}},                               // MARS off
    };
    std::vector<std::uint8_t> table, data;
    // Five options at 5 bytes each plus the 0xFF terminator make a 26-byte table. The version's 6
    // bytes sit at offset 26, encryption at 32 and the instance byte at 33. The empty thread id
    // and MARS both sit at 34, so the packet is 8 + 26 + 7 = 41 bytes.
    const std::size_t tableSize = options.size() * 5 + 1;
    for (const Option& o : options) {
        const std::size_t offset = tableSize + data.size();
        table.insert(table.end(), {o.token, std::uint8_t(offset >> 8), std::uint8_t(offset),
                                   std::uint8_t(o.data.size() >> 8), std::uint8_t(o.data.size())});
        data.insert(data.end(), o.data.begin(), o.data.end());
    }
    table.push_back(0xFF);
    const std::size_t length = 8 + table.size() + data.size();
    std::vector<std::uint8_t> packet = {
        kTabularResult, kEndOfMessage, std::uint8_t(length >> 8), std::uint8_t(length), 0, 0, 1, 0};
    packet.insert(packet.end(), table.begin(), table.end());
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Reading past the end yields 0 instead of failing, so fields of a short body come out empty.
    return at + 1 < b.size() ? std::uint16_t(b[at] | (b[at + 1] << 8)) : 0;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(le16(b, at)) | (std::uint32_t(le16(b, at + 2)) << 16);
}

// The raw bytes of a LOGIN7 variable field: offset and length (in characters) at `at`.
std::string rawField(const std::vector<std::uint8_t>& body, std::size_t at)
{
    const std::size_t offset = le16(body, at);
    // Lengths count UTF-16 characters, two bytes each; a field reaching past the body is treated
    // as empty.
    const std::size_t bytes = std::size_t(le16(body, at + 2)) * 2;
    if (offset + bytes > body.size())
        return {};
    return std::string(reinterpret_cast<const char*>(body.data() + offset), bytes);
}

std::string utf16le(const std::string& raw)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
        units.push_back(char16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8)));
    return odbc::toUtf8(units);
}

Login7 parseLogin7(const std::vector<std::uint8_t>& body)
{
    Login7 l;
    l.tdsVersion = le32(body, 4);
    l.hostName = utf16le(rawField(body, 36));
    l.userName = utf16le(rawField(body, 40));
    // The password is unscrambled byte by byte before the UTF-16 conversion, because the
    // scrambling applies to the raw bytes.
    l.password = utf16le(decodeLogin7Password(rawField(body, 44)));
    l.appName = utf16le(rawField(body, 48));
    l.serverName = utf16le(rawField(body, 52));
    l.libraryName = utf16le(rawField(body, 60));
    l.language = utf16le(rawField(body, 64));
    l.database = utf16le(rawField(body, 68));
    return l;
}

} // namespace

std::string decodeLogin7Password(const std::string& obfuscated)
{
    std::string plain = obfuscated;
    for (char& ch : plain) {
        // Each byte is XORed with 0xA5 and then has its two nibbles swapped: 0xB5 becomes 0x10,
        // then 0x01.
        const auto x = std::uint8_t(std::uint8_t(ch) ^ 0xA5);
        ch = char(std::uint8_t((x << 4) | (x >> 4)));
    }
    return plain;
}

int unusedLoopbackPort()
{
    const int s = loopbackSocket();
    const int port = portOf(s);
    ::close(s); // bound but never listening: connecting is refused, and now nobody holds it
    return port;
}

Login7Listener::Login7Listener(std::chrono::milliseconds lifetime)
{
    listener_ = loopbackSocket();
    if (::listen(listener_, 8) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen: " + std::string(std::strerror(errno)));
    }
    port_ = portOf(listener_);
    // The deadline is fixed once at construction, so the lifetime counts from here and not from
    // the thread's start.
    thread_ = std::thread(
        [this, deadline = std::chrono::steady_clock::now() + lifetime] { serve(deadline); });
}

Login7Listener::~Login7Listener()
{
    stop();
}

void Login7Listener::stop()
{
    // serve re-checks the flag at least every 50 ms, so join waits for that poll or for the client
    // being handled. Closing the socket only after join keeps the thread from polling a closed
    // descriptor.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

std::vector<Login7> Login7Listener::logins() const
{
    // The list is copied under the lock because the serving thread may append to it at the same
    // moment.
    std::lock_guard lock(mutex_);
    return logins_;
}

void Login7Listener::serve(std::chrono::steady_clock::time_point deadline)
{
    while (!stopping_ && std::chrono::steady_clock::now() < deadline &&
           connections_ < kMaxConnections) {
        pollfd p{listener_, POLLIN, 0};
        // The short poll lets the loop re-check the stop flag and the deadline even when no client
        // arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections_;
        // Clients are served one after another on this thread, and each connection is closed after
        // a single login attempt, whatever its outcome.
        handle(client);
        ::close(client);
    }
}

void Login7Listener::handle(int client)
{
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    if (!readMessage(client, type, payload))
        return;
    // Pre-login is optional: a client that sends LOGIN7 first is handled the same way.
    if (type == kPreLogin) {
        sendAll(client, preLoginAnswer());
        if (!readMessage(client, type, payload))
            return;
    }
    // Anything but a LOGIN7 of at least 94 bytes is ignored, which keeps every fixed offset
    // parseLogin7 reads, the last at 68 to 71, inside the body.
    if (type != kLogin7 || payload.size() < 94)
        return;
    Login7 login = parseLogin7(payload);
    std::lock_guard lock(mutex_);
    logins_.push_back(std::move(login));
}

} // namespace tabulon::test
