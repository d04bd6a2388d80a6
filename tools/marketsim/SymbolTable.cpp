/*
 * Builds one market's symbol list from a tab-separated resource and serves it as an exchangeInfo
 * reply. parse fills symbols_ and index_ (symbol name to position in symbols_) together, then
 * renders the whole symbols array once into symbolsJson_. load picks the resource by market kind,
 * parses it, and can cut the list to requested names, rebuilding index and JSON to match. update
 * replaces one entry and re-renders the cached array, so exchangeInfo only wraps that array in a
 * header with the server time and weight limit. Pointers from find are into symbols_, so a later
 * load or parse invalidates them.
 */
#include "SymbolTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

bool SymbolTable::load(MarketKind kind, const QStringList& only, QStringList* missing, QString* error)
{
    // The resource is chosen by kind alone; the same kind is passed on to parse, which fixes the
    // column count and the JSON shape.
    const QString path = kind == MarketKind::Spot ? QStringLiteral(":/marketsim/spot-symbols.tsv")
                                                  : QStringLiteral(":/marketsim/futures-symbols.tsv");
    QFile file(path);
    // error is written without a null check, so callers must always pass one; missing may be null.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // On a parse failure the table keeps the entries read before the bad line, and load returns
    // before any filtering.
    if (!parse(kind, file.readAll(), error))
        return false;
    if (!only.isEmpty()) {
        // Requested names are trimmed and upper-cased, but listed symbols are compared as written,
        // e.g. " btcusdt " matches only "BTCUSDT".
        QSet<QString> wanted;
        for (const QString& name : only)
            wanted.insert(name.trimmed().toUpper());
        QVector<SymbolInfo> kept;
        // remove succeeds once per name, so a symbol listed twice is kept only at its first
        // occurrence; kept entries stay in file order, not in the order of `only`.
        for (const SymbolInfo& s : qAsConst(symbols_))
            if (wanted.remove(s.symbol))
                kept.append(s);
        // What is left in wanted is every requested name the file lacks, in QSet order, which is
        // unspecified.
        if (missing)
            *missing = QStringList(wanted.begin(), wanted.end());
        symbols_ = kept;
        // Filtering shifts positions, so the index is rebuilt from scratch rather than patched.
        index_.clear();
        for (int i = 0; i < symbols_.size(); ++i)
            index_.insert(symbols_[i].symbol, i);
        buildSymbolsJson();
    }
    return true;
}

bool SymbolTable::parse(MarketKind kind, const QByteArray& text, QString* error)
{
    kind_ = kind;
    symbols_.clear();
    index_.clear();
    // Spot rows need 10 fields; futures rows add pair, contract type and two precisions for 14.
    // Extra fields are ignored.
    const int columns = kind == MarketKind::Spot ? 10 : 14;
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        // The trimmed copy only decides whether to skip a blank or "#" line; fields come from the
        // raw line, so lineNo still counts skipped lines.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = raw.split('\t');
        if (f.size() < columns) {
            *error = QStringLiteral("symbol list line %1 has %2 columns, %3 expected").arg(lineNo).arg(f.size()).arg(columns);
            return false;
        }
        SymbolInfo s;
        s.symbol = QString::fromUtf8(f[0]);
        s.status = QString::fromLatin1(f[1]);
        s.baseAsset = QString::fromUtf8(f[2]);
        s.quoteAsset = QString::fromUtf8(f[3]);
        s.tickSizeText = f[4];
        s.minPriceText = f[5];
        s.maxPriceText = f[6];
        s.stepSizeText = f[7];
        s.minQtyText = f[8];
        // Trimmed because in spot rows this field ends the line and may carry a trailing "\r" from
        // CRLF text; f[13] is trimmed for the same reason.
        s.maxQtyText = f[9].trimmed();
        if (kind == MarketKind::Futures) {
            s.pair = QString::fromUtf8(f[10]);
            s.contractType = QString::fromLatin1(f[11]);
            s.pricePrecision = f[12].toInt();
            s.quantityPrecision = f[13].trimmed().toInt();
        }
        s.tick = Decimal::parseStep(s.tickSizeText);
        s.step = Decimal::parseStep(s.stepSizeText);
        // Pairs not yet trading may list a zero step ("0"); they are served
        // as listed and only need some step for their (empty) market.
        if (!s.trading()) {
            // A pair that is not TRADING gets a fixed fallback for an unusable tick or step, while
            // its listed text is still what the reply shows.
            if (!s.tick.isValid())
                s.tick = Decimal::Step{1, 8};
            if (!s.step.isValid())
                s.step = Decimal::Step{1, 8};
        }
        // A TRADING pair without a valid tick and step fails the whole parse.
        if (!s.tick.isValid() || !s.step.isValid()) {
            *error = QStringLiteral("symbol list line %1 (%2) has no usable tick or step size").arg(lineNo).arg(s.symbol);
            return false;
        }
        // If a symbol repeats, insert replaces the index value, so find and update reach the last
        // occurrence while symbols_ holds both.
        index_.insert(s.symbol, symbols_.size());
        symbols_.append(s);
    }
    buildSymbolsJson();
    return true;
}

// The entry is looked up by info.symbol and replaced whole, so the index stays correct; each call
// re-renders the entire array.
bool SymbolTable::update(const SymbolInfo& info)
{
    const auto it = index_.constFind(info.symbol);
    if (it == index_.constEnd())
        return false;
    symbols_[*it] = info;
    buildSymbolsJson();
    return true;
}

const SymbolInfo* SymbolTable::find(const QString& symbol) const
{
    const auto it = index_.constFind(symbol);
    return it == index_.constEnd() ? nullptr : &symbols_[*it];
}

void SymbolTable::buildSymbolsJson()
{
    // Filter values are the listed texts, not values re-derived from tick and step.
    QJsonArray array;
    for (const SymbolInfo& s : qAsConst(symbols_)) {
        const QJsonArray filters = {
            QJsonObject{{QStringLiteral("filterType"), QStringLiteral("PRICE_FILTER")},
                        {QStringLiteral("minPrice"), QString::fromLatin1(s.minPriceText)},
                        {QStringLiteral("maxPrice"), QString::fromLatin1(s.maxPriceText)},
                        {QStringLiteral("tickSize"), QString::fromLatin1(s.tickSizeText)}},
            QJsonObject{{QStringLiteral("filterType"), QStringLiteral("LOT_SIZE")},
                        {QStringLiteral("minQty"), QString::fromLatin1(s.minQtyText)},
                        {QStringLiteral("maxQty"), QString::fromLatin1(s.maxQtyText)},
                        {QStringLiteral("stepSize"), QString::fromLatin1(s.stepSizeText)}},
        };
        QJsonObject o;
        o.insert(QStringLiteral("symbol"), s.symbol);
        if (kind_ == MarketKind::Futures) {
            o.insert(QStringLiteral("pair"), s.pair);
            // A contract type of "NONE" is sent as an empty string.
            o.insert(QStringLiteral("contractType"), s.contractType == QLatin1String("NONE") ? QString() : s.contractType);
        }
        o.insert(QStringLiteral("status"), s.status);
        o.insert(QStringLiteral("baseAsset"), s.baseAsset);
        o.insert(QStringLiteral("quoteAsset"), s.quoteAsset);
        if (kind_ == MarketKind::Futures) {
            // Futures pairs report their quote asset as the margin asset; both precisions below
            // are fixed at 8 for every pair.
            o.insert(QStringLiteral("marginAsset"), s.quoteAsset);
            o.insert(QStringLiteral("pricePrecision"), s.pricePrecision);
            o.insert(QStringLiteral("quantityPrecision"), s.quantityPrecision);
        }
        o.insert(QStringLiteral("baseAssetPrecision"), 8);
        o.insert(QStringLiteral("quotePrecision"), 8);
        o.insert(QStringLiteral("filters"), filters);
        if (kind_ == MarketKind::Spot) {
            o.insert(QStringLiteral("orderTypes"), QJsonArray{QStringLiteral("LIMIT"), QStringLiteral("LIMIT_MAKER"), QStringLiteral("MARKET")});
            o.insert(QStringLiteral("isSpotTradingAllowed"), true);
            o.insert(QStringLiteral("permissions"), QJsonArray{QStringLiteral("SPOT")});
        } else {
            o.insert(QStringLiteral("orderTypes"), QJsonArray{QStringLiteral("LIMIT"), QStringLiteral("MARKET")});
            o.insert(QStringLiteral("timeInForce"), QJsonArray{QStringLiteral("GTC"), QStringLiteral("IOC"), QStringLiteral("FOK")});
        }
        array.append(o);
    }
    // Compact output keeps the cached array small, since every exchangeInfo reply copies it.
    symbolsJson_ = QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray SymbolTable::exchangeInfo(qint64 serverTime, int weightLimit) const
{
    QByteArray out;
    // The 512 spare bytes leave room for the header fields written before the cached array.
    out.reserve(symbolsJson_.size() + 512);
    out += "{\"timezone\":\"UTC\",\"serverTime\":";
    out += QByteArray::number(serverTime);
    if (kind_ == MarketKind::Futures)
        out += ",\"futuresType\":\"U_MARGINED\"";
    out += ",\"rateLimits\":[{\"rateLimitType\":\"REQUEST_WEIGHT\",\"interval\":\"MINUTE\",\"intervalNum\":1,\"limit\":";
    out += QByteArray::number(weightLimit);
    out += "}],\"exchangeFilters\":[],";
    if (kind_ == MarketKind::Futures)
        out += "\"assets\":[],";
    out += "\"symbols\":";
    out += symbolsJson_;
    out += '}';
    return out;
}
