#pragma once

// Everything under a folder, for proving that an update changed nothing: each
// entry (hidden ones too) by relative path, with its kind, its link target or
// its permissions and a digest of its content. Links are recorded, not
// followed.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

inline QMap<QString, QString> folderSnapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString what;
        if (info.isSymLink()) {
            what = QStringLiteral("link -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            what = QStringLiteral("folder");
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            what = QStringLiteral("file %1 %2").arg(int(info.permissions()), 0, 16).arg(QString::fromLatin1(hash.result().toHex()));
        }
        entries.insert(base.relativeFilePath(path), what);
    }
    return entries;
}

// The entries that differ, for a readable failure message.
inline QString snapshotDifference(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("gone: ") + it.key();
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("changed: ") + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            lines << QStringLiteral("new: ") + it.key();
    return lines.join(QStringLiteral("; "));
}
