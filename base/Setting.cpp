/*
 * Reads and writes the program's settings as one JSON object in a file, by default
 * ./data/setting.set. load() sorts the file into missing, unreadable, malformed or ok.
 * WriteSetting() loads first, merges the given keys over what was there and writes the whole
 * object back through saveAtomically(), so a failed write leaves the previous content. A malformed
 * file is first copied to asidePath() and then replaced; an unreadable one blocks writing. The
 * read helpers take values stored as text and leave the target unchanged when a key is absent or
 * empty, except readMinimum(), which starts from 0.
 */
#include "Setting.h"

#include "BotFilter.h"
#include "Filter.h"
#include "Log.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

// The explicit flush matters: QSaveFile buffers, and a short write that only
// shows up while flushing (a full disk) would otherwise still be committed.
bool Setting::saveAtomically(const QString& path, const QByteArray& content, QString* why)
{
    QSaveFile file(path);
    // Any step that fails skips the rest. cancelWriting() marks the write as abandoned, so the
    // commit below leaves `path` as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
        && file.commit())
        return true;
    if (why)
        *why = file.errorString();
    file.cancelWriting();
    file.commit(); // discards the temporary file
    return false;
}

Setting::Setting(QObject* parent)
    : Setting(defaultPath(), parent)
{
}

Setting::Setting(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
{
}

QString Setting::defaultPath()
{
    return QStringLiteral("./data/setting.set");
}

Setting::Load Setting::load(QJsonObject& out, QByteArray* raw) const
{
    // `out` is reset first, so every result other than Ok hands back an empty object. `raw` gets
    // the bytes even when they do not parse, which WriteSetting() needs in order to keep a
    // malformed file.
    out = QJsonObject();
    QFile file(path_);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp).noquote() << "settings:" << path_ << "cannot be read:" << file.errorString();
        return Load::Unreadable;
    }
    const QByteArray content = file.readAll();
    if (raw)
        *raw = content;
    if (content.trimmed().isEmpty())
        return Load::Ok; // an empty file holds nothing that could be lost
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (!doc.isObject()) {
        qCWarning(lcApp).noquote() << "settings:" << path_ << "is not a JSON object"
                                   << (error.error != QJsonParseError::NoError
                                           ? QStringLiteral("(%1 at offset %2)").arg(error.errorString()).arg(error.offset)
                                           : QString())
                                   << "- using the defaults";
        return Load::Malformed;
    }
    out = doc.object();
    return Load::Ok;
}

QJsonObject Setting::ReadSetting()
{
    // The Load result is dropped: missing, unreadable and malformed files all give an empty
    // object, so every reader keeps its defaults.
    QJsonObject settings;
    load(settings);
    return settings;
}

bool Setting::WriteSetting(const QString& key, const QString& value)
{
    QMap<QString, QString> one;
    one.insert(key, value);
    return WriteSetting(one);
}

bool Setting::WriteSetting(const QMap<QString, QString>& values)
{
    const QString keys = QStringList(values.keys()).join(QLatin1String(", "));
    QJsonObject settings;
    QByteArray raw;
    switch (load(settings, &raw)) {
    case Load::Ok:
    // A missing file just leads to a fresh one; an existing one has its keys merged below.
    case Load::Missing:
        break;
    case Load::Unreadable:
        // Writing now would throw away every key we could not read.
        qCWarning(lcApp).noquote() << "settings: not writing" << keys << "- the existing file could not be read";
        return false;
    case Load::Malformed: {
        // Keep what the user had, byte for byte, before starting afresh.
        QString why;
        if (!saveAtomically(asidePath(), raw, &why)) {
            qCWarning(lcApp).noquote() << "settings: not writing" << keys << "- the unreadable file could not be kept as"
                                       << asidePath() << "(" + why + ")";
            return false;
        }
        qCWarning(lcApp).noquote() << "settings: kept the unreadable" << path_ << "as" << asidePath()
                                   << "and started a new settings file";
        break;
    }
    }

    const QFileInfo info(path_);
    // Makes the file's folder when it does not exist yet, such as ./data at the first start.
    if (!info.absoluteDir().exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            qCWarning(lcApp).noquote() << "settings: not writing" << keys << "- cannot create the folder"
                                       << info.absolutePath();
            return false;
        }
        qCInfo(lcApp).noquote() << "settings: created the folder" << info.absolutePath();
    }

    // The given keys overwrite; every other key from the file stays. Values are stored as JSON
    // strings, the form that text() reads back.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.insert(it.key(), it.value());
    const QByteArray content = QJsonDocument(settings).toJson(QJsonDocument::Compact);

    QString why;
    if (!saveAtomically(path_, content, &why)) {
        qCWarning(lcApp).noquote() << "settings: could not write" << keys << "to" << path_ << "-" << why
                                   << "(the file keeps its previous content)";
        return false;
    }
    return true;
}

// Copies rather than moves, so path_ stays as it was; the copy replaces whatever was at
// asidePath() before.
bool Setting::keepAside(const QString& reason)
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp).noquote() << path_ << "could not be kept aside (" + reason + "):" << file.errorString();
        return false;
    }
    QString why;
    if (!saveAtomically(asidePath(), file.readAll(), &why)) {
        qCWarning(lcApp).noquote() << path_ << "could not be kept aside (" + reason + "):" << why;
        return false;
    }
    qCWarning(lcApp).noquote() << "kept" << path_ << "as" << asidePath() << "-" << reason;
    return true;
}

QString Setting::text(const QJsonObject& settings, const QString& key)
{
    // A value that is not a JSON string reads as empty, which readInt, readDouble, readColor and
    // readList treat as absent.
    return settings.value(key).toString();
}

void Setting::readInt(const QJsonObject& settings, const QString& key, qint32& target)
{
    const QString value = text(settings, key);
    // Text that is not a whole number, such as "12.5" or "1e3", gives 0 from toInt, and that 0 is
    // stored.
    if (!value.isEmpty())
        target = value.toInt(nullptr, 10);
}

void Setting::readDouble(const QJsonObject& settings, const QString& key, double& target)
{
    const QString value = text(settings, key);
    if (value.isEmpty())
        return;
    // QString::toDouble reads the C locale: a dot, whatever the user's locale.
    const double number = value.toDouble();
    target = std::isfinite(number) ? number : 0;
}

void Setting::readMinimum(const QJsonObject& settings, const QString& key, double& target)
{
    // Starting at 0 makes every failure mean off. For example, " 2.5 " gives 2.5; an absent key or
    // blank text stays 0 without a warning; "-1", and a JSON number such as 3 (not a string), give
    // 0 with a warning.
    target = 0;
    const QJsonValue value = settings.value(key);
    if (value.isUndefined())
        return;
    const QString raw = value.toString();
    if (value.isString() && raw.trimmed().isEmpty())
        return;
    bool ok = false;
    const double number = raw.trimmed().toDouble(&ok);
    if (value.isString() && ok && std::isfinite(number) && number >= 0) {
        target = number;
        return;
    }
    qCWarning(lcApp).noquote() << "settings:" << key << "holds"
                               << (value.isString() ? "\"" + raw + "\"" : QStringLiteral("a value that is not text"))
                               << "- not a number of at least 0; using 0 (off)";
}

void Setting::readColor(const QJsonObject& settings, const QString& key, QColor& target)
{
    const QString value = text(settings, key);
    // A name QColor cannot parse gives an invalid colour, which is stored as it is.
    if (!value.isEmpty())
        target = QColor(value);
}

// The value is itself JSON array text held in a string: "[\"a\",\"\"]" gives two entries, the
// second empty. `unreadable` is set only when that text is not an array, so the caller must start
// it false.
QStringList Setting::readList(const QJsonObject& settings, const QString& key, bool* unreadable)
{
    QStringList list;
    const QString value = text(settings, key);
    if (value.isEmpty())
        return list;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
    if (!doc.isArray()) {
        qCWarning(lcApp).noquote() << "settings:" << key << "is not a JSON array of pairs - the list stays empty";
        if (unreadable)
            *unreadable = true;
        return list;
    }
    // Every element comes back as a string, in order, so a list reads back
    // exactly as the editor saved it (an empty box saves [""]). What is not a
    // string reads as an empty name, which no pair is listed under.
    int notText = 0;
    for (const QJsonValue& element : doc.array()) {
        if (!element.isString())
            ++notText;
        list.append(element.toString());
    }
    if (notText)
        qCWarning(lcApp).noquote() << "settings:" << key << "holds" << notText
                                   << "entries that are not text - read as empty names";
    return list;
}

void Setting::readFilter(const QJsonObject& settings, Filter& filter)
{
    // Each key is read only when present and not empty, so the filter keeps its current values for
    // the others. Existing files are read back only under these exact key names.
    readInt(settings, QStringLiteral("volumeDollarMinOne"), filter.volumeDollarMinOne);
    readInt(settings, QStringLiteral("volumeDollarMinTwo"), filter.volumeDollarMinTwo);
    readInt(settings, QStringLiteral("volumeDollarMinTree"), filter.volumeDollarMinTree);
    readInt(settings, QStringLiteral("minVolumeDollar"), filter.minVolumeDollar);
    readInt(settings, QStringLiteral("volumeDollarMinFuturesOne"), filter.volumeDollarMinFuturesOne);
    readInt(settings, QStringLiteral("volumeDollarMinFuturesTwo"), filter.volumeDollarMinFuturesTwo);
    readInt(settings, QStringLiteral("volumeDollarMinFuturesTree"), filter.volumeDollarMinFuturesTree);
    readInt(settings, QStringLiteral("minVolumeDollarFutures"), filter.minVolumeDollarFutures);
    readMinimum(settings, QStringLiteral("minTimesTypical"), filter.minTimesTypical);
    readMinimum(settings, QStringLiteral("minTimesTypicalFutures"), filter.minTimesTypicalFutures);
    readColor(settings, QStringLiteral("colorOne"), filter.colorOne);
    readColor(settings, QStringLiteral("colorTwo"), filter.colorTwo);
    readColor(settings, QStringLiteral("colorTree"), filter.colorTree);
}

void Setting::readBotFilter(const QJsonObject& settings, BotFilter& botFilter)
{
    readInt(settings, QStringLiteral("timeReload"), botFilter.timeReload);
    readDouble(settings, QStringLiteral("maxPriceDist"), botFilter.maxPriceDist);
    readInt(settings, QStringLiteral("minLocationTime"), botFilter.minLocationTime);
    readInt(settings, QStringLiteral("volumeDollarMinSpotBot"), botFilter.volumeDollarMinSpotBot);
    readInt(settings, QStringLiteral("volumeDollarMinFuturestBot"), botFilter.volumeDollarMinFuturestBot);
    const QString token = text(settings, QStringLiteral("tokenBoot"));
    // An empty stored token or chat does not clear the current one.
    if (!token.isEmpty())
        botFilter.tokenBoot = token;
    const QString chat = text(settings, QStringLiteral("iDBootChat"));
    if (!chat.isEmpty())
        botFilter.iDBootChat = chat;
}
