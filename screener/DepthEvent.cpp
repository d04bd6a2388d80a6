#include "DepthEvent.h"

#include "DepthParse.h"

#include <cstring>

#include <rapidjson/error/en.h>

bool DepthEvent::parse(const QByteArray& frame, DepthEvent* event, QString* error)
{
    rapidjson::Document doc;
    doc.Parse(frame.constData(), size_t(frame.size()));
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = doc.HasParseError() ? QString::fromLatin1(rapidjson::GetParseError_En(doc.GetParseError()))
                                     : QStringLiteral("not a JSON object");
        return false;
    }
    const rapidjson::Value* o = &doc;
    const auto data = doc.FindMember("data");
    if (data != doc.MemberEnd()) {
        if (!data->value.IsObject()) {
            *error = QStringLiteral("\"data\" is not an object");
            return false;
        }
        o = &data->value;
    }
    return DepthParse::readEvent(*o, event, error);
}

bool DepthParse::readEvent(const rapidjson::Value& object, DepthEvent* event, QString* error)
{
    const rapidjson::Value* o = &object;
    if (!o->IsObject()) {
        *error = QStringLiteral("not a JSON object");
        return false;
    }
    const auto type = o->FindMember("e");
    const bool isDepth = type != o->MemberEnd() && type->value.IsString()
        && std::strcmp(type->value.GetString(), "depthUpdate") == 0;
    if (!isDepth) {
        *error = type != o->MemberEnd() && type->value.IsString()
            ? QStringLiteral("event \"%1\"").arg(QString::fromUtf8(type->value.GetString()))
            : QStringLiteral("not a depth event");
        return false;
    }
    if (!DepthParse::readId(*o, "U", &event->firstId) || !DepthParse::readId(*o, "u", &event->lastId)
        || event->firstId > event->lastId) {
        *error = QStringLiteral("missing or inconsistent update ids");
        return false;
    }
    event->previousId = -1;
    if (o->HasMember("pu") && !DepthParse::readId(*o, "pu", &event->previousId)) {
        *error = QStringLiteral("\"pu\" is not a number");
        return false;
    }
    if (!DepthParse::readLevels(*o, "b", &event->bids) || !DepthParse::readLevels(*o, "a", &event->asks)) {
        *error = QStringLiteral("malformed \"b\" or \"a\"");
        return false;
    }
    return true;
}
