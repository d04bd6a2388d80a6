// The filter dialog: filled from the live filter, OK writes the typed values
// into the filter (parsed) and into the settings file (as typed), Cancel
// leaves both alone, and the colour buttons.
#include "Child.h"
#include "Filter.h"
#include "Setting.h"
#include "UiFilter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

// A relative path, resolved against the temporary directory that initTestCase makes current. Each
// save lands in a throwaway file.
const QString kSettings = QStringLiteral("data/setting.set");

// A missing or unparsable file gives an empty object. A key that was not written then reads as an
// empty string through toString.
QJsonObject readFile()
{
    QFile file(kSettings);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Answers the colour chooser that the next click opens: records the colour
// it started with, then picks `choice` (or cancels when it is invalid).
struct ChooserAnswer
{
    QColor startedAt;
    bool seen = false;

    // Queues the answer with zero delay, to run inside the modal loop that the following click
    // opens. It must be armed first, because the click only returns once the chooser closes.
    void arm(const QColor& choice)
    {
        QTimer::singleShot(0, [this, choice] { answer(choice, 0); });
    }

private:
    // Polls every 5 ms, up to 200 retries, for a modal QColorDialog. If none shows, it returns and
    // leaves `seen` false, and the test's check on `seen` fails instead of hanging.
    void answer(const QColor& choice, int attempt)
    {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!chooser) {
            if (attempt < 200)
                QTimer::singleShot(5, [this, choice, attempt] { answer(choice, attempt + 1); });
            return;
        }
        seen = true;
        // Records the opening colour before any change, so tests can check which colour the dialog
        // handed the chooser.
        startedAt = chooser->currentColor();
        // An invalid choice, a default QColor, stands for the user pressing Cancel.
        if (choice.isValid()) {
            chooser->setCurrentColor(choice);
            chooser->accept();
        } else {
            chooser->reject();
        }
    }
};

} // namespace

class TestUiFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fillsFromTheFilter_data();
    void fillsFromTheFilter();
    void acceptRoundTrip_data();
    void acceptRoundTrip();
    void acceptWritesTheTwelveKeysAndKeepsOthers();
    void minimumsTimesTypical_data();
    void minimumsTimesTypical();
    void cancelChangesNothing();
    void colourChooser();
    void invalidColour_data();
    void invalidColour();
    void texts_data();
    void texts();

private:
    // Every widget the helpers below reach, checked once per dialog so that
    // a renamed one fails that check instead of crashing the test binary.
    bool complete(UiFilter& dialog)
    {
        // findChecked comes before `&& found`, so it is never short-circuited. Each missing widget
        // is checked and reported, not only the first.
        bool found = true;
        for (const char* name : {"oneVolume", "twoVolume", "treeVolume", "oneVolumeF", "twoVolumeF", "treeVolumeF",
                                 "minVolumeTabl", "minVolumeTablF", "minTypical", "minTypicalF", "depthGlass"}) {
            QLineEdit* edit = nullptr;
            found = findChecked(&dialog, QLatin1String(name), &edit) && found;
        }
        for (const char* name : {"colorOne", "colorTwo", "colorTree"}) {
            QPushButton* button = nullptr;
            found = findChecked(&dialog, QLatin1String(name), &button) && found;
        }
        QDialogButtonBox* box = nullptr;
        return findChecked(&dialog, QStringLiteral("buttonBox"), &box) && found;
    }
    // These return null for an unknown name, which is why every test runs complete on its dialog
    // first.
    QLineEdit* field(UiFilter& dialog, const QString& name) { return dialog.findChild<QLineEdit*>(name); }
    QPushButton* button(UiFilter& dialog, const QString& name) { return dialog.findChild<QPushButton*>(name); }
    void ok(UiFilter& dialog)
    {
        // Clicks OK through the button box, as a user would, so the dialog's whole accept path
        // runs.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }

    // The working directory for the whole test case; it is removed with the test object.
    QTemporaryDir dir;
};

void TestUiFilter::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
}

void TestUiFilter::init()
{
    // A save left by one test could otherwise satisfy the next one's reads. Tests that need a
    // starting file write it themselves.
    QFile::remove(kSettings);
}

void TestUiFilter::fillsFromTheFilter_data()
{
    QTest::addColumn<double>("depth");
    QTest::addColumn<QString>("depthText");

    // The depth is shown with six significant digits; zero or a negative value leaves the field
    // blank.
    QTest::newRow("depth with 6 significant digits") << 0.1234567 << "0.123457";
    QTest::newRow("whole depth") << 2.0 << "2";
    QTest::newRow("zero depth leaves the field empty") << 0.0 << "";
    QTest::newRow("negative depth leaves the field empty") << -1.0 << "";
}

void TestUiFilter::fillsFromTheFilter()
{
    QFETCH(double, depth);
    QFETCH(QString, depthText);

    Filter filter;
    // Each field gets a different value, so a field bound to the wrong member fails. The negative
    // futures minimum shows that negatives appear as stored.
    filter.volumeDollarMinOne = 1;
    filter.volumeDollarMinTwo = 22;
    filter.volumeDollarMinTree = 333;
    filter.volumeDollarMinFuturesOne = 4444;
    filter.volumeDollarMinFuturesTwo = 55555;
    filter.volumeDollarMinFuturesTree = 666666;
    filter.minVolumeDollar = 7777777;
    filter.minVolumeDollarFutures = -8;
    filter.depthGlass = depth;
    filter.colorTwo = QColor("#0a0b0c");

    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    const QList<QPair<QString, QString>> expected = {
        {"oneVolume", "1"},       {"twoVolume", "22"},       {"treeVolume", "333"},
        {"oneVolumeF", "4444"},   {"twoVolumeF", "55555"},   {"treeVolumeF", "666666"},
        {"minVolumeTabl", "7777777"}, {"minVolumeTablF", "-8"}, {"depthGlass", depthText},
    };
    for (const auto& e : expected)
        QCOMPARE(field(dialog, e.first)->text(), e.second);
    // colorOne and colorTree keep the filter's defaults; colorTwo shows that the filter's colour,
    // not a default, paints the button.
    QCOMPARE(button(dialog, "colorOne")->styleSheet(), QString(" background-color: #daa83c; border: 1px rgb(255,255,255);"));
    QCOMPARE(button(dialog, "colorTwo")->styleSheet(), QString(" background-color: #0a0b0c; border: 1px rgb(255,255,255);"));
    QCOMPARE(button(dialog, "colorTree")->styleSheet(), QString(" background-color: #db32ff; border: 1px rgb(255,255,255);"));
    for (const char* name : {"colorOne", "colorTwo", "colorTree"})
        QVERIFY(button(dialog, name)->text().isEmpty());
}

void TestUiFilter::acceptRoundTrip_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("inFilter");

    // Dollar fields take only a whole 32-bit integer. "1e6", "12abc", empty and 3000000000 all go
    // into the filter as 0, while the file keeps what was typed.
    QTest::newRow("1e6 is not an integer") << "oneVolume" << "volumeDollarMinOne" << "1e6" << 0.0;
    QTest::newRow("plain integer") << "twoVolume" << "volumeDollarMinTwo" << "750000" << 750000.0;
    QTest::newRow("empty") << "treeVolume" << "volumeDollarMinTree" << "" << 0.0;
    QTest::newRow("trailing letters") << "minVolumeTabl" << "minVolumeDollar" << "12abc" << 0.0;
    QTest::newRow("negative") << "oneVolumeF" << "volumeDollarMinFuturesOne" << "-5" << -5.0;
    QTest::newRow("beyond 32 bits") << "twoVolumeF" << "volumeDollarMinFuturesTwo" << "3000000000" << 0.0;
    QTest::newRow("futures band three") << "treeVolumeF" << "volumeDollarMinFuturesTree" << "2500000" << 2500000.0;
    QTest::newRow("futures minimum") << "minVolumeTablF" << "minVolumeDollarFutures" << "400000" << 400000.0;
    QTest::newRow("depth decimal") << "depthGlass" << "depthGlass" << "0.35" << 0.35;
    // The depth takes a double with a dot and a finite value. A comma, "inf" and "nan" give 0,
    // while an exponent such as "2e-1" is read as 0.2.
    QTest::newRow("depth with a comma") << "depthGlass" << "depthGlass" << "1,5" << 0.0;
    QTest::newRow("depth infinite") << "depthGlass" << "depthGlass" << "inf" << 0.0;
    QTest::newRow("depth not a number") << "depthGlass" << "depthGlass" << "nan" << 0.0;
    QTest::newRow("depth exponent") << "depthGlass" << "depthGlass" << "2e-1" << 0.2;
}

void TestUiFilter::acceptRoundTrip()
{
    QFETCH(QString, widget);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(double, inFilter);

    Filter filter;
    // The futures and depth values differ from the spot defaults, so each field's pass-through can
    // be told apart in the file.
    filter.volumeDollarMinFuturesOne = 500000;
    filter.volumeDollarMinFuturesTwo = 1000000;
    filter.volumeDollarMinFuturesTree = 2000000;
    filter.minVolumeDollarFutures = 500000;
    filter.depthGlass = 1.5;
    // Reads each filter member by its settings key, so one loop checks every member after OK.
    const std::map<QString, std::function<double()>> value = {
        {"volumeDollarMinOne", [&] { return filter.volumeDollarMinOne; }},
        {"volumeDollarMinTwo", [&] { return filter.volumeDollarMinTwo; }},
        {"volumeDollarMinTree", [&] { return filter.volumeDollarMinTree; }},
        {"minVolumeDollar", [&] { return filter.minVolumeDollar; }},
        {"volumeDollarMinFuturesOne", [&] { return filter.volumeDollarMinFuturesOne; }},
        {"volumeDollarMinFuturesTwo", [&] { return filter.volumeDollarMinFuturesTwo; }},
        {"volumeDollarMinFuturesTree", [&] { return filter.volumeDollarMinFuturesTree; }},
        {"minVolumeDollarFutures", [&] { return filter.minVolumeDollarFutures; }},
        {"depthGlass", [&] { return filter.depthGlass; }},
    };

    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    // The dialog is shown so that isVisible can prove OK closed it.
    dialog.show();
    field(dialog, widget)->setText(typed);
    ok(dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The typed text goes to the file as it is; the other fields went
    // through unchanged, in the file and in the filter.
    std::map<QString, QString> fileTexts = {
        {"volumeDollarMinOne", "250000"},       {"volumeDollarMinTwo", "500000"},
        {"volumeDollarMinTree", "1000000"},     {"minVolumeDollar", "250000"},
        {"volumeDollarMinFuturesOne", "500000"}, {"volumeDollarMinFuturesTwo", "1000000"},
        {"volumeDollarMinFuturesTree", "2000000"}, {"minVolumeDollarFutures", "500000"},
        {"depthGlass", "1.5"},
    };
    fileTexts[key] = typed;
    const QJsonObject written = readFile();
    for (const auto& text : fileTexts)
        QCOMPARE(written.value(text.first).toString(), text.second);
    for (const auto& v : value)
        QCOMPARE(v.second(), v.first == key ? inFilter : QString(fileTexts.at(v.first)).toDouble());
}

void TestUiFilter::acceptWritesTheTwelveKeysAndKeepsOthers()
{
    // The directory may not exist yet, and this file is written before any save by the dialog.
    QDir().mkpath("data");
    {
        QFile file(kSettings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Holds two keys the dialog does not own, which must survive, and two keys it does own,
        // which OK must overwrite.
        file.write(R"({"i18n":"ru_RU","listSpots":"[\"BTCUSDT\"]","colorOne":"#000000","depthGlass":"9"})");
    }
    Filter filter;
    filter.volumeDollarMinFuturesOne = 1;
    filter.volumeDollarMinFuturesTwo = 2;
    filter.volumeDollarMinFuturesTree = 3;
    filter.minVolumeDollarFutures = 4;
    filter.depthGlass = 0.75;
    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    // OK without showing or editing: the dialog saves exactly what setFilter filled in.
    ok(dialog);

    const QJsonObject written = readFile();
    // Besides the two foreign keys and the twelve listed below, OK also writes both ×typical
    // minimums, as 0 here.
    const QJsonObject expected{
        {"i18n", "ru_RU"},
        {"listSpots", "[\"BTCUSDT\"]"},
        {"volumeDollarMinOne", "250000"},
        {"volumeDollarMinTwo", "500000"},
        {"volumeDollarMinTree", "1000000"},
        {"minVolumeDollar", "250000"},
        {"volumeDollarMinFuturesOne", "1"},
        {"volumeDollarMinFuturesTwo", "2"},
        {"volumeDollarMinFuturesTree", "3"},
        {"minVolumeDollarFutures", "4"},
        {"colorOne", "#daa83c"},
        {"colorTwo", "#fdff77"},
        {"colorTree", "#db32ff"},
        {"depthGlass", "0.75"},
        {"minTimesTypical", "0"},
        {"minTimesTypicalFutures", "0"},
    };
    QCOMPARE(written, expected);
    // OK writes them one by one in this order.
    QCOMPARE(UiFilter::settingKeys(),
             (QStringList{"volumeDollarMinOne", "volumeDollarMinTwo", "volumeDollarMinTree", "minVolumeDollar",
                          "volumeDollarMinFuturesOne", "volumeDollarMinFuturesTwo", "volumeDollarMinFuturesTree",
                          "minVolumeDollarFutures", "colorOne", "colorTwo", "colorTree", "depthGlass"}));

    // What was written reads back into the same filter.
    Filter reread;
    // Reads the saved object back with Setting's readers. Three members of different kinds are
    // checked: an integer threshold, the double depth and a colour.
    Setting::readFilter(written, reread);
    Setting::readDouble(written, "depthGlass", reread.depthGlass);
    QCOMPARE(reread.volumeDollarMinFuturesTwo, 2);
    QCOMPARE(reread.depthGlass, 0.75);
    QCOMPARE(reread.colorTwo, filter.colorTwo);
}

void TestUiFilter::minimumsTimesTypical_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("taken"); // into the filter, and written as a number
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("warned");

    // Unlike the dollar fields, this minimum accepts a decimal comma and surrounding blanks, and
    // is saved as the parsed number.
    QTest::newRow("whole") << "10" << 10.0 << "10" << false;
    QTest::newRow("decimal") << "2.5" << 2.5 << "2.5" << false;
    QTest::newRow("decimal comma") << "2,5" << 2.5 << "2.5" << false;
    QTest::newRow("blanks around") << " 7 " << 7.0 << "7" << false;
    // Empty or zero turns it off quietly. Letters, negatives and infinity also give 0, but with a
    // warning.
    QTest::newRow("empty is off") << "" << 0.0 << "0" << false;
    QTest::newRow("zero is off") << "0" << 0.0 << "0" << false;
    QTest::newRow("letters: off") << "ten" << 0.0 << "0" << true;
    QTest::newRow("negative: off") << "-4" << 0.0 << "0" << true;
    QTest::newRow("infinite: off") << "inf" << 0.0 << "0" << true;
}

// The two minimums × typical, spot and futures: from the filter into the
// dialog, typed, into the filter and the settings file, and read back.
void TestUiFilter::minimumsTimesTypical()
{
    QFETCH(QString, typed);
    QFETCH(double, taken);
    QFETCH(QString, saved);
    QFETCH(bool, warned);

    Filter filter;
    filter.minTimesTypical = 12.5;
    filter.minTimesTypicalFutures = 3;
    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    QCOMPARE(field(dialog, "minTypical")->text(), QString("12.5"));
    QCOMPARE(field(dialog, "minTypicalF")->text(), QString("3"));

    // Only the futures field changes; the spot minimum must pass through as 12.5.
    field(dialog, "minTypicalF")->setText(typed);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("minTimesTypicalFutures .* taken as 0 \\(off\\)"));
    ok(dialog);
    QCOMPARE(filter.minTimesTypical, 12.5);
    QCOMPARE(filter.minTimesTypicalFutures, taken);
    const QJsonObject written = readFile();
    QCOMPARE(written.value("minTimesTypical").toString(), QString("12.5"));
    QCOMPARE(written.value("minTimesTypicalFutures").toString(), saved);

    Filter reread;
    Setting::readFilter(written, reread);
    QCOMPARE(reread.minTimesTypical, 12.5);
    QCOMPARE(reread.minTimesTypicalFutures, taken);
}

void TestUiFilter::cancelChangesNothing()
{
    Filter filter;
    filter.depthGlass = 1.25;
    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    dialog.show();
    field(dialog, "oneVolume")->setText("1");
    field(dialog, "depthGlass")->setText("7");
    field(dialog, "minTypical")->setText("5");
    // Edits in three fields, then Cancel: neither the filter nor the settings file may change.
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(filter.volumeDollarMinOne, 250000);
    QCOMPARE(filter.depthGlass, 1.25);
    QCOMPARE(filter.minTimesTypical, 0.0);
    // init removed the file, so any save at all would have recreated it.
    QVERIFY(!QFile::exists(kSettings));
}

void TestUiFilter::colourChooser()
{
    Filter filter;
    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    dialog.show();
    QPushButton* one = button(dialog, "colorOne");

    ChooserAnswer first;
    first.arm(QColor("#112233"));
    // The click blocks in the chooser's modal loop; the armed answer runs inside it.
    one->click();
    QVERIFY(first.seen);
    QCOMPARE(first.startedAt, QColor("#daa83c"));
    QCOMPARE(one->styleSheet(), QString(" background-color: #112233; border: 1px rgb(255,255,255);"));
    // The button shows the pick at once, while the filter changes only when OK is pressed.
    QCOMPARE(filter.colorOne, QColor("#daa83c")); // not before OK

    // The chooser starts from the filter's colour again, and a cancelled
    // chooser keeps the colour chosen before.
    ChooserAnswer second;
    second.arm(QColor());
    one->click();
    QVERIFY(second.seen);
    QCOMPARE(second.startedAt, QColor("#daa83c"));
    QCOMPARE(one->styleSheet(), QString(" background-color: #112233; border: 1px rgb(255,255,255);"));

    ChooserAnswer third;
    third.arm(QColor("#445566"));
    button(dialog, "colorTree")->click();
    QVERIFY(third.seen);
    // colorTree's chooser opens at its own default; picks on colorOne leave it alone.
    QCOMPARE(third.startedAt, QColor("#db32ff"));

    ok(dialog);
    QCOMPARE(filter.colorOne, QColor("#112233"));
    // colorTwo, never opened, keeps its default in the filter and in the file.
    QCOMPARE(filter.colorTwo, QColor("#fdff77"));
    QCOMPARE(filter.colorTree, QColor("#445566"));
    const QJsonObject written = readFile();
    QCOMPARE(written.value("colorOne").toString(), QString("#112233"));
    QCOMPARE(written.value("colorTwo").toString(), QString("#fdff77"));
    QCOMPARE(written.value("colorTree").toString(), QString("#445566"));
}

void TestUiFilter::invalidColour_data()
{
    // Either the invalid colour is left alone, or a new one is picked before OK.
    QTest::addColumn<QString>("chosen");   // picked in the chooser before OK; empty: not opened
    QTest::addColumn<QString>("inFile");   // "colorTwo" after OK
    QTest::addColumn<QString>("inFilter"); // Filter::colorTwo after OK, empty for invalid

    QTest::newRow("left alone: the file keeps its text") << "" << "nonsense" << "";
    QTest::newRow("chosen anew: saved") << "#112233" << "#112233" << "#112233";
}

void TestUiFilter::invalidColour()
{
    QFETCH(QString, chosen);
    QFETCH(QString, inFile);
    QFETCH(QString, inFilter);

    // What the settings reader makes of a colour name that is not a colour.
    QDir().mkpath("data");
    {
        QFile file(kSettings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"colorTwo":"nonsense"})");
    }
    Filter filter;
    filter.colorTwo = QColor("nonsense");
    QVERIFY(!filter.colorTwo.isValid());

    UiFilter dialog;
    QVERIFY(complete(dialog));
    dialog.setFilter(&filter);
    dialog.show();
    QVERIFY(button(dialog, "colorTwo")->styleSheet().isEmpty()); // plain, not painted black
    // buttonStyle builds the expected text, so this check follows the style format wherever
    // buttonStyle defines it.
    QCOMPARE(button(dialog, "colorOne")->styleSheet(), UiFilter::buttonStyle(QColor("#daa83c")));
    if (!chosen.isEmpty()) {
        ChooserAnswer answer;
        answer.arm(QColor(chosen));
        button(dialog, "colorTwo")->click();
        QVERIFY(answer.seen);
        QCOMPARE(button(dialog, "colorTwo")->styleSheet(), UiFilter::buttonStyle(QColor(chosen)));
    } else {
        // Without a pick, OK warns that it is not saving colorTwo, and the file keeps "nonsense".
        // The warning is registered before OK so that it is expected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saving colorTwo"));
    }
    ok(dialog);

    const QJsonObject written = readFile();
    QCOMPARE(written.value("colorTwo").toString(), inFile);
    QCOMPARE(written.value("colorOne").toString(), QString("#daa83c"));
    QCOMPARE(written.value("colorTree").toString(), QString("#db32ff"));
    // The other keys are still saved normally beside the skipped colour.
    QCOMPARE(written.value("volumeDollarMinTwo").toString(), QString("500000"));
    QCOMPARE(filter.colorTwo.isValid(), !inFilter.isEmpty());
    if (!inFilter.isEmpty())
        QCOMPARE(filter.colorTwo, QColor(inFilter));
}

void TestUiFilter::texts_data()
{
    QTest::addColumn<QString>("language"); // empty: the form's own texts
    QTest::addColumn<QString>("object");   // the window itself for its title
    QTest::addColumn<QString>("expected");

    // One object name with its Russian and English text. The form's own texts are the Russian
    // ones, except the depth label, whose form text is its own English wording.
    struct Text
    {
        const char* object;
        const char* russian;
        const char* english;
    };
    const Text texts[] = {
        {"UiFilter", "Настройка фильтра в таблице", "Setting up a filter in the table"},
        {"labelOneVolume", "Первый фильтр спота в $", "The first spot filter in $"},
        {"labelTwoVolume", "Второй фильтр спота в $", "The second spot filter in $"},
        {"labelTreeVolume", "Третий фильтр спота в $", "The third spot filter in $"},
        {"labelMinVolumeTabl", "Минимальный объем спота $  в таблице", "The minimum spot volume$  in the table"},
        {"labelOneVolumeF", "Первый фильтр фьючерса в $", "The first futures filter in $"},
        {"labelTwoVolumeF", "Второй фильтр фьючерса в $", "The second futures filter in $"},
        {"labelTreeVolumeF", "Третий фильтр фьючерса в $", "The third futures filter in $"},
        {"labelMinVolumeTablF", "Минимальный объем фьючерса $  в таблице", "The minimum futures volume$  in the table"},
        {"labelDepthGlass", "Глубина стакана", "Depth of the order book"},
        {"labelColorOne", "Цвет первый фильтр", "Color first filter"},
        {"labelColorTwo", "Цвет второй фильтр", "Color of the second filter"},
        {"labelColorTree", "Цвет третий фильтр", "Color third filter"},
        {"labelMinTypical", "Минимум ×обычной спота (0 — выкл.)", "Minimum spot ×typical (0 = off)"},
        {"labelMinTypicalF", "Минимум ×обычной фьючерса (0 — выкл.)", "Minimum futures ×typical (0 = off)"},
    };
    for (const Text& t : texts) {
        const QString own = QString(t.object) == "labelDepthGlass" ? QString("Depth of the glass %")
                                                                   : QString::fromUtf8(t.russian);
        // Three rows per object: no translator, English, then Russian.
        QTest::addRow("form's own, %s", t.object) << "" << t.object << own;
        QTest::addRow("English, %s", t.object) << "en_EN" << t.object << QString::fromUtf8(t.english);
        QTest::addRow("Russian, %s", t.object) << "ru_RU" << t.object << QString::fromUtf8(t.russian);
    }
}

void TestUiFilter::texts()
{
    QFETCH(QString, language);
    QFETCH(QString, object);
    QFETCH(QString, expected);

    // The dialog is built first: an open dialog follows the language at once.
    UiFilter dialog;
    QVERIFY(complete(dialog));
    QTranslator translator;
    if (!language.isEmpty()) {
        // The translation is loaded from the resources by language name. Installing it posts a
        // LanguageChange event, and delivering that at once lets the open dialog retranslate
        // before the checks.
        QVERIFY(translator.load(":/i18n/i18n/" + language));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
    if (object == "UiFilter") {
        QCOMPARE(dialog.windowTitle(), expected);
    } else {
        auto* label = dialog.findChild<QLabel*>(object);
        QVERIFY2(label, qPrintable(object));
        QCOMPARE(label->text(), expected);
    }
    // The colour buttons carry no text in any language.
    for (const char* name : {"colorOne", "colorTwo", "colorTree"})
        QVERIFY(button(dialog, name)->text().isEmpty());
    // The translator is removed before it goes out of scope. The change is delivered again so the
    // dialog's language change is handled while this row is still running.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Unlike the appless table test, this one creates an application object, which the dialogs,
// widgets and translators need.
QTEST_MAIN(TestUiFilter)
#include "tst_uifilter.moc"
