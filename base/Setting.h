#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QColor;
struct BotFilter;
struct Filter;

// The settings file "./data/setting.set": one JSON object whose values are all
// strings. Every read goes to the file and every write is a read-modify-write
// of the whole object, so keys written by other parts of the program survive.
//
// A write replaces the file atomically (QSaveFile): a crash or a full disk
// never leaves it truncated. A file that exists but does not parse is never
// overwritten unseen: it is kept aside as "setting.set.bad" first.
class Setting : public QObject
{
    Q_OBJECT

public:
    explicit Setting(QObject* parent = nullptr);
    Setting(const QString& path, QObject* parent);

    static QString defaultPath(); // "./data/setting.set"
    QString path() const { return path_; }

    // The settings object; empty when the file is missing or unusable.
    QJsonObject ReadSetting();
    // Sets one key (or several at once) to a string value. Returns false and
    // logs one line when the file could not be written; nothing else changes.
    bool WriteSetting(const QString& key, const QString& value);
    bool WriteSetting(const QMap<QString, QString>& values);
    // Copies the file as it is now, byte for byte, to "<path>.bad". For a
    // reader that found a value inside the file it cannot use: the user's
    // text is kept before a later write replaces it. False (and one log
    // line) when there is nothing to keep or the copy could not be made.
    bool keepAside(const QString& reason);

    // Replaces `path` with `content` all at once or not at all; on failure
    // `why` says why and the file keeps what it had.
    static bool saveAtomically(const QString& path, const QByteArray& content, QString* why);

    // Reading typed values out of a settings object. A key that is absent,
    // empty or not a JSON string leaves the target at its current value.
    static QString text(const QJsonObject& settings, const QString& key);
    static void readInt(const QJsonObject& settings, const QString& key, qint32& target);
    static void readDouble(const QJsonObject& settings, const QString& key, double& target);
    static void readColor(const QJsonObject& settings, const QString& key, QColor& target);
    // A number of at least 0 where 0 means off: absent or empty is 0, and so
    // is text that is no such number, with a log line (the file keeps it).
    static void readMinimum(const QJsonObject& settings, const QString& key, double& target);
    // A watch list stored as the text of a JSON array of pair names. Text
    // that is no such array reads as an empty list and sets `unreadable`, so
    // that the caller can keep the file aside before an edit of the list
    // writes over what the user had.
    static QStringList readList(const QJsonObject& settings, const QString& key, bool* unreadable = nullptr);

    // The table settings (all but "depthGlass", which is applied after the
    // theme and language) and the Telegram settings.
    static void readFilter(const QJsonObject& settings, Filter& filter);
    static void readBotFilter(const QJsonObject& settings, BotFilter& botFilter);

private:
    enum class Load { Missing, Ok, Unreadable, Malformed };
    Load load(QJsonObject& out, QByteArray* raw = nullptr) const;
    QString asidePath() const { return path_ + QStringLiteral(".bad"); }

    QString path_;
};
