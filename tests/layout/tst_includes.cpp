#include "IncludeGraph.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// What each folder of the program may include besides itself. Every list
// holds the lists of the folders it names, so a header reached through
// another one is allowed too, and no two folders reach each other: a
// folder's place in the build is its place here. The base library (shared
// with the updater) stands on Qt alone; the store and its records on it;
// the chart engine below the chart windows; the shell above everything.
const QHash<QString, QStringList>& allowed()
{
    static const QHash<QString, QStringList> table{
        {"base", {}},
        {"updater", {"base"}},
        {"market", {"base"}},
        {"screener", {"base", "market"}},
        {"telegram", {"base", "market", "screener"}},
        {"journal", {"base", "market", "screener", "telegram"}},
        {"chart", {"base", "market", "screener", "telegram"}},
        {"chartwin", {"base", "market", "screener", "telegram", "chart"}},
        {"app", {"base", "market", "screener", "telegram", "journal", "chart", "chartwin", "updater"}},
    };
    return table;
}

// Includes that cross the table, one line each ("chart/Graphics.cpp:9
// chartwin/SignalLevel.h"). Tests, tools and benchmarks may include
// anything; the program includes none of them.
QStringList violations(const IncludeGraph& graph)
{
    QStringList out;
    for (const IncludeGraph::Edge& edge : graph.edges()) {
        const QString from = IncludeGraph::area(edge.from);
        const QString to = IncludeGraph::area(edge.to);
        if (!allowed().contains(from) || from == to || allowed().value(from).contains(to))
            continue;
        out << QStringLiteral("%1:%2 %3").arg(edge.from).arg(edge.line).arg(edge.to);
    }
    out.sort();
    return out;
}

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TstIncludes : public QObject
{
    Q_OBJECT

private slots:
    void resolvedLikeTheCompiler_data();
    void resolvedLikeTheCompiler();
    void programFollowsItsLayers();
};

// A small tree and its build database: the check must see a crossing where
// the compiler would make it, and only there.
void TstIncludes::resolvedLikeTheCompiler_data()
{
    QTest::addColumn<QString>("source"); // the translation unit, relative
    QTest::addColumn<QString>("path");   // its -I folders, in order
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a bare name found along the path")
        << "chart/Graphics.cpp" << "market chart chartwin" << QStringList{"chart/Graphics.cpp:2 chartwin/SignalLevel.h"};
    QTest::newRow("through a header of an allowed folder")
        << "chart/Candles.cpp" << "market chart chartwin"
        << QStringList{"base/Log.h:1 app/Shell.h", "market/Data.h:1 chartwin/SetChart.h"};
    // Two headers of one name: the first folder of the path wins.
    QTest::newRow("the same name in two folders, the allowed one first")
        << "updater/tool/main.cpp" << "updater app" << QStringList{};
    QTest::newRow("the same name in two folders, the other one first")
        << "updater/tool/main.cpp" << "app updater" << QStringList{"updater/tool/main.cpp:1 app/Update.h"};
    // A quoted name is found beside the including file before the path.
    QTest::newRow("beside the includer before the path")
        << "chartwin/Window.cpp" << "app chartwin" << QStringList{};
}

void TstIncludes::resolvedLikeTheCompiler()
{
    QFETCH(QString, source);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QString root = tree.path();
    write(root + "/base/Log.h", "#include \"Shell.h\"\n");
    write(root + "/app/Shell.h", "\n");
    write(root + "/app/Update.h", "\n");
    write(root + "/app/Window.h", "\n");
    write(root + "/updater/Update.h", "\n");
    write(root + "/updater/tool/main.cpp", "#include \"Update.h\"\n");
    write(root + "/market/Data.h", "#include \"SetChart.h\"\n");
    write(root + "/chartwin/SetChart.h", "#include <QString>\n");
    write(root + "/chartwin/SignalLevel.h", "\n");
    write(root + "/chartwin/Window.h", "\n");
    write(root + "/chartwin/Window.cpp", "#include \"Window.h\"\n");
    write(root + "/chart/Graphics.cpp", "#include <QString>\n#include \"SignalLevel.h\"\n");
    write(root + "/chart/Candles.cpp", "#include <Data.h>\n#include \"Log.h\"\n");

    QString command = QStringLiteral("c++ -isystem /usr/include");
    // The unit that reaches Log.h finds Shell.h only through app, last.
    QStringList folders = path.split(' ');
    if (source == QLatin1String("chart/Candles.cpp"))
        folders << "base" << "app";
    for (const QString& folder : folders)
        command += QStringLiteral(" -I %1/%2").arg(root, folder);
    command += QStringLiteral(" -c %1/%2").arg(root, source);
    const QJsonArray database{QJsonObject{{"directory", root}, {"command", command}, {"file", root + "/" + source}}};
    write(root + "/compile_commands.json", QJsonDocument(database).toJson());

    const IncludeGraph graph(root + "/compile_commands.json", root);
    QCOMPARE(graph.error(), QString());
    QCOMPARE(graph.units(), 1);
    QCOMPARE(violations(graph), expected);
}

// The real tree, with the include path each file is built with.
void TstIncludes::programFollowsItsLayers()
{
    const IncludeGraph graph(QStringLiteral(TM_BINARY_DIR "/compile_commands.json"), QStringLiteral(TM_SOURCE_DIR),
                             QStringLiteral(TM_BINARY_DIR));
    QCOMPARE(graph.error(), QString());
    // Every folder of the program was followed, so a crossing cannot hide
    // in a folder the database left out.
    QSet<QString> seen;
    for (const IncludeGraph::Edge& edge : graph.edges())
        seen.insert(IncludeGraph::area(edge.from));
    for (const QString& area : allowed().keys())
        QVERIFY2(seen.contains(area), qPrintable(area));
    const QStringList crossing = violations(graph);
    QVERIFY2(crossing.isEmpty(), qPrintable("\n" + crossing.join('\n')));
}

QTEST_GUILESS_MAIN(TstIncludes)
#include "tst_includes.moc"
