// SPDX-License-Identifier: MIT
#include "web/web_server.h"

#include "storage/waveform_csv.h"
#include "web/web_connection.h"
#include "web/web_feed.h"
#include "web/web_import.h"
#include "web/web_points.h"

#include <QFile>
#include <QFuture>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

namespace {
using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

// Serves the page's files and the JSON API over HTTP and passes WebSocket connections to the feed.
// A request goes through the access check, then path, method and size, before its work starts.
// Answers at hand are written at once, the instrument's work is queued on the event loop, and
// imports run in a pool whose results come back to that loop. A shared Answer keeps the responder
// for as long as any of these still needs it.
struct PageFile
{
    QLatin1StringView path;
    QLatin1StringView resource;
    QByteArray type;
};

// A request's path is only compared with these entries and never used to open a file, so nothing
// outside the table can be fetched.
const PageFile kPageFiles[] = {
    {QLatin1StringView("/"), QLatin1StringView(":/web/index.html"), "text/html; charset=utf-8"},
    {QLatin1StringView("/index.html"), QLatin1StringView(":/web/index.html"),
     "text/html; charset=utf-8"},
    {QLatin1StringView("/page.css"), QLatin1StringView(":/web/page.css"),
     "text/css; charset=utf-8"},
    {QLatin1StringView("/page.js"), QLatin1StringView(":/web/page.js"),
     "text/javascript; charset=utf-8"},
};

const QByteArray kJson = "application/json";
const QByteArray kCsv = "text/csv";

// A header's value by its name in any case.
QByteArray Header(const QHttpServerRequest& request, const QByteArray& name)
{
    // The first header of that name wins; a missing one gives an empty value, which callers treat
    // like an empty header.
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The media type without its parameters, lower case.
QByteArray MediaType(const QHttpServerRequest& request)
{
    // "Application/JSON; charset=utf-8" becomes "application/json". Without the header the split
    // still has one empty part, so the result is empty and matches no type.
    return Header(request, "Content-Type").split(';').value(0).trimmed().toLower();
}

// An answer that may come after its request's work: the socket may be gone by then.
class Answer
{
public:
    Answer(QHttpServerResponder&& responder, QTcpSocket* socket)
        : m_responder(std::move(responder)), m_socket(socket)
    {
    }

    // Writes the whole answer at most once: the first call wins and later ones do nothing, as does
    // a call after the socket was deleted. The security headers go with each answer sent here,
    // errors included.
    void send(int status, const QByteArray& type, const QByteArray& body,
              const QList<QPair<QByteArray, QByteArray>>& extra = {})
    {
        if (m_sent || m_socket.isNull()) {
            return;
        }
        m_sent = true;
        m_responder.writeStatusLine(static_cast<Status>(status));
        m_responder.writeHeader("Content-Type", type);
        // Counts bytes, not characters, so the body must already be encoded when it comes here.
        m_responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        for (const auto& [key, value] : SecurityHeaders() + extra) {
            m_responder.writeHeader(key, value);
        }
        m_responder.writeBody(body);
    }

    void json(int status, const QJsonObject& body)
    {
        send(status, kJson, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    void error(int status, const QString& reason) { json(status, {{"error", reason}}); }

private:
    QHttpServerResponder m_responder;
    // Turns null by itself when the socket is deleted, which is how send() learns that nobody
    // waits.
    QPointer<QTcpSocket> m_socket;
    bool m_sent = false;
};

// Serves both as a test and as a value: nothing means that the path is no memory. The match is
// exact, so an import path does not count as a memory here.
std::optional<WebMemory> MemoryOf(const QString& path)
{
    if (path == u"/api/memory/4k") {
        return WebMemory::Arb4k;
    }
    if (path == u"/api/memory/16k") {
        return WebMemory::Arb16k;
    }
    return std::nullopt;
}

std::optional<WebMemory> ImportOf(const QString& path)
{
    if (path == u"/api/memory/4k/import") {
        return WebMemory::Arb4k;
    }
    if (path == u"/api/memory/16k/import") {
        return WebMemory::Arb16k;
    }
    return std::nullopt;
}

// The request line of a file to import ("POST /api/memory/4k/import?... HTTP/1.1"), which
// may be as large as the reader takes.
bool IsImportLine(QByteArrayView line)
{
    for (const QByteArrayView route : {QByteArrayView("POST /api/memory/4k/import"),
                                       QByteArrayView("POST /api/memory/16k/import")}) {
        // The character after the route must end the path. The 4k route has 26 characters, so
        // line[26] is looked at: a space or '?' passes, while "/importx" gets no larger bound. The
        // size test comes first to keep that index inside the line.
        if (line.startsWith(route) && line.size() > route.size() &&
            (line[route.size()] == ' ' || line[route.size()] == '?')) {
            return true;
        }
    }
    return false;
}

QByteArray PointsCsv(const QJsonArray& points)
{
    std::vector<std::int16_t> values;
    values.reserve(static_cast<std::size_t>(points.size()));
    for (const QJsonValue& v : points) {
        // Narrows without a test, so the values must already fit 16 bits; an entry that is no
        // number becomes 0.
        values.push_back(static_cast<std::int16_t>(v.toInt()));
    }
    return WriteWaveformCsv(values);
}

// Paths not named here are looked up among the page's files and otherwise get 404. A new route
// needs its place here, in AllowsGet or AllowsPost, and in the branches of handleRequest; without
// a branch there it would be let through and never answered.
bool IsApiPath(const QString& path)
{
    return path == u"/api/state" || path == u"/api/read" || path == u"/api/names" ||
           path == u"/api/cancel" || MemoryOf(path).has_value() || ImportOf(path).has_value();
}

bool AllowsGet(const QString& path)
{
    return path == u"/api/state" || path == u"/api/names" || MemoryOf(path).has_value();
}

bool AllowsPost(const QString& path)
{
    return path == u"/api/state" || path == u"/api/read" || path == u"/api/cancel" ||
           MemoryOf(path).has_value() || ImportOf(path).has_value();
}
} // namespace

// The backend is kept by reference, here and in the feed, and must outlive the server. No
// connection is taken until listenOn.
WebServer::WebServer(WebBackend& backend, WebAccess access, Admits admits, QObject* parent)
    : QAbstractHttpServer(parent), m_backend(backend), m_access(std::move(access)),
      m_tcp(new WebTcpServer(
          std::move(admits), kMaxConnections,
          WebRequestBounds{kMaxRequestBytes, kMaxImportBytes, IsImportLine, kMaxImports}, this)),
      m_feed(new WebFeed(backend, this))
{
    m_importPool.setMaxThreadCount(1);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::takeWebSocket);
}

// The pool is destroyed with the members and waits for an import still running, so a large file
// can delay the end. The feed and the TCP server, children of this object, go after it.
WebServer::~WebServer() = default;

std::optional<QString> WebServer::listenOn(const QHostAddress& address, quint16 port)
{
    // Listening comes before bind(), which expects a server that already listens.
    if (!m_tcp->listen(address, port)) {
        return m_tcp->errorString();
    }
    bind(m_tcp);
    return std::nullopt;
}

// If listenOn was given port 0, this is the port the system chose; it is 0 while nothing listens.
quint16 WebServer::port() const
{
    return m_tcp->serverPort();
}

void WebServer::takeWebSocket()
{
    // One signal may find several connections waiting, so all are taken.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        const QNetworkRequest& handshake = socket->request();
        WebRequestFacts facts;
        facts.host = handshake.rawHeader("Host");
        facts.origin = socket->origin().toLatin1();
        // The feed only tells, but another site's page must not read it either.
        facts.post = true;
        const std::optional<WebRefusal> refusal = CheckWebRequest(facts, m_access);
        // Decided before the feed gets the socket, because add() sends the state at once.
        if (handshake.url().path() != u"/api/feed" || refusal) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          refusal ? refusal->reason : QStringLiteral("no feed here"));
            socket.release()->deleteLater();
            continue;
        }
        m_feed->add(std::move(socket));
    }
}

// The base class calls this when handleRequest returns false.
void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Answer(makeResponder(request, socket), socket).error(404, QStringLiteral("no such page"));
}

// The instrument's work runs from the event loop, not inside the HTTP parser's handler: the
// link's waits let the loop run, and other requests then come in as their own.
void WebServer::later(std::function<void()> work)
{
    // With this object as context, work still queued when the server is destroyed is dropped. The
    // request is gone by the time the work runs, so callers capture copies of what they need from
    // it.
    QTimer::singleShot(0, this, std::move(work));
}

// Returns true once the request is taken, even if its answer comes later. The order of the checks
// matters: access is judged before anything tells whether a path exists or reads the body.
bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    WebConnection* connection = WebConnection::of(socket);
    if (connection != nullptr) {
        connection->requestComplete();
    }
    // The feed's handshake is taken as handled and left unanswered here: the WebSocket
    // server answers it, and takeWebSocket checks it.
    if (Header(request, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        if (connection != nullptr) {
            connection->upgraded();
        }
        return true;
    }
    // Shared because the responder can only be moved, while the callbacks below are copied and may
    // outlive this call.
    auto answer = std::make_shared<Answer>(makeResponder(request, socket), socket);
    const QString path = request.url().path();
    const bool get = request.method() == Method::Get || request.method() == Method::Head;
    const bool post = request.method() == Method::Post;
    const std::optional<WebMemory> memory = MemoryOf(path);
    const std::optional<WebMemory> importTo = ImportOf(path);
    const QUrlQuery query = request.query();

    WebRequestFacts facts;
    // Anything but GET and HEAD, so PUT or DELETE is judged as strictly as a POST.
    facts.post = !get;
    facts.host = Header(request, "Host");
    facts.origin = Header(request, "Origin");
    facts.fetchSite = Header(request, "Sec-Fetch-Site");
    facts.token = Header(request, "X-TG5740-Token");
    // Cancel stops a transfer someone else may have started: beyond loopback it needs the
    // token like any change.
    facts.changing = post && (path == u"/api/state" || path == u"/api/cancel" ||
                              (memory && query.queryItemValue(QStringLiteral("check")) != u"1"));
    // Opening the page from a link elsewhere is a navigation: it gets the page, which reads.
    const bool navigation =
        get && !IsApiPath(path) && Header(request, "Sec-Fetch-Mode") == "navigate";
    // API paths never count as navigation, so a link elsewhere that opens /api/state keeps its
    // Sec-Fetch-Site for the check.
    if (navigation) {
        facts.fetchSite.clear();
    }
    if (const std::optional<WebRefusal> refusal = CheckWebRequest(facts, m_access)) {
        answer->error(refusal->status, refusal->reason);
        return true;
    }

    if (!IsApiPath(path)) {
        for (const PageFile& file : kPageFiles) {
            // Another method on a page file falls through to the 404 below, not to a 405.
            if (path == file.path && get) {
                QFile resource(file.resource);
                resource.open(QIODevice::ReadOnly);
                answer->send(200, file.type, resource.readAll());
                return true;
            }
        }
        answer->error(404, QStringLiteral("no such page: %1").arg(path));
        return true;
    }
    // Methods other than GET, HEAD and POST always end here. POST to /api/names is told "GET", PUT
    // to /api/memory/4k is told "GET, POST".
    if ((get && !AllowsGet(path)) || (post && !AllowsPost(path)) || (!get && !post)) {
        const QByteArray allow = AllowsGet(path) && AllowsPost(path) ? "GET, POST"
                                 : AllowsGet(path)                   ? "GET"
                                                                     : "POST";
        answer->send(
            405, kJson,
            QJsonDocument(
                QJsonObject{
                    {"error", QStringLiteral("%1 takes %2").arg(path, QString::fromLatin1(allow))}})
                .toJson(QJsonDocument::Compact),
            {{"Allow", allow}});
        return true;
    }
    // A request line that the connection did not know for an import's gets no import's bound.
    if (!importTo && request.body().size() > kMaxRequestBytes) {
        answer->error(413,
                      QStringLiteral("the request is larger than %1 bytes").arg(kMaxRequestBytes));
        return true;
    }
    // Holds the answer by value, which keeps it alive until the backend calls back.
    const auto done = [answer](const WebAnswer& result) {
        answer->json(result.status, result.body);
    };

    if (get && path == u"/api/state") {
        answer->json(200, {{"identity", m_backend.identity()}, {"state", m_backend.state()}});
    } else if (get && path == u"/api/names") {
        answer->json(200, {{"names", m_backend.names()}});
    } else if (post && path == u"/api/cancel") {
        // Called directly and not through later(), so that it reaches a transfer whose waits let
        // this request in. "asked" promises no more than that: the transfer may still be at its
        // point.
        m_backend.cancelTransfer();
        answer->json(200, {{"cancel", "asked"}});
    } else if (post && path == u"/api/read") {
        later([this, done] { m_backend.readState(done); });
    } else if (post && path == u"/api/state") {
        if (MediaType(request) != kJson) {
            answer->error(415, QStringLiteral("a state is sent as application/json"));
            return true;
        }
        QJsonParseError parsed{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body(), &parsed);
        // A body such as [1, 2] is sound JSON but no object, and gets the second reason.
        if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
            answer->error(400, parsed.error != QJsonParseError::NoError
                                   ? QStringLiteral("not JSON (%1 at byte %2)")
                                         .arg(parsed.errorString())
                                         .arg(parsed.offset)
                                   : QStringLiteral("not a JSON object of names and values"));
            return true;
        }
        later([this, done, object = document.object()] { m_backend.applyState(object, done); });
    } else if (get && memory) {
        const bool csv = query.queryItemValue(QStringLiteral("format")) == u"csv" ||
                         Header(request, "Accept").contains(kCsv);
        later([this, answer, csv, which = *memory] {
            m_backend.readMemory(which, [answer, csv](const WebAnswer& result) {
                // A failed read is told as JSON with its status even when CSV was asked for.
                if (csv && result.status == 200) {
                    answer->send(200, kCsv, PointsCsv(result.body.value(u"points").toArray()));
                } else {
                    answer->json(result.status, result.body);
                }
            });
        });
    } else if (post && importTo) {
        // Only read: nothing reaches the instrument, so no token is asked (the origin is
        // checked as for every POST).
        if (MediaType(request) != "application/octet-stream") {
            answer->error(415,
                          QStringLiteral("a waveform file is sent as application/octet-stream"));
            return true;
        }
        WebImportChoices choices;
        // Wrong choices are answered here, before the file takes a turn in the pool.
        if (const std::optional<QString> wrong = ParseWebImportChoices(query, choices)) {
            answer->error(400, *wrong);
            return true;
        }
        // Shared because a promise can only be moved, while the pool's function has to be
        // copyable.
        auto promise = std::make_shared<QPromise<WebImportAnswer>>();
        promise->start();
        // Giving this object as context brings the result back to its thread, the one where the
        // socket and the responder may be used.
        promise->future().then(this, [answer](const WebImportAnswer& result) {
            answer->json(result.status, result.body);
        });
        // The captures are made here, in the event loop: the memory's size is asked now, so the
        // pool's thread never touches the backend, and the body is kept beyond the request.
        m_importPool.start(
            [promise, choices, body = request.body(), size = m_backend.memorySize(*importTo)] {
                promise->addResult(ImportWaveBody(body, choices, size));
                promise->finish();
            });
    } else if (post && memory) {
        const QByteArray type = MediaType(request);
        if (type != kJson && type != kCsv) {
            answer->error(415, QStringLiteral("points are sent as application/json or text/csv"));
            return true;
        }
        const int size = m_backend.memorySize(*memory);
        WebPoints points = PointsFromBody(request.body(), type == kCsv, size);
        if (!points.ok) {
            answer->error(400, points.error);
            return true;
        }
        // At this point only ?check=1 leaves this false. The page gets the points as they would be
        // sent: 3000 comes back as 2047 with held 1.
        if (!facts.changing) {
            QJsonArray values;
            for (const std::int16_t v : points.points) {
                values.append(v);
            }
            answer->json(200, {{"points", values}, {"held", points.held}});
            return true;
        }
        // Mutable so that the points can be moved on to the backend and not copied; the work runs
        // once, so they are not missed afterwards.
        const int held = points.held;
        later([this, answer, held, which = *memory, values = std::move(points.points)]() mutable {
            m_backend.sendMemory(which, std::move(values), [answer, held](WebAnswer result) {
                // Points of 3000 and -5000 make held 2, told as a hint beside the backend's own
                // result.
                if (held > 0) {
                    result.body.insert(
                        QStringLiteral("hints"),
                        QJsonArray{QStringLiteral("%1 value(s) held to -2047..+2047").arg(held)});
                }
                answer->json(result.status, result.body);
            });
        });
    }
    return true;
}
