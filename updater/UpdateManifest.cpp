/*
 * Turns a manifest body into checked entries, or refuses the whole of it with a reason. read
 * parses the JSON and walks the "softUpdate" array, and readEntry checks each element's
 * destination, download URL and digest. Entries are gathered in a local list and handed out only
 * when every one has passed, so a refusal leaves the caller's list empty.
 */
#include "UpdateManifest.h"

#include "ConfinedPath.h"
#include "Endpoints.h"
#include "InstallPlan.h"
#include "Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// Stops at the first check that fails and sets `why`. index + 1 numbers entries from 1 in the
// message.
bool readEntry(const QJsonValue& value, int index, const Endpoints& endpoints, const QString& workDir,
               UpdateManifest::Entry* entry, QString* why)
{
    if (!value.isObject()) {
        *why = UpdateManifest::tr("entry %1 of the list is not an object").arg(index + 1);
        return false;
    }
    const QJsonObject object = value.toObject();
    entry->file = object.value(QStringLiteral("file")).toString();
    // A missing "file" reaches resolve as an empty string. An empty result means resolve refused
    // the name and has set `why`.
    entry->path = ConfinedPath::resolve(workDir, entry->file, why);
    if (entry->path.isEmpty())
        return false;
    // The check covers both the resolved path and the name as given.
    if (InstallPlan::isReserved(entry->path) || InstallPlan::isReserved(entry->file)) {
        *why = UpdateManifest::tr("\"%1\" is a name the updater keeps for its own files").arg(entry->file);
        return false;
    }

    const QString patch = object.value(QStringLiteral("patch")).toString();
    // A missing "patch" reaches updateFile as an empty string. Only a valid, non-empty URL passes.
    entry->url = endpoints.updateFile(patch);
    if (!entry->url.isValid() || entry->url.isEmpty()) {
        *why = UpdateManifest::tr("the download path \"%1\" of \"%2\" is not a path on the update server")
                   .arg(patch, entry->file);
        return false;
    }

    const QJsonValue digest = object.value(QStringLiteral("sha256"));
    // A missing or null digest leaves sha256 empty.
    if (!digest.isUndefined() && !digest.isNull()) {
        // Exactly 64 hex digits, which is 32 raw bytes after fromHex.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        if (!digest.isString() || !hex.match(digest.toString()).hasMatch()) {
            *why = UpdateManifest::tr("the checksum of \"%1\" is not a SHA-256 digest").arg(entry->file);
            return false;
        }
        entry->sha256 = QByteArray::fromHex(digest.toString().toLatin1());
    }
    return true;
}

} // namespace

bool UpdateManifest::read(const QByteArray& body, const Endpoints& endpoints, const QString& workDir,
                          QList<Entry>* entries, QString* why)
{
    // Cleared first, so every refusal below returns an empty list.
    entries->clear();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (!doc.isObject()) {
        *why = tr("the list of update files is not readable");
        qCWarning(lcUpdater).noquote() << "manifest is not a JSON object"
                                       << (error.error != QJsonParseError::NoError ? "(" + error.errorString() + ")" : QString());
        return false;
    }
    const QJsonValue list = doc.object().value(QStringLiteral("softUpdate"));
    // An absent or null list passes, and toArray then gives an empty array: a valid update of
    // nothing.
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) {
        *why = tr("the list of update files is not readable");
        qCWarning(lcUpdater) << "manifest: \"softUpdate\" is not an array";
        return false;
    }

    QList<Entry> read;
    QSet<QString> destinations;
    const QJsonArray array = list.toArray();
    for (int i = 0; i < array.size(); ++i) {
        Entry entry;
        if (!readEntry(array.at(i), i, endpoints, workDir, &entry, why)) {
            qCWarning(lcUpdater).noquote() << "manifest refused:" << *why;
            return false;
        }
        // Compared by resolved path, so two names that resolve to the same file are refused.
        if (destinations.contains(entry.path)) {
            *why = tr("\"%1\" is named twice").arg(entry.file);
            qCWarning(lcUpdater).noquote() << "manifest refused:" << *why;
            return false;
        }
        destinations.insert(entry.path);
        read.append(entry);
    }
    *entries = read;
    return true;
}
