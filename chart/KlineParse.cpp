/*
 * Turns the exchange's kline JSON into CandlesSymbol values. readPage checks a REST reply row by
 * row, and the two readEvent overloads read one stream event, from a parsed object or from raw
 * frame bytes. All of them use the same small readers, which refuse wrongly typed, negative or
 * non-finite values and any candle that closes before it opens. On failure they set an error text,
 * and a page is left empty.
 */
#include "KlineParse.h"

#include "DepthParse.h"

#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>

namespace {

// Prices and volumes: decimal strings (numbers accepted), finite, not negative.
bool readAmount(const rapidjson::Value& v, double* out)
{
    return DepthParse::toNumber(v, out) && std::isfinite(*out) && *out >= 0;
}

bool readTime(const rapidjson::Value& v, quint64* out)
{
    // Only unsigned 64-bit integers pass, so a time sent as a string or as a negative number fails
    // the whole row.
    if (!v.IsUint64())
        return false;
    *out = v.GetUint64();
    return true;
}

// The trade count is an integer on the REST side and may come as any number
// on the stream; a fraction is cut off.
bool readTrades(const rapidjson::Value& v, qint32* out)
{
    if (!v.IsNumber())
        return false;
    const double n = v.GetDouble();
    // Written as !(n >= 0) so that NaN also fails; anything above the qint32 maximum is refused
    // rather than wrapped, and 12.9 is stored as 12.
    if (!(n >= 0) || n > double(std::numeric_limits<qint32>::max()))
        return false;
    *out = qint32(n);
    return true;
}

bool consistent(const CandlesSymbol& c)
{
    // Equal open and close times are accepted.
    return c.closeTime >= c.openTime;
}

bool parseDocument(const QByteArray& bytes, rapidjson::Document* doc, QString* error)
{
    doc->Parse(bytes.constData(), size_t(bytes.size()));
    if (doc->HasParseError()) {
        *error = QString::fromLatin1(rapidjson::GetParseError_En(doc->GetParseError()));
        return false;
    }
    return true;
}

} // namespace

bool KlineParse::readPage(const QByteArray& body, QVector<CandlesSymbol>* page, QString* error)
{
    // Cleared first, so the caller never keeps rows from an earlier call, even when parsing fails.
    page->clear();
    rapidjson::Document doc;
    if (!parseDocument(body, &doc, error))
        return false;
    if (!doc.IsArray()) {
        *error = QStringLiteral("not a JSON array");
        return false;
    }
    page->reserve(int(doc.Size()));
    int row = 0;
    for (const auto& r : doc.GetArray()) {
        CandlesSymbol c;
        // A row needs at least nine entries and extras are ignored; the && chain stops at the
        // first field that fails.
        const bool ok = r.IsArray() && r.Size() >= 9 && readTime(r[0], &c.openTime) && readAmount(r[1], &c.open)
            && readAmount(r[2], &c.high) && readAmount(r[3], &c.low) && readAmount(r[4], &c.close)
            && readAmount(r[5], &c.volume) && readTime(r[6], &c.closeTime) && readAmount(r[7], &c.quoteVolume)
            && readTrades(r[8], &c.trades) && consistent(c);
        if (!ok) {
            *error = QStringLiteral("row %1 is not a kline").arg(row);
            page->clear();
            return false;
        }
        page->append(c);
        ++row;
    }
    return true;
}

bool KlineParse::readEvent(const rapidjson::Value& event, CandlesSymbol* candle, QString* error)
{
    if (!event.IsObject()) {
        *error = QStringLiteral("not a JSON object");
        return false;
    }
    const auto k = event.FindMember("k");
    if (k == event.MemberEnd() || !k->value.IsObject()) {
        *error = QStringLiteral("no \"k\" object");
        return false;
    }
    const rapidjson::Value& o = k->value;
    const auto field = [&o](const char* key) -> const rapidjson::Value* {
        const auto it = o.FindMember(key);
        return it == o.MemberEnd() ? nullptr : &it->value;
    };
    const char* const keys[] = {"t", "T", "o", "c", "h", "l", "v", "q", "n"};
    const rapidjson::Value* v[9];
    for (int i = 0; i < 9; ++i) {
        v[i] = field(keys[i]);
        if (!v[i]) {
            *error = QStringLiteral("no \"%1\" in \"k\"").arg(QLatin1String(keys[i]));
            return false;
        }
    }
    CandlesSymbol c;
    if (!readTime(*v[0], &c.openTime) || !readTime(*v[1], &c.closeTime) || !readAmount(*v[2], &c.open)
        || !readAmount(*v[3], &c.close) || !readAmount(*v[4], &c.high) || !readAmount(*v[5], &c.low)
        || !readAmount(*v[6], &c.volume) || !readAmount(*v[7], &c.quoteVolume) || !readTrades(*v[8], &c.trades)
        || !consistent(c)) {
        *error = QStringLiteral("unreadable kline values");
        return false;
    }
    *candle = c;
    return true;
}

bool KlineParse::readEvent(const QByteArray& frame, CandlesSymbol* candle, QString* error)
{
    rapidjson::Document doc;
    if (!parseDocument(frame, &doc, error))
        return false;
    // A "data" member is taken as the combined stream's envelope; an object without one is read as
    // the event itself.
    if (doc.IsObject()) {
        const auto data = doc.FindMember("data");
        if (data != doc.MemberEnd())
            return readEvent(data->value, candle, error);
    }
    return readEvent(doc, candle, error);
}
