#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUrl>

class Endpoints;

// The update manifest as the updater reads it: {"softUpdate":[{"patch":
// "/files/x", "file":"x", "sha256":"<hex>"}, ...]}, "sha256" optional. The
// manifest comes over the network, so every entry is checked before anything
// is fetched: a "patch" must be a path on the update server itself, a "file"
// must stay inside the working directory, no two entries may reach the same
// file (compared as the file system resolves them), no entry may take a name
// the updater keeps for its own files, and a digest must be one. One bad
// entry refuses the whole update.
class UpdateManifest
{
    Q_DECLARE_TR_FUNCTIONS(UpdateManifest)

public:
    struct Entry
    {
        QString file;         // as the manifest names it
        QUrl url;             // on the update server
        QString path;         // relative to the working directory, as resolved
        QByteArray sha256;    // raw digest; empty when none was given
    };

    // False with `why` set when the body or any entry is refused. A manifest
    // without "softUpdate" (or with an empty one) is a valid update of
    // nothing.
    static bool read(const QByteArray& body, const Endpoints& endpoints, const QString& workDir,
                     QList<Entry>* entries, QString* why);
};
