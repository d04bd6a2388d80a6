#pragma once

#include <QCoreApplication>
#include <QString>

// Where an update may write: a "file" name of the manifest is taken relative
// to the working directory and must stay inside it, also after following
// every symbolic link on the way. The manifest comes over the network; a
// name that could reach anything else is refused outright.
class ConfinedPath
{
    Q_DECLARE_TR_FUNCTIONS(ConfinedPath)

public:
    // The name as the file system resolves it, relative to `root`: folders
    // on the way that are links (inside) replaced by where they lead, so
    // that two names of one file compare equal and every later step can
    // walk the real folders without following a link. A link as the last
    // segment stays itself (the update replaces the link). Empty, with `why`
    // saying what is wrong, for a name that is refused. Folders on the way
    // that do not exist yet are allowed (the update creates them).
    static QString resolve(const QString& root, const QString& name, QString* why);

    // True when `path` is `root` itself or lies below it; both canonical.
    static bool isInside(const QString& root, const QString& path);
};
