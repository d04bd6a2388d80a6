/*
 * Tests SetChart, which keeps chart colour templates and open-window records and stores them in
 * one JSON file whose "Templates" and "OpenWindow" values are themselves JSON text held in
 * strings. Each test builds a SetChart on a file path that init makes per test function, drives it
 * through newWindows, closeWindows and the template calls, then saves with saveWindowsOpen and
 * saveTemplate. Results are checked either by reading the file back through readFile and inner, or
 * by starting a second SetChart on the same path, as the next program start would.
 */
#include "SetChart.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unopenable file gives an empty object, and so does text that is not a JSON object, since
// object() of a failed parse is empty.
QJsonObject readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A value of the layout file: JSON text inside a string.
QJsonArray inner(const QJsonObject& file, const QString& key)
{
    // The value is taken as a string and parsed a second time. A missing key, a non-string value
    // or bad inner text all yield an empty array, so a size of 0 alone cannot tell them apart.
    return QJsonDocument::fromJson(file.value(key).toString().toUtf8()).array();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Template names in stored order; tests compare whole lists, so order counts as much as content.
QStringList names(const SetChart& set)
{
    QStringList out;
    for (const TemplateChart& t : set.templates)
        out << t.name;
    return out;
}

} // namespace

class TstSetChart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartWritesDefault();
    void closingRenumbers();
    void defaultIsProtected_data();
    void defaultIsProtected();
    void templatesApplyPerWindow();
    void unknownKeysSurvive();
    void badColourLoadsTheRest();
    void corruptFileKeptAside();
    void unreadableValueKeptAside_data();
    void unreadableValueKeptAside();
    void nonAsciiNamesRoundTrip();

private:
    // One directory for the whole test object, removed with it; each function gets its own file
    // inside it.
    QTemporaryDir dir;
    QString path;
};

void TstSetChart::init()
{
    // init runs before every function and every data row, so removing the file and its ".bad" copy
    // keeps rows of one function from seeing each other's leftovers.
    path = dir.filePath(QStringLiteral("chart-%1.dat").arg(QTest::currentTestFunction()));
    QFile::remove(path);
    QFile::remove(path + ".bad");
}

void TstSetChart::firstStartWritesDefault()
{
    SetChart set(path);
    QCOMPARE(names(set), QStringList{"Default"});
    // The negative y checks that signed positions survive. Both values are written as strings
    // ("10", "-20"), and the pair list is joined with ';'.
    set.newWindows(QPoint(10, -20), 640, 480, {"ETHUSDT", "F"}, "1M");
    set.saveWindowsOpen();
    set.saveTemplate();

    const QJsonObject file = readFile(path);
    const QJsonArray templates = inner(file, "Templates");
    QCOMPARE(templates.size(), 1);
    const QJsonObject t = templates.at(0).toObject();
    QCOMPARE(t.value("name").toString(), QString("Default"));
    const QMap<QString, QString> colours{{"bgColor", "#ffffff"},        {"gridColor", "#a0a0a4"},
                                         {"textColor", "#000000"},      {"borderColor", "#000000"},
                                         {"bodyColorUp", "#038820"},    {"borderColorUp", "#038820"},
                                         {"lineColorUp", "#038820"},    {"bodyColorDown", "#c00745"},
                                         {"borderColorDown", "#c00745"}, {"lineColorDown", "#c00745"}};
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        QCOMPARE(t.value(it.key()).toString(), it.value());

    const QJsonArray windows = inner(file, "OpenWindow");
    QCOMPARE(windows.size(), 1);
    const QJsonObject w = windows.at(0).toObject();
    QCOMPARE(w.value("posX").toString(), QString("10"));
    QCOMPARE(w.value("posY").toString(), QString("-20"));
    QCOMPARE(w.value("width").toString(), QString("640"));
    QCOMPARE(w.value("coin").toString(), QString("ETHUSDT;F"));
    QCOMPARE(w.value("interval").toString(), QString("1M"));
    QCOMPARE(w.value("index").toString(), QString("0"));

    // The next start reads both back.
    SetChart again(path);
    QCOMPARE(again.openWindows().size(), 1);
    // "#fff" is the short form of the "#ffffff" written above.
    QCOMPARE(again.templates.first().bgColor, QColor("#fff"));
}

// Windows hold their index in a cell of their own; a close renumbers every
// cell at once, and the closed window's cell stops naming any record.
void TstSetChart::closingRenumbers()
{
    SetChart set(path);
    // The SetChart writes each window's index into its cell and rewrites the cell on later closes,
    // so the array must outlive set.
    quint32 cells[4] = {};
    const QStringList pairs{"AAAUSDT", "BBBUSDT", "CCCUSDT", "DDDUSDT"};
    for (int i = 0; i < 4; ++i)
        set.newWindows(QPoint(i, 0), 100, 100, {pairs[i], "S"}, "5m", &cells[i]);
    QCOMPARE(cells[3], 3u);

    // Closing index 0 sets cell 0 to noIndex and moves every later cell down by one: 1→0, 2→1,
    // 3→2.
    set.closeWindows(cells[0]);
    QCOMPARE(cells[0], SetChart::noIndex);
    QCOMPARE(cells[1], 0u);
    QCOMPARE(cells[2], 1u);
    QCOMPARE(cells[3], 2u);
    // cells[2] now holds 1; closing it leaves cells[1] at 0 and moves cells[3] from 2 to 1.
    set.closeWindows(cells[2]); // a second close before anyone asked
    QCOMPARE(cells[1], 0u);
    QCOMPARE(cells[3], 1u);

    // After the closes, windows and objCharts stay parallel, and each record's index equals its
    // position.
    for (int i = 0; i < set.windows.size(); ++i) {
        QCOMPARE(set.windows[i].index, quint32(i));
        QCOMPARE(set.objCharts[i].index, quint32(i));
    }
    // Each window's own cell reaches its own record.
    QCOMPARE(set.windows[int(cells[1])].coin.first(), QString("BBBUSDT"));
    QCOMPARE(set.windows[int(cells[3])].coin.first(), QString("DDDUSDT"));
    QCOMPARE(set.getNewIndexChart(cells[3]), 1u);

    // The closed window keeps reporting: nothing of another window changes.
    set.editChart(cells[0], QPoint(999, 999), 1, 1, {"ZZZUSDT", "S"}, "1m");
    set.openTemplate("Default", cells[0]);
    QCOMPARE(set.getNewIndexChart(cells[0]), SetChart::noIndex);
    QVERIFY(set.objChart(cells[0]) == nullptr);
    for (const OpenWindow& w : set.windows)
        QVERIFY(w.coin.first() != "ZZZUSDT");

    // A new window after the closes takes the next position.
    quint32 fresh = 0;
    // Two of the four windows remain, so the new one takes index 2.
    set.newWindows(QPoint(), 1, 1, {"EEEUSDT", "S"}, "5m", &fresh);
    QCOMPARE(fresh, 2u);
}

void TstSetChart::defaultIsProtected_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower") << "default";
    QTest::newRow("as built in") << "Default";
    QTest::newRow("upper") << "DEFAULT";
}

void TstSetChart::defaultIsProtected()
{
    QFETCH(QString, name);
    SetChart set(path);
    set.newWindows(QPoint(), 1, 1, {"BTCUSDT", "S"}, "5m");
    set.removeTemplate(name);
    // The template is built from window 0's colours; with a protected name, neither the removal
    // nor the creation changes the list.
    set.setNewTemplate(name, 0);
    QCOMPARE(names(set), QStringList{"Default"});
    // Another name is created and deleted whatever its case.
    set.setNewTemplate("Night", 0);
    QCOMPARE(names(set), (QStringList{"Default", "Night"}));
    set.removeTemplate("NIGHT");
    QCOMPARE(names(set), QStringList{"Default"});
}

void TstSetChart::templatesApplyPerWindow()
{
    SetChart set(path);
    quint32 a = 0, b = 0, c = 0;
    set.newWindows(QPoint(), 1, 1, {"AAAUSDT", "S"}, "5m", &a);
    set.newWindows(QPoint(), 1, 1, {"BBBUSDT", "S"}, "5m", &b);
    set.newWindows(QPoint(), 1, 1, {"CCCUSDT", "S"}, "5m", &c);
    // After this close, b holds 0 and c holds 1, which the objCharts[int(c)] lookups below rely
    // on.
    set.closeWindows(a);

    set.objCharts[int(c)].bgColor = Qt::black;
    set.setNewTemplate("Dark", c);
    // "dark" finds the template "Dark" regardless of case, yet the window records the name exactly
    // as passed.
    set.openTemplate("dark", b);
    QCOMPARE(set.objChart(b)->bgColor, QColor(Qt::black));
    QCOMPARE(set.windows[int(b)].templateName, QString("dark"));
    // Only the window named got the colours.
    set.objCharts[int(c)].bgColor = Qt::white;
    set.openTemplate("Default", c);
    QCOMPARE(set.objChart(b)->bgColor, QColor(Qt::black));

    // Apply stores a window's colours into its template.
    set.objCharts[int(b)].gridColor = Qt::red;
    set.setApplyTemplate(b);
    // Index 1 is "Dark", made after "Default"; the built-in template at index 0 keeps its grid
    // colour.
    QCOMPARE(set.templates.at(1).gridColor, QColor(Qt::red));
    QCOMPARE(set.templates.at(0).gridColor, QColor("#a0a0a4"));
}

void TstSetChart::unknownKeysSurvive()
{
    // "Extra" is a key SetChart does not use. The saves must leave it as it was and rewrite only
    // their own two values.
    writeFile(path, R"({"Extra":"kept","Templates":"[]"})");
    {
        SetChart set(path);
        QCOMPARE(names(set), QStringList{"Default"}); // an empty array loads the default
        set.saveWindowsOpen();
        set.saveTemplate();
    }
    const QJsonObject file = readFile(path);
    QCOMPARE(file.value("Extra").toString(), QString("kept"));
    QCOMPARE(inner(file, "OpenWindow").size(), 0);
    // isString separates an empty array written as text from a missing or non-string value, which
    // inner would also report as empty.
    QVERIFY(file.value("OpenWindow").isString());
    QCOMPARE(inner(file, "Templates").size(), 1);
}

void TstSetChart::badColourLoadsTheRest()
{
    // "Odd" has an unparsable bgColor, a valid named gridColor and no textColor; "Next" is well
    // formed and must load despite "Odd".
    writeFile(path, R"({"Templates":"[{\"name\":\"Odd\",\"bgColor\":\"no colour\",\"gridColor\":\"red\"},)"
                    R"({\"name\":\"Next\",\"bgColor\":\"#123456\"}]"})");
    SetChart set(path);
    QCOMPARE(names(set), (QStringList{"Odd", "Next"}));
    // A colour that does not parse, or is missing, would paint nothing: the
    // built-in default's colour stands in for it.
    const TemplateChart builtIn = TemplateChart::builtInDefault();
    QCOMPARE(set.templates[0].bgColor, builtIn.bgColor);
    QCOMPARE(set.templates[0].gridColor, QColor(Qt::red));
    QCOMPARE(set.templates[0].textColor, builtIn.textColor); // a missing key
    QCOMPARE(set.templates[1].bgColor, QColor("#123456"));
}

void TstSetChart::corruptFileKeptAside()
{
    // The outer document itself fails to parse. Loading falls back to the default template with no
    // windows, the original bytes go to path + ".bad", and the save writes a fresh file.
    const QByteArray corrupt = "{\"Templates\": [not json";
    writeFile(path, corrupt);
    SetChart set(path);
    QCOMPARE(names(set), QStringList{"Default"});
    QCOMPARE(set.openWindows().size(), 0);
    set.saveWindowsOpen();
    set.saveTemplate();

    QFile bad(path + ".bad");
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), corrupt);
    QCOMPARE(inner(readFile(path), "Templates").size(), 1);
}

// The outer file parses, but a value inside it does not: the whole file is
// kept as it was before the save at exit rewrites that value.
void TstSetChart::unreadableValueKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<int>("windows"); // restored from the file
    QTest::addColumn<int>("templates");

    // Escaped fragments, spliced inside the outer string values of each row.
    const QByteArray window = R"([{\"coin\":\"BTCUSDT;S\",\"interval\":\"5m\"}])";
    const QByteArray night = R"([{\"name\":\"Night\",\"bgColor\":\"#101010\"}])";
    // Only the templates text is cut: the row is kept aside, the window still loads, and templates
    // fall back to the one default.
    QTest::newRow("templates cut short") << QByteArray(R"({"Templates":"[{\"name\":\"Ni","OpenWindow":")" + window
                                                       + R"("})")
                                         << true << 1 << 1;
    QTest::newRow("windows cut short") << QByteArray(R"({"Templates":")" + night + R"(","OpenWindow":"[{\"coin"})")
                                       << true << 0 << 1;
    // A real array where text is expected counts as unreadable, the same as a cut string.
    QTest::newRow("windows written as an array, not as its text")
        << QByteArray(R"({"Templates":")" + night + R"(","OpenWindow":[{"coin":"BTCUSDT;S","interval":"5m"}]})")
        << true << 0 << 1;
    // An empty string is read as no value rather than a broken one: nothing is kept aside and the
    // default template loads.
    QTest::newRow("an empty value holds nothing") << QByteArray(R"({"Templates":"","OpenWindow":")" + window + R"("})")
                                                  << false << 1 << 1;
}

void TstSetChart::unreadableValueKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptAside);
    QFETCH(int, windows);
    QFETCH(int, templates);
    // Makes sure each row's outer document parses, so only the inner value differs between rows.
    QVERIFY(QJsonDocument::fromJson(content).isObject()); // the outer file itself is sound
    writeFile(path, content);
    {
        SetChart set(path);
        QCOMPARE(set.openWindows().size(), windows);
        QCOMPARE(set.templates.size(), templates);
        set.saveWindowsOpen();
        set.saveTemplate();
    }
    QFile bad(path + ".bad");
    QCOMPARE(bad.exists(), keptAside);
    if (keptAside) {
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), content);
    }
    // The next start reads what was saved, and keeps nothing aside again.
    QFile::remove(path + ".bad");
    SetChart again(path);
    QCOMPARE(again.templates.size(), templates);
    QVERIFY(!QFile::exists(path + ".bad"));
}

void TstSetChart::nonAsciiNamesRoundTrip()
{
    // Cyrillic, a symbol and CJK together; the raw-byte check below needs them stored as UTF-8 in
    // the file.
    const QString name = QString::fromUtf8("Ночь ☾ 夜");
    {
        SetChart set(path);
        set.newWindows(QPoint(), 1, 1, {"BTCUSDT", "S"}, "5m");
        set.setNewTemplate(name, 0);
        set.openTemplate(name, 0);
        set.saveWindowsOpen();
        set.saveTemplate();
    }
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains(name.toUtf8()));

    SetChart set(path);
    QCOMPARE(names(set), (QStringList{"Default", name}));
    // openWindows yields JSON objects, so the template name is read straight from the restored
    // window record.
    QCOMPARE(set.openWindows().at(0).toObject().value("templateName").toString(), name);
}

// The tests need no GUI application, only QCoreApplication.
QTEST_GUILESS_MAIN(TstSetChart)
#include "tst_setchart.moc"
