#include "DepthEvent.h"

#include "DepthParse.h"

#include <cstring>

#include <rapidjson/error/en.h>

namespace {

// A reader of the depth event's own shape. It checks the JSON it walks and
// gives up (false) on anything else, so that only the document reader
// speaks about bad frames.
class EventScanner
{
public:
    EventScanner(const char* begin, const char* end)
        : p_(begin)
        , end_(end)
    {
    }

    bool readTop(DepthEvent* event)
    {
        Fields top;
        if (!readObject(event, &top, true))
            return false;
        skipSpace();
        if (p_ != end_)
            return false;
        // An envelope's own fields would have been read into the event too;
        // the exchange sends none, and the document reader ignores them.
        if (top.sawData && (top.hasFirst || top.hasLast || top.hasPrevious || top.hasBids || top.hasAsks))
            return false;
        const Fields& f = top.sawData ? data_ : top;
        if (!f.isDepth || !f.hasFirst || !f.hasLast || !f.hasBids || !f.hasAsks || event->firstId > event->lastId)
            return false;
        if (!f.hasPrevious)
            event->previousId = -1;
        return true;
    }

private:
    struct Fields
    {
        bool isDepth = false, hasFirst = false, hasLast = false, hasPrevious = false, hasBids = false,
             hasAsks = false, sawData = false;
    };

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool expect(char c)
    {
        skipSpace();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    // A string without escapes: its bytes between the quotes.
    bool readString(const char** begin, const char** end)
    {
        if (!expect('"'))
            return false;
        *begin = p_;
        while (p_ != end_ && *p_ != '"') {
            if (*p_ == '\\' || static_cast<unsigned char>(*p_) < 0x20)
                return false;
            ++p_;
        }
        if (p_ == end_)
            return false;
        *end = p_++;
        return true;
    }

    static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    // The end of the JSON number at p_, or null. from_chars alone would also
    // take "inf", "nan", "01" and "1.", which are not JSON: a frame holding
    // them must go to the document reader, which refuses it.
    const char* numberEnd(bool* integer) const
    {
        const char* q = p_;
        if (q != end_ && *q == '-')
            ++q;
        if (q == end_ || !isDigit(*q))
            return nullptr;
        if (*q++ != '0')
            while (q != end_ && isDigit(*q))
                ++q;
        *integer = true;
        if (q != end_ && *q == '.') {
            *integer = false;
            const char* digits = ++q;
            while (q != end_ && isDigit(*q))
                ++q;
            if (q == digits)
                return nullptr;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            *integer = false;
            ++q;
            if (q != end_ && (*q == '+' || *q == '-'))
                ++q;
            const char* digits = q;
            while (q != end_ && isDigit(*q))
                ++q;
            if (q == digits)
                return nullptr;
        }
        return q;
    }

    // A JSON number read whole into `out`: false when it is not one, or
    // beyond what T holds.
    template <class T>
    bool readJsonNumber(T* out, bool integerOnly)
    {
        bool integer = false;
        const char* e = numberEnd(&integer);
        if (!e || (integerOnly && !integer))
            return false;
        const auto r = std::from_chars(p_, e, *out);
        if (r.ec != std::errc() || r.ptr != e)
            return false;
        p_ = e;
        return true;
    }

    bool readInteger(qint64* out)
    {
        skipSpace();
        return readJsonNumber(out, true);
    }

    bool readNumber(double* out)
    {
        skipSpace();
        if (p_ != end_ && *p_ == '"') {
            if (quotedDecimal(out))
                return true;
            const char *b, *e;
            if (!readString(&b, &e))
                return false;
            return decimal(b, e, out);
        }
        return readJsonNumber(out, false);
    }

    // The digits at `p`, up to eight, read at once from the eight bytes
    // there (which must exist): returns how many, and puts their value in
    // `value`. Prices and quantities are a few digits, a point and a few
    // more, so a number takes two of these and no loop over its characters.
    static int digitRun(const char* p, quint32* value)
    {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        quint64 v;
        std::memcpy(&v, p, 8);
        // Nonzero in the first byte that is not a digit (0x30..0x39: high
        // half 3, and still 3 after adding 6); a carry out of a byte only
        // disturbs the bytes after it.
        const quint64 other = ((v & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030)
            | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
        const int n = other ? __builtin_ctzll(other) >> 3 : 8;
        if (n == 0) {
            *value = 0;
            return 0;
        }
        // The digits moved to the top, below them zeros: the same value.
        // What the subtraction borrows from the bytes after them goes out.
        v = (v - 0x3030303030303030) << (8 * (8 - n));
        v = v * 10 + (v >> 8); // pairs of digits
        v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)))
             + (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))))
            >> 32;
        *value = quint32(v);
        return n;
#else
        Q_UNUSED(p)
        *value = 0;
        return 0;
#endif
    }

    // The digits from `q` on, up to `limit`, appended to `mantissa`; `q`
    // stops at the first that is not one.
    static void readDigits(const char*& q, const char* limit, quint64& mantissa)
    {
        static constexpr quint64 kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        quint32 run;
        while (limit - q >= 8) {
            const int n = digitRun(q, &run);
            mantissa = mantissa * kTen[n] + run;
            q += n;
            if (n < 8)
                return;
        }
        while (q != limit && isDigit(*q))
            mantissa = mantissa * 10 + quint64(*q++ - '0');
    }

    // The common case in one pass over the text: a quoted plain decimal read
    // while looking for its closing quote. Anything else (and nothing is
    // consumed then) takes the general way below, which gives the same value.
    bool quotedDecimal(double* out)
    {
        static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
        const char* q = p_ + 1;
        quint64 mantissa = 0;
        const char* whole = q;
        // Twenty digits at most: one more than a number may have.
        readDigits(q, q + std::min<long>(long(end_ - q), 20), mantissa);
        const long wholeDigits = long(q - whole);
        long fraction = 0;
        if (wholeDigits == 0 || wholeDigits > 19)
            return false;
        if (q != end_ && *q == '.') {
            const char* first = ++q;
            readDigits(q, q + std::min<long>(long(end_ - q), 19 - wholeDigits + 1), mantissa);
            fraction = long(q - first);
            if (fraction == 0 || wholeDigits + fraction > 19)
                return false;
        }
        if (q == end_ || *q != '"' || mantissa > (quint64(1) << 53))
            return false;
        *out = double(mantissa) / kPow10[fraction];
        p_ = q + 1;
        return true;
    }

    // Prices and quantities are plain decimals ("27123.45", "0.00100000"):
    // digits into an integer, then one division by a power of ten, which is
    // exact and correctly rounded while both fit a double's 53 bits. That is
    // the result from_chars gives, which reads everything else.
    static bool decimal(const char* b, const char* e, double* out)
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        quint64 mantissa = 0;
        int digits = 0, fraction = -1;
        const char* p = b;
        for (; p != e; ++p) {
            const char c = *p;
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + quint64(c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0 && digits > 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (p == e && digits > 0 && digits <= 19 && fraction != 0 && mantissa <= (quint64(1) << 53)) {
            *out = double(mantissa) / kPow10[fraction < 0 ? 0 : fraction];
            return true;
        }
        const auto r = std::from_chars(b, e, *out);
        return r.ec == std::errc() && r.ptr == e && b != e;
    }

    bool readLevels(DepthLevels* levels)
    {
        levels->clear();
        if (!expect('['))
            return false;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            DepthLevel level;
            if (!expect('[') || !readNumber(&level.price) || !expect(',') || !readNumber(&level.quantity))
                return false;
            // Entries may carry more than the two values the book reads.
            skipSpace();
            while (p_ != end_ && *p_ == ',') {
                ++p_;
                if (!skipValue(0))
                    return false;
                skipSpace();
            }
            if (!expect(']') || !(level.price > 0) || !(level.quantity >= 0))
                return false;
            level.quantity += 0.0; // "-0" is a removal like "0", and reads the same
            levels->push_back(level);
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_++ != ',')
                return false;
        }
    }

    // The four hex digits at `at` as a number, or -1.
    long hex4(const char* at) const
    {
        if (end_ - at < 4)
            return -1;
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = at[i];
            const int digit = isDigit(c) ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // An escape in a string, p_ on its backslash; leaves p_ on its last
    // character. Held to what JSON allows, a high surrogate paired with a
    // low one included.
    bool skipEscape()
    {
        if (++p_ == end_)
            return false;
        if (*p_ != 'u')
            return std::memchr("\"\\/bfnrt", *p_, 8) != nullptr;
        const long unit = hex4(p_ + 1);
        if (unit < 0)
            return false;
        p_ += 4;
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        if (end_ - p_ < 3 || p_[1] != '\\' || p_[2] != 'u')
            return false;
        const long low = hex4(p_ + 3);
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        p_ += 6;
        return true;
    }

    bool skipValue(int depth)
    {
        if (depth > 32)
            return false;
        skipSpace();
        if (p_ == end_)
            return false;
        const char c = *p_;
        if (c == '"') {
            ++p_;
            while (p_ != end_ && *p_ != '"') {
                if (static_cast<unsigned char>(*p_) < 0x20)
                    return false;
                if (*p_ == '\\' && !skipEscape())
                    return false;
                ++p_;
            }
            if (p_ == end_)
                return false;
            ++p_;
            return true;
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p_;
            skipSpace();
            if (p_ != end_ && *p_ == close) {
                ++p_;
                return true;
            }
            for (;;) {
                if (c == '{') {
                    const char *b, *e;
                    if (!readString(&b, &e) || !expect(':'))
                        return false;
                }
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
                if (p_ == end_)
                    return false;
                if (*p_ == close) {
                    ++p_;
                    return true;
                }
                if (*p_++ != ',')
                    return false;
            }
        }
        for (const char* word : {"true", "false", "null"}) {
            const size_t n = std::strlen(word);
            if (size_t(end_ - p_) >= n && std::memcmp(p_, word, n) == 0) {
                p_ += n;
                return true;
            }
        }
        double ignored;
        return readJsonNumber(&ignored, false);
    }

    static bool is(const char* b, const char* e, const char* key)
    {
        const size_t n = std::strlen(key);
        return size_t(e - b) == n && std::memcmp(b, key, n) == 0;
    }

    bool readObject(DepthEvent* event, Fields* f, bool top)
    {
        if (!expect('{'))
            return false;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            const char *b, *e;
            if (!readString(&b, &e) || !expect(':'))
                return false;
            bool ok;
            if (is(b, e, "e")) {
                const char *vb, *ve;
                ok = readString(&vb, &ve);
                f->isDepth = ok && is(vb, ve, "depthUpdate");
            } else if (is(b, e, "U")) {
                ok = f->hasFirst = readInteger(&event->firstId);
            } else if (is(b, e, "u")) {
                ok = f->hasLast = readInteger(&event->lastId);
            } else if (is(b, e, "pu")) {
                ok = f->hasPrevious = readInteger(&event->previousId);
            } else if (is(b, e, "b")) {
                ok = f->hasBids = readLevels(&event->bids);
            } else if (is(b, e, "a")) {
                ok = f->hasAsks = readLevels(&event->asks);
            } else if (top && is(b, e, "data")) {
                // The envelope's event: its fields are the ones that count.
                skipSpace();
                ok = f->sawData = p_ != end_ && *p_ == '{' && readObject(event, &data_, false);
            } else {
                ok = skipValue(0);
            }
            if (!ok)
                return false;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_++ != ',')
                return false;
        }
    }

    const char* p_;
    const char* end_;
    Fields data_;
};

} // namespace

bool DepthParse::readEventText(const char* begin, const char* end, DepthEvent* event)
{
    return EventScanner(begin, end).readTop(event);
}

bool DepthEvent::parse(const QByteArray& frame, DepthEvent* event, QString* error)
{
    if (DepthParse::readEventText(frame.constData(), frame.constData() + frame.size(), event))
        return true;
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
