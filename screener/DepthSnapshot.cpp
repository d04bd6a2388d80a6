/*
 * Turns the body of a REST depth snapshot into a DepthSnapshot with RapidJSON and the shared
 * DepthParse readers, stopping at the first problem and putting its reason in `error`.
 */
#include "DepthSnapshot.h"

#include "DepthParse.h"

#include <rapidjson/error/en.h>

bool DepthSnapshot::parse(const QByteArray& body, DepthSnapshot* snapshot, QString* error)
{
    rapidjson::Document doc;
    doc.Parse(body.constData(), size_t(body.size()));
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = doc.HasParseError() ? QString::fromLatin1(rapidjson::GetParseError_En(doc.GetParseError()))
                                     : QStringLiteral("not a JSON object");
        return false;
    }
    if (!DepthParse::readId(doc, "lastUpdateId", &snapshot->lastUpdateId)) {
        *error = QStringLiteral("no \"lastUpdateId\"");
        return false;
    }
    // A single level with a non-positive price or a negative quantity fails the whole snapshot,
    // and the fields read before the failure stay written.
    if (!DepthParse::readLevels(doc, "bids", &snapshot->bids) || !DepthParse::readLevels(doc, "asks", &snapshot->asks)) {
        *error = QStringLiteral("malformed \"bids\" or \"asks\"");
        return false;
    }
    return true;
}
