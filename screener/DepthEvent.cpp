#include "DepthEvent.h"

#include "DepthParse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
bool readId(const QJsonObject& o, const char* key, qint64* out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    *out = qint64(v.toDouble());
    return true;
}
} // namespace

bool DepthEvent::parse(const QByteArray& frame, DepthEvent* event, QString* error)
{
    QJsonParseError jsonError{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &jsonError);
    if (!doc.isObject()) {
        *error = jsonError.error != QJsonParseError::NoError ? jsonError.errorString()
                                                             : QStringLiteral("not a JSON object");
        return false;
    }
    QJsonObject o = doc.object();
    if (o.contains(QLatin1String("data")))
        o = o.value(QLatin1String("data")).toObject();
    if (o.value(QLatin1String("e")).toString() != QLatin1String("depthUpdate")) {
        const QString type = o.value(QLatin1String("e")).toString();
        *error = type.isEmpty() ? QStringLiteral("not a depth event") : QStringLiteral("event \"%1\"").arg(type);
        return false;
    }
    if (!readId(o, "U", &event->firstId) || !readId(o, "u", &event->lastId) || event->firstId > event->lastId) {
        *error = QStringLiteral("missing or inconsistent update ids");
        return false;
    }
    event->previousId = -1;
    if (o.contains(QLatin1String("pu")) && !readId(o, "pu", &event->previousId)) {
        *error = QStringLiteral("\"pu\" is not a number");
        return false;
    }
    if (!DepthParse::readLevels(o.value(QLatin1String("b")), &event->bids)
        || !DepthParse::readLevels(o.value(QLatin1String("a")), &event->asks)) {
        *error = QStringLiteral("malformed \"b\" or \"a\"");
        return false;
    }
    return true;
}
