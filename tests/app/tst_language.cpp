// Which translation the interface starts in when none is saved: the
// system's language where the program speaks it, English everywhere else,
// never the forms' Russian beside the code's English.
#include "Language.h"

#include <QtTest>

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void forLocale_data();
    void forLocale();
};

// Every Russian locale gives ru_RU, whatever its country or codeset suffix. Every other locale
// gives en_EN, including C, POSIX, and Ukrainian and Kazakh in the countries listed for Russian.
void TestLanguage::forLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("translation");

    QTest::newRow("ru_RU") << QLocale("ru_RU") << "ru_RU";
    QTest::newRow("ru_UA") << QLocale("ru_UA") << "ru_RU";
    QTest::newRow("ru_KZ") << QLocale("ru_KZ") << "ru_RU";
    QTest::newRow("ru_BY") << QLocale("ru_BY") << "ru_RU";
    QTest::newRow("ru, no country") << QLocale("ru") << "ru_RU";
    QTest::newRow("ru_RU.UTF-8") << QLocale("ru_RU.UTF-8") << "ru_RU";
    QTest::newRow("en_US") << QLocale("en_US") << "en_EN";
    QTest::newRow("en_GB.UTF-8") << QLocale("en_GB.UTF-8") << "en_EN";
    QTest::newRow("en_IN") << QLocale("en_IN") << "en_EN";
    QTest::newRow("C") << QLocale::c() << "en_EN";
    QTest::newRow("C.UTF-8") << QLocale("C.UTF-8") << "en_EN";
    QTest::newRow("POSIX") << QLocale("POSIX") << "en_EN";
    QTest::newRow("German") << QLocale("de_DE") << "en_EN";
    QTest::newRow("Ukrainian") << QLocale("uk_UA") << "en_EN";
    QTest::newRow("Kazakh in Kazakhstan") << QLocale("kk_KZ") << "en_EN";
    QTest::newRow("Japanese") << QLocale("ja_JP") << "en_EN";
}

void TestLanguage::forLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, translation);
    // The locale is passed in directly, so the test machine's own locale plays no part.
    QCOMPARE(Language::forLocale(locale), translation);
}

// No QApplication is created, since only a free function on a locale is called.
QTEST_APPLESS_MAIN(TestLanguage)
#include "tst_language.moc"
