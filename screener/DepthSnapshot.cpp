#include "DepthSnapshot.h"

#include "DepthParse.h"

#include <QJsonDocument>
#include <QJsonObject>

bool DepthSnapshot::parse(const QByteArray& body, DepthSnapshot* snapshot, QString* error)
{
    QJsonParseError jsonError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &jsonError);
    if (!doc.isObject()) {
        *error = jsonError.error != QJsonParseError::NoError ? jsonError.errorString()
                                                             : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QLatin1String("lastUpdateId"));
    if (!id.isDouble()) {
        *error = QStringLiteral("no \"lastUpdateId\"");
        return false;
    }
    snapshot->lastUpdateId = qint64(id.toDouble());
    if (!DepthParse::readLevels(o.value(QLatin1String("bids")), &snapshot->bids)
        || !DepthParse::readLevels(o.value(QLatin1String("asks")), &snapshot->asks)) {
        *error = QStringLiteral("malformed \"bids\" or \"asks\"");
        return false;
    }
    return true;
}
