#pragma once

#include "WallRecord.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

// The journal's SQLite database ("./data/walls.sqlite"): versioned schema,
// write-ahead log, each batch of changes one transaction. A file that cannot
// be opened or fails the integrity check is kept aside as "<name>.bad" and a
// new one started; nothing of it is deleted.
class WallStore
{
public:
    static constexpr int kSchemaVersion = 1;
    static QString defaultPath(); // "./data/walls.sqlite"

    explicit WallStore(const QString& path = defaultPath());
    ~WallStore();
    WallStore(const WallStore&) = delete;
    WallStore& operator=(const WallStore&) = delete;

    QString path() const { return path_; }
    // Opens (and if need be sets aside and recreates) the database. Walls
    // left standing by a run that ended without closing them end as unknown
    // at their last sighting. False with a reason when it cannot be used.
    bool open(QString* error);
    bool isOpen() const;
    QSqlDatabase database() const;
    QString connectionName() const { return connection_; }
    // Whether the last open() found the file unusable and set it aside.
    bool setAside() const { return setAside_; }

    // Inserts the new records (giving them their row id) and updates the
    // others, in one transaction; on failure nothing of the batch is kept.
    bool save(const std::vector<WallRecord*>& records, QString* error);
    // Removes the walls that ended (or were last seen) before `cutoffMs`;
    // returns how many, or -1 on failure.
    int purgeBefore(qint64 cutoffMs, QString* error = nullptr);

    // Table and column names, for the window's model.
    static QString table() { return QStringLiteral("walls"); }

private:
    bool openFile(QString* error);
    bool check(QString* error);
    bool createSchema(QString* error);
    void closeFile();
    void keepAside();

    QString path_;
    QString connection_;
    bool setAside_ = false;
};
