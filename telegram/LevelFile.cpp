/*
 * Keeps the store's spot and futures level lists in a JSON file. start loads it once through
 * decode and fromJson, then a timer calls save every kCheckMs. save writes through encode and
 * toJson only when the lists differ from savedSpot_ and savedFutures_, the copies of what the file
 * last held. A file that cannot be parsed, or that has entries left out, is first copied by
 * keepAside to path_ plus ".bad". When that copy or the read itself fails, writable_ turns false
 * and save writes nothing for the rest of the run.
 */
#include "LevelFile.h"

#include "Data.h"
#include "Log.h"
#include "Setting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace {

// The two top-level keys; encode and decode must use the same ones, or a saved file reads back
// with no levels.
const QLatin1String kSpot("spot");
const QLatin1String kFutures("futures");

QJsonArray toJson(const QVector<SymbolLebel>& levels)
{
    QJsonArray out;
    for (const SymbolLebel& level : levels) {
        // The price as text, in the shortest form that reads back as exactly
        // the same number: a level fires at its price to the last digit.
        out.append(QJsonObject{{QStringLiteral("symbol"), level.symbol},
                               {QStringLiteral("below"), level.below},
                               {QStringLiteral("price"),
                                QString::number(level.price, 'f', QLocale::FloatingPointShortest)}});
    }
    return out;
}

// The levels of one array; what is no level is counted, not guessed at.
QVector<SymbolLebel> fromJson(const QJsonValue& value, int& skipped)
{
    QVector<SymbolLebel> out;
    // A missing key is no error and counts nothing; any other value that is not an array counts as
    // one skipped entry, however much it held.
    if (value.isUndefined())
        return out;
    if (!value.isArray()) {
        ++skipped;
        return out;
    }
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        SymbolLebel level;
        level.symbol = o.value(QLatin1String("symbol")).toString();
        const QJsonValue below = o.value(QLatin1String("below"));
        // An absent or non-whole "below" becomes undecided - 1, a value the direction check never
        // accepts, so such an entry is skipped.
        level.below = below.toInt(SymbolLebel::undecided - 1);
        bool ok = false;
        // The price must be a JSON string, as toJson writes it; a bare JSON number gives an empty
        // text here, ok stays false and the entry is skipped.
        level.price = o.value(QLatin1String("price")).toString().toDouble(&ok);
        const bool direction = below.isDouble() && (level.below == SymbolLebel::undecided || level.below == 0
                                                    || level.below == 1);
        // Zero, negative, infinite and NaN prices are all skipped; the negated comparison rejects
        // NaN as well.
        if (level.symbol.isEmpty() || !direction || !ok || !std::isfinite(level.price) || !(level.price > 0)) {
            ++skipped;
            continue;
        }
        out.append(level);
    }
    return out;
}

} // namespace

LevelFile::LevelFile(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &LevelFile::save);
}

QString LevelFile::defaultPath()
{
    return QStringLiteral("./data/levels.json");
}

QByteArray LevelFile::encode(const QVector<SymbolLebel>& spot, const QVector<SymbolLebel>& futures)
{
    return QJsonDocument(QJsonObject{{kSpot, toJson(spot)}, {kFutures, toJson(futures)}}).toJson(QJsonDocument::Indented);
}

bool LevelFile::decode(const QByteArray& text, QVector<SymbolLebel>& spot, QVector<SymbolLebel>& futures, int* skipped,
                       QString* why)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Both a parse error and valid JSON whose top level is not an object end here; only a parse
    // error has an offset to report.
    if (!doc.isObject()) {
        if (why)
            *why = error.error != QJsonParseError::NoError
                ? QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)
                : QStringLiteral("not a JSON object");
        return false;
    }
    // One count for both arrays, so skipped reports their sum.
    int bad = 0;
    spot = fromJson(doc.object().value(kSpot), bad);
    futures = fromJson(doc.object().value(kFutures), bad);
    if (skipped)
        *skipped = bad;
    return true;
}

void LevelFile::start(Data* data)
{
    data_ = data;
    // load runs before the timer starts, so the first save compares against what was just read and
    // does not rewrite an unchanged file.
    load();
    timer_->start(kCheckMs);
}

void LevelFile::load()
{
    QFile file(path_);
    // No file yet: nothing is read and writable_ stays true, so the first change creates the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        writable_ = false;
        qCWarning(lcTelegram).noquote() << "price levels:" << path_ << "cannot be read:" << file.errorString()
                                        << "- the levels in it are not used, and the file is left as it is";
        return;
    }
    const QByteArray raw = file.readAll();
    // A blank file is treated like a missing one: the store's lists stay as they are and the saved
    // copies stay empty, so any level already in the store is written at the first look.
    if (raw.trimmed().isEmpty())
        return;
    QVector<SymbolLebel> spot;
    QVector<SymbolLebel> futures;
    int skipped = 0;
    QString why;
    if (!decode(raw, spot, futures, &skipped, &why)) {
        // The store keeps its lists. If the copy succeeds, the next save replaces the unreadable
        // file with them; otherwise writable_ is false and the file stays untouched.
        keepAside(raw, QStringLiteral("it is not a level file (%1); no level was read").arg(why));
        return;
    }
    if (skipped > 0)
        keepAside(raw, QStringLiteral("%1 of its entries are no price levels and were left out").arg(skipped));
    data_->levelsSpot = spot;
    data_->levelsFutures = futures;
    // Recorded as what the file holds, so save writes nothing until the lists change.
    savedSpot_ = spot;
    savedFutures_ = futures;
    qCInfo(lcTelegram).noquote() << "price levels:" << spot.size() << "spot and" << futures.size()
                                 << "futures levels read from" << path_;
}

bool LevelFile::keepAside(const QByteArray& raw, const QString& problem)
{
    const QString aside = path_ + QStringLiteral(".bad");
    QString why;
    if (!Setting::saveAtomically(aside, raw, &why)) {
        writable_ = false;
        qCWarning(lcTelegram).noquote() << "price levels:" << path_ << "-" << problem << "- it could not be kept as"
                                        << aside << "(" + why + "), so it is left as it is and not written";
        return false;
    }
    qCWarning(lcTelegram).noquote() << "price levels:" << path_ << "-" << problem << "- the file is kept as" << aside;
    return true;
}

bool LevelFile::save()
{
    if (!data_ || !writable_)
        return false;
    // Compared by value: nothing is written while both lists equal what was last read or written.
    if (data_->levelsSpot == savedSpot_ && data_->levelsFutures == savedFutures_)
        return true;
    // Copies taken before the write, so savedSpot_ and savedFutures_ record exactly what went to
    // disk.
    const QVector<SymbolLebel> spot = data_->levelsSpot;
    const QVector<SymbolLebel> futures = data_->levelsFutures;
    QString why;
    const QFileInfo info(path_);
    // mkpath creates every missing parent folder. Each branch leaves why set or empty, and an
    // empty why means the write succeeded.
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        why = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
    else if (Setting::saveAtomically(path_, encode(spot, futures), &why))
        why.clear();
    else if (why.isEmpty())
        why = QStringLiteral("unknown error");
    if (!why.isEmpty()) {
        // Said once, and tried again at every look until it succeeds.
        if (!failing_)
            qCWarning(lcTelegram).noquote() << "price levels: could not write" << path_ << "-" << why
                                            << "(the file keeps its previous content)";
        failing_ = true;
        return false;
    }
    // After a run of failures, the first write that succeeds logs the recovery once.
    if (failing_)
        qCInfo(lcTelegram).noquote() << "price levels: written to" << path_ << "again";
    failing_ = false;
    savedSpot_ = spot;
    savedFutures_ = futures;
    return true;
}
