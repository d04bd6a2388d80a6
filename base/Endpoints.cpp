/*
 * Builds every outside URL of the program from six base URLs, one per Role, and supplies the TLS
 * setup that requests and sockets share. The bases start as the defaults; fromFile reads the file
 * and hands it to fromJson, which passes each string entry through setBase, and only a value that
 * passes every check replaces its default. All builders then go through withPath, which appends a
 * path and query to one base, while the stream builders first pick the futures path with
 * streamPath. updateFile applies its own checks to the paths a manifest names.
 */
#include "Endpoints.h"

#include "Log.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace {

// Indexed by Role, so the order must match the enum exactly; roleKey reads names from here.
const char* const kRoleKeys[Endpoints::RoleCount] = {
    "spotRest", "futuresRest", "spotStream", "futuresStream", "telegram", "update",
};

// Same Role order as kRoleKeys; the base used for any role the file leaves out or gets wrong.
const char* const kDefaults[Endpoints::RoleCount] = {
    "https://api.binance.com",
    "https://fapi.binance.com",
    "wss://stream.binance.com:9443",
    "wss://fstream.binance.com",
    "https://api.telegram.org",
    "https://update.tidemarker.app",
};

bool isStreamRole(Endpoints::Role role)
{
    return role == Endpoints::SpotStream || role == Endpoints::FuturesStream;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Encodes everything outside the unreserved set, so "&", "=", "+" or "#" inside a value cannot end
// the value or start another parameter.
QByteArray enc(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

// A stream name as the exchange writes it: "@" stays as it is (and "/"
// between names), anything else unusual is encoded.
QString literalStream(const QString& name)
{
    // Only "@" is kept literal: "btcusdt@depth" goes out unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "@"));
}

} // namespace

QString Endpoints::defaultPath()
{
    return QStringLiteral("./data/endpoints.json");
}

QString Endpoints::roleKey(Role role)
{
    return QString::fromLatin1(kRoleKeys[role]);
}

QUrl Endpoints::defaultBase(Role role)
{
    return QUrl(QString::fromLatin1(kDefaults[role]));
}

// Every role starts on its default, so a partly read file still leaves a complete set.
Endpoints::Endpoints()
{
    for (int r = 0; r < RoleCount; ++r)
        bases_[r] = defaultBase(Role(r));
}

// A missing file gives the defaults silently; an unreadable one gives them with one warning.
Endpoints Endpoints::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return Endpoints();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNet).noquote() << "endpoints:" << path << "cannot be read:" << file.errorString()
                                   << "- using the real services";
        return Endpoints();
    }
    return fromJson(file.readAll(), path);
}

// Keys are judged one by one: an absent key keeps its default silently, a non-string one is logged
// and skipped, and setBase logs any string it refuses. A document that is not an object keeps
// every default.
Endpoints Endpoints::fromJson(const QByteArray& json, const QString& origin)
{
    Endpoints result;
    const QString where = origin.isEmpty() ? QStringLiteral("endpoints") : origin;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject()) {
        qCWarning(lcNet).noquote() << "endpoints:" << where << "is not a JSON object"
                                   << (error.error != QJsonParseError::NoError ? "(" + error.errorString() + ")" : QString())
                                   << "- using the real services";
        return result;
    }
    const QJsonObject object = doc.object();
    for (int r = 0; r < RoleCount; ++r) {
        const QJsonValue value = object.value(roleKey(Role(r)));
        if (value.isUndefined())
            continue;
        if (!value.isString()) {
            qCWarning(lcNet).noquote() << "endpoints:" << where << "key" << roleKey(Role(r))
                                       << "is not a string - using" << defaultBase(Role(r)).toString();
            continue;
        }
        result.setBase(Role(r), value.toString(), where);
    }
    // A present caCertificates that is not a string, cannot be opened or holds no PEM certificate
    // leaves extraCa_ empty; the certificates are only ever added to the system ones.
    const QJsonValue ca = object.value(QStringLiteral("caCertificates"));
    if (!ca.isUndefined()) {
        const QString caPath = ca.toString();
        QFile caFile(caPath);
        QList<QSslCertificate> certificates;
        if (ca.isString() && caFile.open(QIODevice::ReadOnly))
            certificates = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
        if (certificates.isEmpty())
            qCWarning(lcNet).noquote() << "endpoints:" << where << "caCertificates"
                                       << (ca.isString() ? caPath : QStringLiteral("(not a string)"))
                                       << "holds no readable PEM certificate - ignored";
        result.extraCa_ = certificates;
    }
    return result;
}

bool Endpoints::setBase(Role role, const QString& value, const QString& where)
{
    QString text = value.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // StrictMode makes a malformed value invalid instead of being silently repaired.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString secure = isStreamRole(role) ? QStringLiteral("wss") : QStringLiteral("https");
    const QString plain = isStreamRole(role) ? QStringLiteral("ws") : QStringLiteral("http");

    QString problem;
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        problem = QStringLiteral("is not a base URL");
    else if (scheme != secure && scheme != plain)
        problem = QStringLiteral("needs the scheme %1://").arg(secure);
    else if (scheme == plain && !isLoopbackHost(url.host()))
        problem = QStringLiteral("uses %1:// for a host that is not loopback").arg(plain);

    if (!problem.isEmpty()) {
        qCWarning(lcNet).noquote() << "endpoints:" << where << "key" << roleKey(role) << "value"
                                   << ("\"" + value + "\"") << problem << "- using"
                                   << defaultBase(role).toString();
        return false;
    }
    // The base changes only on success; on failure the default or an earlier accepted value stays.
    bases_[role] = url;
    return true;
}

// The base may carry its own path prefix, which is kept and extended; the query is set only when
// given, and setBase already refuses bases with one.
QUrl Endpoints::withPath(Role role, const QString& path, const QString& query) const
{
    QUrl url = bases_[role];
    url.setPath(url.path() + path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl Endpoints::exchangeInfo(Market market) const
{
    return market == Market::Spot ? withPath(SpotRest, QStringLiteral("/api/v3/exchangeInfo"))
                                  : withPath(FuturesRest, QStringLiteral("/fapi/v1/exchangeInfo"));
}

QUrl Endpoints::ticker24h(Market market) const
{
    return market == Market::Spot ? withPath(SpotRest, QStringLiteral("/api/v3/ticker/24hr"))
                                  : withPath(FuturesRest, QStringLiteral("/fapi/v1/ticker/24hr"));
}

// Spot, "btcusdt", limit 1000 gives the spot base plus "/api/v3/depth?symbol=BTCUSDT&limit=1000".
QUrl Endpoints::depth(Market market, const QString& pair, int limit) const
{
    const QString query = QStringLiteral("symbol=") + QString::fromLatin1(enc(pair.toUpper()))
        + QStringLiteral("&limit=") + QString::number(limit);
    return market == Market::Spot ? withPath(SpotRest, QStringLiteral("/api/v3/depth"), query)
                                  : withPath(FuturesRest, QStringLiteral("/fapi/v1/depth"), query);
}

QUrl Endpoints::klines(Market market, const QString& pair, const QString& interval,
                       std::optional<quint64> endTime) const
{
    QString query = QStringLiteral("symbol=") + QString::fromLatin1(enc(pair.toUpper()))
        + QStringLiteral("&interval=") + QString::fromLatin1(enc(interval));
    // endTime is sent only when set; without it the request carries no endTime.
    if (endTime)
        query += QStringLiteral("&endTime=") + QString::number(*endTime);
    return market == Market::Spot ? withPath(SpotRest, QStringLiteral("/api/v3/klines"), query)
                                  : withPath(FuturesRest, QStringLiteral("/fapi/v1/klines"), query);
}

// The kind is the text after the first "@", after a leading "!", or else the whole name.
// "btcusdt@depth@500ms" gives "depth@500ms" and "!bookTicker" gives "bookTicker", both
// FuturesPublic; "btcusdt@kline_1m" gives "kline_1m", FuturesMarket.
Endpoints::StreamPath Endpoints::streamPath(Market market, const QString& stream)
{
    if (market == Market::Spot)
        return StreamPath::Spot;
    // "btcusdt@depth", "btcusdt@depth@500ms", "btcusdt@depth20", "!bookTicker":
    // the high-frequency book data.
    const int at = stream.indexOf(QLatin1Char('@'));
    const QStringRef kind = stream.midRef(at >= 0 ? at + 1 : stream.startsWith(QLatin1Char('!')) ? 1 : 0);
    const bool book = kind.startsWith(QLatin1String("depth")) || kind.startsWith(QLatin1String("bookTicker"))
        || kind.startsWith(QLatin1String("rpiDepth"));
    return book ? StreamPath::FuturesPublic : StreamPath::FuturesMarket;
}

QUrl Endpoints::streamUrl(StreamPath path, const QString& rest, const QString& query) const
{
    // FuturesMarket breaks out to the return after the switch, so the function returns on every
    // path.
    switch (path) {
    case StreamPath::Spot:
        return withPath(SpotStream, rest, query);
    case StreamPath::FuturesPublic:
        return withPath(FuturesStream, QStringLiteral("/public") + rest, query);
    case StreamPath::FuturesMarket:
        break;
    }
    return withPath(FuturesStream, QStringLiteral("/market") + rest, query);
}

// Spot gets a raw "/ws/<name>" connection; futures goes through combinedStream even for a single
// name, so its frames arrive wrapped in {"stream","data"} while spot frames come bare.
QUrl Endpoints::depthStream(Market market, const QString& pair) const
{
    const QString stream = pair.toLower() + QStringLiteral("@depth");
    if (market == Market::Spot)
        return streamUrl(StreamPath::Spot, QStringLiteral("/ws/") + literalStream(stream));
    return combinedStream(streamPath(market, stream), {stream});
}

QUrl Endpoints::combinedStream(StreamPath path, const QStringList& streams) const
{
    // "@" is a query character, so it needs no escape; anything else a name
    // should never hold is still escaped.
    QStringList encoded;
    encoded.reserve(streams.size());
    for (const QString& name : streams)
        encoded << literalStream(name);
    // Names are joined with a literal "/": "streams=btcusdt@depth/ethusdt@depth".
    return streamUrl(path, QStringLiteral("/stream"), QStringLiteral("streams=") + encoded.join(QLatin1Char('/')));
}

QUrl Endpoints::klineStream(Market market, const QString& pair, const QString& interval) const
{
    // Only the pair is lower-cased; the interval goes in as given. Futures "btcusdt", "1m" gives
    // "/market/ws/btcusdt@kline_1m".
    const QString stream = pair.toLower() + QStringLiteral("@kline_") + interval;
    return streamUrl(streamPath(market, stream), QStringLiteral("/ws/") + literalStream(stream));
}

QUrl Endpoints::telegramSendMessage(const QString& token, const QString& chatId, const QString& text,
                                    const QString& parseMode) const
{
    // The ":" inside a bot token stays literal in the path; every other unusual character is
    // encoded.
    const QString path = QStringLiteral("/bot") + QString::fromLatin1(QUrl::toPercentEncoding(token, ":"))
        + QStringLiteral("/sendMessage");
    QString query = QStringLiteral("chat_id=") + QString::fromLatin1(enc(chatId))
        + QStringLiteral("&text=") + QString::fromLatin1(enc(text));
    // An empty parseMode leaves parse_mode out of the query altogether.
    if (!parseMode.isEmpty())
        query += QStringLiteral("&parse_mode=") + QString::fromLatin1(enc(parseMode));
    return withPath(Telegram, path, query);
}

QUrl Endpoints::updateManifest() const
{
    return withPath(UpdateServer, QStringLiteral("/update.json"));
}

QUrl Endpoints::updateFile(const QString& patch) const
{
    // A manifest names paths on our own server, nothing else: a "patch" that
    // is not an absolute path ("@evil.host/x", "//other/x", "http://...") or
    // that climbs out with ".." gives no URL at all.
    if (!patch.startsWith(QLatin1Char('/')) || patch.startsWith(QLatin1String("//"))
        || patch.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return QUrl();
    QUrl url = bases_[UpdateServer];
    // The patch is taken as decoded text, so a "%" in it is encoded rather than read as the start
    // of an escape.
    url.setPath(url.path() + patch, QUrl::DecodedMode);
    return url;
}

QSslConfiguration Endpoints::sslConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Extra certificates extend the system set and never replace it; without them the default set
    // stays.
    if (!extraCa_.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCa_);
    // Peer verification is set explicitly, whatever the default configuration says.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

void Endpoints::prepare(QNetworkRequest& request) const
{
    // Only https requests get the configuration; plain http, which setBase allows for loopback
    // only, is left as it is.
    if (request.url().scheme() == QLatin1String("https"))
        request.setSslConfiguration(sslConfiguration());
}

QString Endpoints::tlsErrorText(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    return texts.join(QStringLiteral("; "));
}

void Endpoints::watchTls(QNetworkAccessManager* manager)
{
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                     [](QNetworkReply* reply, const QList<QSslError>& errors) {
                         // Path, query and user info are removed from the logged URL, so a bot
                         // token in a Telegram path never reaches the log. The errors are not
                         // ignored, so the reply fails.
                         qCWarning(lcNet).noquote() << "errors" << reply->url().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                                    << tlsErrorText(errors);
                     });
}
