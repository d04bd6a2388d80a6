// The language at start-up on a system whose locale is TM_TEST_LOCALE
// (ru_RU.UTF-8 when unset; CTest runs it in Russian, American English and
// C): the system's language comes first, Russian for a Russian locale and
// English for any other, a saved choice replaces it, and a saved name the
// program has no translation for leaves it in place. The system locale is
// fixed when the application starts, hence a binary of its own with its own
// main.
#include "Endpoints.h"
#include "HttpResponder.h"
#include "MainWindow.h"
#include "MaxLimit.h"
#include "WindowText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMainWindowLocale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startLanguage_data();
    void startLanguage();

private:
    HttpResponder server_;
    Endpoints endpoints_;
    std::unique_ptr<QTemporaryDir> work_;
    QString savedDir_;
};

void TestMainWindowLocale::initTestCase()
{
    const QString asked = QString::fromLocal8Bit(qgetenv("LC_ALL"));
    QVERIFY2(asked.startsWith(QLocale::system().name()) || QLocale::system() == QLocale::c(),
             qPrintable(asked + " gave " + QLocale::system().name()));
    QVERIFY(server_.listen());
    const QByteArray base = server_.base().toString().toLatin1();
    endpoints_ = Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base + "\"}");
    savedDir_ = QDir::currentPath();
}

void TestMainWindowLocale::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
    QVERIFY(QDir().mkpath("data"));
}

void TestMainWindowLocale::cleanup()
{
    QDir::setCurrent(savedDir_);
    work_.reset();
}

// Each row: the settings file, whether the saved language is refused with a
// log line, and texts the window shows once built.
void TestMainWindowLocale::startLanguage_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("texts");

    // Under the Russian translation the form keeps its Russian sources and
    // the few English form texts become Russian.
    const QStringList russian{"menu=Файл", "menuLanguage=Язык", "actionNewChart=Новый график",
                              "actionRussian=Русский", "actionEnglish=English", "booksLabel=Стаканы 0/0 · 0/0"};
    const QStringList english{"menu=File", "menuLanguage=Language", "actionNewChart=New chart",
                              "actionRussian=Russian", "actionEnglish=English", "booksLabel=Books 0/0 · 0/0"};

    const QStringList system = QLocale::system().language() == QLocale::Russian ? russian : english;
    QTest::newRow("no settings file: the system's language") << QByteArray() << false << system;
    QTest::newRow("empty saved language: the system's language") << QByteArray(R"({"i18n":""})") << false << system;
    QTest::newRow("saved English") << QByteArray(R"({"i18n":"en_EN"})") << false << english;
    QTest::newRow("saved Russian") << QByteArray(R"({"i18n":"ru_RU"})") << false << russian;
    QTest::newRow("unknown saved language keeps the system's")
        << QByteArray(R"({"i18n":"de_DE"})") << true << system;
}

void TestMainWindowLocale::startLanguage()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, refused);
    QFETCH(QStringList, texts);

    if (!json.isEmpty()) {
        QFile f("data/setting.set");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no translation \"de_DE\" - keeping the present one$"));
    MainWindow w(endpoints_);
    for (const QString& pair : texts)
        QCOMPARE(textOf(w, pair.section('=', 0, 0)), pair.section('=', 1));
    // The table's header speaks the same language as the menus. (The table
    // is built before the translation is installed, and follows it at the
    // language-change event, which puts new items in the header row.)
    const QTableWidget* table = w.getMaxLimit()->tableWidget();
    const QString header = texts.contains("menu=Файл") ? QStringLiteral("Время нахождения")
                                                          : QStringLiteral("Location time");
    QTRY_COMPARE(table->item(0, 0)->text(), header);
}

int main(int argc, char* argv[])
{
    // Read by the application when it starts, as the desktop would set it.
    QByteArray locale = qgetenv("TM_TEST_LOCALE");
    if (locale.isEmpty())
        locale = "ru_RU.UTF-8";
    qputenv("LC_ALL", locale);
    qputenv("LANG", locale);
    QApplication app(argc, argv);
    TestMainWindowLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_locale.moc"
