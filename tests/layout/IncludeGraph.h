#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVector>

// The program's includes as the compiler resolves them. Includes name bare
// files ("Data.h"), so which folder a file reaches depends on the include
// path it is compiled with: a quoted name is looked for beside the including
// file first, then along the -iquote and -I folders in order; an angled one
// along the -I folders only. Every translation unit of the build database
// is followed with its own path, through every header of the source tree it
// reaches; headers outside the tree (Qt, generated forms) end the walk.
class IncludeGraph
{
public:
    struct Edge
    {
        QString from; // files relative to the source tree
        int line = 0;
        QString to;
    };

    // `database`: a compile_commands.json; `sourceDir`: the tree whose
    // top-level folders are the areas; `buildDir`, when inside it, holds
    // generated files (forms, moc), which are not followed.
    IncludeGraph(const QString& database, const QString& sourceDir, const QString& buildDir = QString())
        : root(QDir(sourceDir).canonicalPath())
        , generated(buildDir.isEmpty() ? QString() : QDir(buildDir).canonicalPath())
    {
        QFile file(database);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("cannot read ") + database;
            return;
        }
        const QJsonArray units = QJsonDocument::fromJson(file.readAll()).array();
        if (units.isEmpty())
            problem = QStringLiteral("no translation unit in ") + database;
        for (const QJsonValue& value : units) {
            const QJsonObject unit = value.toObject();
            const QString source = QFileInfo(unit.value(QStringLiteral("file")).toString()).canonicalFilePath();
            if (!inTree(source))
                continue; // generated sources (moc, rcc) in the build folder
            QStringList words = QProcess::splitCommand(unit.value(QStringLiteral("command")).toString());
            const QJsonArray arguments = unit.value(QStringLiteral("arguments")).toArray();
            for (const QJsonValue& a : arguments)
                words.append(a.toString());
            walk(source, searchPath(words, unit.value(QStringLiteral("directory")).toString()));
            ++unitCount;
        }
    }

    QString error() const { return problem; }
    int units() const { return unitCount; }
    const QVector<Edge>& edges() const { return found; }

    // The top-level folder of a file relative to the tree ("chart").
    static QString area(const QString& relative) { return relative.section(QLatin1Char('/'), 0, 0); }

private:
    struct Path
    {
        QStringList quoted; // -iquote, then -I
        QStringList angled; // -I
        QString key;
    };

    bool inTree(const QString& path) const
    {
        return !path.isEmpty() && path.startsWith(root + QLatin1Char('/'))
            && (generated.isEmpty() || !path.startsWith(generated + QLatin1Char('/')));
    }

    QString relative(const QString& path) const { return path.mid(root.size() + 1); }

    static Path searchPath(const QStringList& words, const QString& workDir)
    {
        Path path;
        QStringList quoteOnly;
        const auto absolute = [&workDir](const QString& dir) { return QDir(workDir).absoluteFilePath(dir); };
        for (int i = 0; i < words.size(); ++i) {
            const QString& w = words.at(i);
            for (const QString& flag : {QStringLiteral("-I"), QStringLiteral("-iquote")}) {
                if (!w.startsWith(flag))
                    continue;
                const QString dir = w.size() > flag.size() ? w.mid(flag.size()) : words.value(++i);
                (flag == QLatin1String("-I") ? path.angled : quoteOnly).append(absolute(dir));
                break;
            }
        }
        path.quoted = quoteOnly + path.angled;
        path.key = path.quoted.join(QLatin1Char('\n'));
        return path;
    }

    static QString findIn(const QStringList& dirs, const QString& name)
    {
        for (const QString& dir : dirs) {
            const QFileInfo candidate(QDir(dir).filePath(name));
            if (candidate.isFile())
                return candidate.canonicalFilePath();
        }
        return QString();
    }

    void walk(const QString& file, const Path& path)
    {
        const QString visit = file + QLatin1Char('\n') + path.key;
        if (visited.contains(visit))
            return;
        visited.insert(visit);
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
        int line = 0;
        while (!source.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = include.match(QString::fromUtf8(source.readLine()));
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(2);
            QString target;
            if (m.captured(1) == QLatin1String("\"")) {
                target = findIn({QFileInfo(file).absolutePath()}, name);
                if (target.isEmpty())
                    target = findIn(path.quoted, name);
            } else {
                target = findIn(path.angled, name);
            }
            if (!inTree(target))
                continue;
            const Edge edge{relative(file), line, relative(target)};
            const QString key = edge.from + QLatin1Char(':') + QString::number(line) + QLatin1Char('>') + edge.to;
            if (!edgeKeys.contains(key)) {
                edgeKeys.insert(key);
                found.append(edge);
            }
            walk(target, path);
        }
    }

    QString root;
    QString generated;
    QString problem;
    int unitCount = 0;
    QSet<QString> visited;
    QSet<QString> edgeKeys;
    QVector<Edge> found;
};
