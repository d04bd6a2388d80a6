/*
 * Answers the sendMessage and getMe methods of the Bot API for an HTTP server. decode turns a
 * request into one Call, with query and body fields merged into a single parameter map. handle
 * checks the token and any decode error, then dispatches on the method name. sendMessage validates
 * the chat id, the UTF-8 text, the parse mode and the length, asks the borrowed FloodControl about
 * the token and chat pair, and only then takes the next message id. The per-chat id counters are
 * the only state that changes, and they are guarded by mutex_.
 */
#include "BotApi.h"

#include "LegacyMarkdown.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

// Copies with an explicit length, so embedded NUL bytes survive.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), int(s.size()));
}

bool isUtf8(const QByteArray& data)
{
    QTextCodec::ConverterState state;
    // MIB 106 is UTF-8; remainingChars catches a sequence cut off at the end, which invalidChars
    // alone would miss.
    QTextCodec::codecForMib(106)->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Numbers in a JSON body are as good as strings, as the service treats them.
QByteArray jsonValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().toUtf8();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are printed without a fraction: 42.0 becomes "42", while 1.5 keeps 17
        // significant digits.
        const qint64 whole = v.toVariant().toLongLong();
        if (double(whole) == d)
            return QByteArray::number(whole);
        return QByteArray::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    // Null, objects and arrays give empty text; decode renders objects and arrays itself and drops
    // nulls before this is reached.
    return QByteArray();
}

QJsonObject chatObject(const QString& chatId)
{
    QJsonObject chat;
    if (chatId.startsWith(QLatin1Char('@'))) {
        // A public channel named by its user name; give it a stable id.
        chat.insert(QStringLiteral("id"), -1000000000000LL - qint64(qHash(chatId.toLower()) % 1000000000u));
        chat.insert(QStringLiteral("type"), QStringLiteral("channel"));
        chat.insert(QStringLiteral("username"), chatId.mid(1));
        return chat;
    }
    const qint64 id = chatId.toLongLong();
    chat.insert(QStringLiteral("id"), id);
    // The type follows the id: 123 is private, -456 is a group, and -1001234567890 is a
    // supergroup.
    chat.insert(QStringLiteral("type"), id > 0 ? QStringLiteral("private")
                    : id <= -1000000000000LL ? QStringLiteral("supergroup")
                                             : QStringLiteral("group"));
    return chat;
}

bool isKnownChatShape(const QString& chatId)
{
    // Numeric ids have no leading zero and at most 19 digits; names have 5 to 32 characters and
    // start with a letter.
    static const QRegularExpression numeric(QStringLiteral("^-?[1-9][0-9]{0,18}$"));
    static const QRegularExpression name(QStringLiteral("^@[A-Za-z][A-Za-z0-9_]{3,31}$"));
    return numeric.match(chatId).hasMatch() || name.match(chatId).hasMatch();
}

QJsonObject botUser(const QString& token)
{
    QJsonObject from;
    // The bot id is the number before the colon; handle has already checked the token's shape.
    from.insert(QStringLiteral("id"), token.section(QLatin1Char(':'), 0, 0).toLongLong());
    from.insert(QStringLiteral("is_bot"), true);
    from.insert(QStringLiteral("first_name"), QStringLiteral("Tidemarker stub"));
    from.insert(QStringLiteral("username"), QStringLiteral("tidemarker_stub_bot"));
    return from;
}

} // namespace

BotApi::Call BotApi::decode(const httplib::Request& request, const QString& token, const QString& method)
{
    Call call;
    call.httpMethod = QString::fromStdString(request.method);
    call.token = token;
    call.method = method;
    call.encoding = QStringLiteral("query");

    // httplib has already decoded the query and an urlencoded form into
    // params ("+" and %XX included); they arrive in one multimap.
    for (const auto& p : request.params)
        call.params.insert(QString::fromStdString(p.first), bytes(p.second));

    const std::string type = request.get_header_value("Content-Type");
    const QByteArray contentType = bytes(type).toLower();
    // For anything but POST the body is never read, so only query parameters count.
    if (request.method != "POST")
        return call;
    if (contentType.startsWith("application/x-www-form-urlencoded")) {
        call.encoding = QStringLiteral("form");
    } else if (contentType.startsWith("multipart/form-data")) {
        call.encoding = QStringLiteral("multipart");
        // Body fields are inserted after the query parameters, and QHash::insert replaces, so a
        // body value wins over a query value of the same name.
        for (const auto& f : request.files)
            call.params.insert(QString::fromStdString(f.first), bytes(f.second.content));
    } else if (contentType.startsWith("application/json")) {
        call.encoding = QStringLiteral("json");
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes(request.body), &err);
        // A top-level array or scalar is refused just like malformed JSON.
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            call.decodeError = QStringLiteral("Bad Request: can't parse JSON object");
            return call;
        }
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue v = it.value();
            // Nested objects and arrays are passed on as compact JSON text; null fields are
            // dropped, so the parameter counts as absent.
            if (v.isObject())
                call.params.insert(it.key(), QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            else if (v.isArray())
                call.params.insert(it.key(), QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
            else if (!v.isNull())
                call.params.insert(it.key(), jsonValueText(v));
        }
    } else if (!request.body.empty()) {
        call.decodeError = QStringLiteral("Bad Request: unsupported Content-Type");
    }
    return call;
}

bool BotApi::isWellFormedToken(const QString& token)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,20}:[A-Za-z0-9_-]{30,50}$"));
    return shape.match(token).hasMatch();
}

BotApi::BotApi(FloodControl* flood)
    : flood_(flood)
{
}

void BotApi::setOnlyToken(const QString& token)
{
    onlyToken_ = token;
}

BotApi::Reply BotApi::error(int status, const QString& description)
{
    Reply r;
    r.status = status;
    r.body.insert(QStringLiteral("ok"), false);
    r.body.insert(QStringLiteral("error_code"), status);
    r.body.insert(QStringLiteral("description"), description);
    return r;
}

BotApi::Reply BotApi::handle(const Call& call, const QDateTime& wallClock, FloodControl::Clock::time_point now)
{
    // The token is checked before the decode error, so a bad token gets 401 even with an
    // unreadable body; an empty onlyToken_ accepts any well-formed token.
    if (!isWellFormedToken(call.token) || (!onlyToken_.isEmpty() && call.token != onlyToken_))
        return error(401, QStringLiteral("Unauthorized"));
    if (!call.decodeError.isEmpty())
        return error(400, call.decodeError);
    // Method names are not case-sensitive on the real service.
    if (call.method.compare(QLatin1String("sendMessage"), Qt::CaseInsensitive) == 0)
        return sendMessage(call, wallClock, now);
    if (call.method.compare(QLatin1String("getMe"), Qt::CaseInsensitive) == 0)
        return getMe(call);
    // Method names other than these two get 404.
    return error(404, QStringLiteral("Not Found"));
}

BotApi::Reply BotApi::sendMessage(const Call& call, const QDateTime& wallClock, FloodControl::Clock::time_point now)
{
    // A missing chat_id reads as empty and is refused with the same text as an unknown chat.
    const QString chatId = QString::fromUtf8(call.params.value(QStringLiteral("chat_id"))).trimmed();
    if (chatId.isEmpty() || !isKnownChatShape(chatId))
        return error(400, QStringLiteral("Bad Request: chat not found"));

    const QByteArray raw = call.params.value(QStringLiteral("text"));
    // Checked on the raw bytes, because fromUtf8 would quietly replace bad sequences.
    if (!isUtf8(raw))
        return error(400, QStringLiteral("Bad Request: text must be encoded in UTF-8"));

    const QString parseMode = QString::fromUtf8(call.params.value(QStringLiteral("parse_mode")));
    QString text = QString::fromUtf8(raw);
    QJsonArray entities;
    // Only legacy Markdown is parsed into entities; MarkdownV2 and HTML are accepted, but their
    // text is returned unchanged and without entities.
    if (parseMode.compare(QLatin1String("Markdown"), Qt::CaseInsensitive) == 0) {
        const LegacyMarkdown::Result md = LegacyMarkdown::parse(raw);
        if (!md.ok)
            return error(400, QStringLiteral("Bad Request: can't parse entities: ") + md.error);
        text = md.text;
        for (const LegacyMarkdown::Entity& e : md.entities) {
            QJsonObject o;
            o.insert(QStringLiteral("offset"), e.offset);
            o.insert(QStringLiteral("length"), e.length);
            o.insert(QStringLiteral("type"), e.type);
            if (!e.url.isEmpty())
                o.insert(QStringLiteral("url"), e.url);
            if (!e.language.isEmpty())
                o.insert(QStringLiteral("language"), e.language);
            entities.append(o);
        }
    } else if (!parseMode.isEmpty() && parseMode.compare(QLatin1String("MarkdownV2"), Qt::CaseInsensitive) != 0
               && parseMode.compare(QLatin1String("HTML"), Qt::CaseInsensitive) != 0) {
        return error(400, QStringLiteral("Bad Request: unsupported parse_mode"));
    }

    // Emptiness and length are measured after markup is removed; the length counts UTF-16 units of
    // the QString.
    if (text.trimmed().isEmpty())
        return error(400, QStringLiteral("Bad Request: message text is empty"));
    if (text.size() > maxTextLength)
        return error(400, QStringLiteral("Bad Request: message is too long"));

    if (flood_) {
        // The flood key is token plus chat, the same key as the message counter, so a refused
        // message never uses up an id.
        const int wait = flood_->admit(call.token + QLatin1Char('/') + chatId, now);
        if (wait > 0) {
            Reply r = error(429, QStringLiteral("Too Many Requests: retry after %1").arg(wait));
            QJsonObject parameters;
            parameters.insert(QStringLiteral("retry_after"), wait);
            r.body.insert(QStringLiteral("parameters"), parameters);
            r.retryAfter = wait;
            return r;
        }
    }

    int messageId;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids start at 1 for each token and chat pair; only the increment needs the lock, because
        // FloodControl has its own.
        messageId = ++lastMessageId_[call.token + QLatin1Char('/') + chatId];
    }

    QJsonObject result;
    result.insert(QStringLiteral("message_id"), messageId);
    result.insert(QStringLiteral("from"), botUser(call.token));
    result.insert(QStringLiteral("chat"), chatObject(chatId));
    result.insert(QStringLiteral("date"), wallClock.toSecsSinceEpoch());
    result.insert(QStringLiteral("text"), text);
    if (!entities.isEmpty())
        result.insert(QStringLiteral("entities"), entities);

    Reply r;
    r.messageId = messageId;
    r.body.insert(QStringLiteral("ok"), true);
    r.body.insert(QStringLiteral("result"), result);
    return r;
}

BotApi::Reply BotApi::getMe(const Call& call) const
{
    Reply r;
    r.body.insert(QStringLiteral("ok"), true);
    r.body.insert(QStringLiteral("result"), botUser(call.token));
    return r;
}
