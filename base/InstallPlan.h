#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class WorkFolder;

// An update of the program's folder, written down in the folder before
// anything in it changes, so that an install cut short (a power cut, a
// logout, a kill) is finished or undone at the next start of either program.
//
// While the files arrive the plan says "fetching": each new file waits under
// a hidden name beside its destination, and undoing means removing those.
// Once all have arrived, are on the disk and every old file has a second
// name (a hard link) beside it, the plan says "installing" with the digest
// of each new file; then each new file replaces its old one in one rename,
// so the program is never missing. From there a new start finishes the
// install when every new file is in place or still waiting whole beside it,
// and otherwise puts the old files back under their names.
class InstallPlan
{
    Q_DECLARE_TR_FUNCTIONS(InstallPlan)

public:
    enum class State { Fetching, Installing };
    struct Item
    {
        QString file;        // the destination, relative to the folder
        QString fresh;       // where the new file waits
        QString aside;       // the old file's second name
        QByteArray sha256;   // of the new file, once it has arrived
        bool hadOld = false; // a file (or link) stood at `file` when the install began
    };
    enum class Outcome { Nothing, Busy, Finished, Undone, Failed };

    State state = State::Fetching;
    QList<Item> items;
    QStringList folders; // made for the update, outermost first

    static QString fileName();  // ".update-plan.json"
    static QString lockName();  // ".update.lock"
    // The hidden names beside `file` of its new file and of its old one.
    static QString freshName(const QString& file);
    static QString asideName(const QString& file);
    // Names the update keeps for itself: a manifest may not name them.
    static bool isReserved(const QString& file);

    // An item for `file` with its hidden names.
    static Item itemFor(const QString& file);

    bool write(WorkFolder& folder, QString* why) const;
    // Puts every new file in place, removes the old ones' second names and
    // the plan. False when a rename fails (nothing of the tidying done, so
    // undo() can put everything back).
    bool finish(WorkFolder& folder, QString* why);
    // Puts every old file back, removes new files, temporaries, the folders
    // made for the update and the plan. False when an old file could not be
    // put back: it then keeps its second name, `why` says which, and the
    // plan stays for the next start to try again.
    bool undo(WorkFolder& folder, QString* why);

    // At the start of either program, before anything else touches the
    // folder: finishes or undoes an install that was cut short. Busy when
    // an updater is at work in the folder now.
    static Outcome recover(const QString& workDir);
    // The same, for a caller that holds the folder's lock already.
    static Outcome recover(WorkFolder& folder);

    // For tests: called at every step of an install that changes the
    // folder, with what was just done, so that a test can stop the process
    // there (a kill needs no cooperation from the code, a hook does).
    static void setStepHook(std::function<void(const QString& step)> hook);
    static void step(const QString& what);

    // Makes the entries of every folder holding an item durable.
    bool syncFolders(WorkFolder& folder, QString* why) const;

private:
    bool canFinish(WorkFolder& folder) const;
    bool removePlan(WorkFolder& folder, QString* why);
};
