#pragma once

#include "DepthLevel.h"

#include <rapidjson/document.h>

#include <charconv>

struct DepthEvent;
class QString;

// Readers for the exchange's depth messages. They arrive by the thousand
// every second, so they are read with RapidJSON straight from the UTF-8
// bytes rather than through QJsonDocument's allocating tree.
namespace DepthParse {

// Prices and quantities come as decimal strings; numbers are accepted too.
inline bool toNumber(const rapidjson::Value& v, double* out)
{
    if (v.IsString()) {
        // from_chars, unlike strtod, ignores the locale's decimal comma.
        const char* text = v.GetString();
        const char* end = text + v.GetStringLength();
        const auto result = std::from_chars(text, end, *out);
        return result.ec == std::errc() && result.ptr == end;
    }
    if (v.IsNumber()) {
        *out = v.GetDouble();
        return true;
    }
    return false;
}

inline bool readId(const rapidjson::Value& object, const char* key, qint64* out)
{
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsInt64())
        return false;
    *out = it->value.GetInt64();
    return true;
}

inline bool readLevels(const rapidjson::Value& object, const char* key, DepthLevels* levels)
{
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsArray())
        return false;
    const auto& array = it->value;
    levels->clear();
    levels->reserve(array.Size());
    for (const auto& entry : array.GetArray()) {
        DepthLevel level;
        if (!entry.IsArray() || entry.Size() < 2 || !toNumber(entry[0], &level.price)
            || !toNumber(entry[1], &level.quantity) || !(level.price > 0) || !(level.quantity >= 0))
            return false;
        level.quantity += 0.0; // "-0" is a removal like "0", and reads the same
        levels->push_back(level);
    }
    return true;
}

// Reads a raw diff event (the object with "e":"depthUpdate").
bool readEvent(const rapidjson::Value& object, DepthEvent* event, QString* error);

// The same straight from the text of a raw event or of a combined-stream
// envelope, without building a document: one pass over the bytes, numbers
// converted where they lie, the event's level arrays reused. Returns false
// for anything it does not take in (malformed text, escapes in strings,
// another event); the document readers then say what was wrong.
bool readEventText(const char* begin, const char* end, DepthEvent* event);

} // namespace DepthParse
