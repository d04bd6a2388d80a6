#pragma once

#include "WallRecord.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <vector>

// The journal's SQLite database ("./data/walls.sqlite"): versioned schema,
// write-ahead log, each batch of changes one transaction.
//
// Only a file SQLite itself finds corrupt (it says so, or its quick check
// reports a problem in a file it could read) is moved aside, under a free
// name ("<name>.bad", "<name>.bad.2", ...) with its log, and a new one
// started. A lock held by another program, a full disk, a permission or an
// I/O error leave the file where it is: the failure is Passing, and the
// caller tries again later. Nothing here deletes a database.
class WallStore
{
public:
    // 2: the filled share of each wall, and an index for a pair's walls by
    // time. A file of version 1 is brought forward in place.
    static constexpr int kSchemaVersion = 2;
    // How long a statement waits for another program's lock: short, since
    // this runs on the window's thread; a lock held longer is retried later.
    static constexpr int kBusyTimeoutMs = 250;
    static QString defaultPath(); // "./data/walls.sqlite"

    enum class Failure {
        None,
        Passing,  // locked, full, no permission, I/O: the file is as it was; try again later
        Lasting,  // unusable by this program (a newer schema, a broken table); retrying will not help
    };

    explicit WallStore(const QString& path = defaultPath());
    ~WallStore();
    WallStore(const WallStore&) = delete;
    WallStore& operator=(const WallStore&) = delete;

    QString path() const { return path_; }
    // Opens (and if need be sets aside and recreates) the database. Walls
    // left standing by a run that ended without closing them end as unknown
    // at their last sighting. False with a reason when it cannot be used;
    // failure() then says whether to try again.
    bool open(QString* error);
    bool isOpen() const;
    QSqlDatabase database() const;
    QString connectionName() const { return connection_; }
    // Whether the last open() found the file corrupt and set it aside, and where.
    bool setAside() const { return setAside_; }
    QString setAsideAs() const { return setAsideAs_; }
    // What the last failed open(), save() or purgeBefore() met.
    Failure failure() const { return failure_; }

    // Inserts the new records (giving them their row id) and updates the
    // others, in one transaction; on failure nothing of the batch is kept.
    bool save(const std::vector<WallRecord*>& records, QString* error);
    // Removes the walls that ended (or were last seen) before `cutoffMs`;
    // returns how many, or -1 on failure.
    int purgeBefore(qint64 cutoffMs, QString* error = nullptr);

    // Test knob: a statement run inside the migration's transaction just
    // before it would commit, so that a test can make it fail there.
    void setMigrationFault(const QString& statement) { migrationFault_ = statement; }

    // Table and column names, for the window's model.
    static QString table() { return QStringLiteral("walls"); }

private:
    enum class Check { Sound, Corrupt, Failed };

    bool openFile(QString* error);
    Check check(QString* error);
    bool createSchema(QString* error);
    bool endStanding(QString* error);
    void closeFile();
    bool keepAside(QString* error);
    // Notes the failure of `e` (Passing or Lasting) and says why.
    bool failed(const QSqlError& e, QString* error);

    QString path_;
    QString connection_;
    bool setAside_ = false;
    QString setAsideAs_;
    Failure failure_ = Failure::None;
    QString migrationFault_;
};
