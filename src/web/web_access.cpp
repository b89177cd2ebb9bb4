// SPDX-License-Identifier: MIT
#include "web/web_access.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace {
// Decides whether a request to the page's server may go on, and supplies the token and the headers
// that go with it. CheckWebRequest tests the host first, then the requesting site and, for a POST,
// the origin and the token; the first failed test sets the answer. NewWebToken makes a token in
// the form that SameToken compares. Nothing is kept between calls.
constexpr int kTokenWords = 4; // 4 x 32 bits

// "host:port", "[v6]:port" or "host" without the port, lower case.
QString HostName(const QByteArray& host)
{
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(host));
    return url.isValid() ? url.host().toLower() : QString();
}

bool NamesLoopback(const QString& name)
{
    if (name == u"localhost") {
        return true;
    }
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}
} // namespace

std::optional<WebRefusal> CheckWebRequest(const WebRequestFacts& request, const WebAccess& access)
{
    const QString host = HostName(request.host);
    if (host.isEmpty()) {
        return WebRefusal{400, QStringLiteral("the request names no valid Host")};
    }
    if (access.loopback && !NamesLoopback(host)) {
        return WebRefusal{
            403, QStringLiteral("this server answers only to a loopback name such as 127.0.0.1 "
                                "or localhost, not to \"%1\"")
                     .arg(host)};
    }
    // Browsers say where a request comes from; another site's page gets nothing here.
    if (request.fetchSite == "cross-site" || request.fetchSite == "same-site") {
        return WebRefusal{403, QStringLiteral("requests from other sites are refused")};
    }
    // Anything but a POST is done here; origin and token concern changes only.
    if (!request.post) {
        return std::nullopt;
    }
    if (!request.origin.isEmpty()) {
        const QUrl origin(QString::fromLatin1(request.origin));
        const QUrl own(QStringLiteral("http://") + QString::fromLatin1(request.host));
        if (origin.scheme() != u"http" || origin.host().toLower() != own.host().toLower() ||
            origin.port(80) != own.port(80)) {
            return WebRefusal{403, QStringLiteral("a change from another origin (%1) is refused")
                                       .arg(QString::fromLatin1(request.origin))};
        }
    }
    // Asked only where the server has a token and the request changes the instrument.
    if (request.changing && !access.token.isEmpty() && !SameToken(request.token, access.token)) {
        return WebRefusal{401, request.token.isEmpty()
                                   ? QStringLiteral("a change needs the token the server "
                                                    "printed when it started")
                                   : QStringLiteral("the token is not the server's")};
    }
    return std::nullopt;
}

// The policy starts from 'none', so a new kind of resource, such as a font, stays blocked until it
// gets a directive of its own.
QList<QPair<QByteArray, QByteArray>> SecurityHeaders()
{
    return {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cache-Control", "no-store"},
    };
}

QByteArray NewWebToken()
{
    std::array<quint32, kTokenWords> words{};
    QRandomGenerator::system()->fillRange(words.data(), kTokenWords);
    QByteArray token;
    for (const quint32 word : words) {
        // Padding keeps leading zeros: 0x1f becomes "0000001f". Without it the token's length
        // would vary.
        token += QByteArray::number(word, 16).rightJustified(8, '0');
    }
    return token;
}

bool SameToken(const QByteArray& given, const QByteArray& expected)
{
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i) {
        // Collects differing bits and runs through to the end; leaving at the first difference
        // would make the time depend on its place.
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}
