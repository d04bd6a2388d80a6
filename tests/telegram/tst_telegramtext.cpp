// The exact texts of the two kinds of message, in English and in Russian
// (the program's own translation files), and of their desktop notices, the
// way values are written, and
// pair names that would break the legacy Markdown if put in bold naively,
// read back by the Telegram stub's own parser.
#include "LegacyMarkdown.h"
#include "PriceFormat.h"
#include "Signal.h"
#include "Symbol.h"
#include "SymbolLebel.h"
#include "TelegramFormat.h"
#include "TelegramLevel.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

namespace {

// side 0 prints as "bid" and 1 as "ask". The distance is |tecPrice − price| / tecPrice × 100. For
// example, 27000 and 26950.5 give 49.5 / 27000 × 100 = 0.18333, written "0.183".
Symbol density(const QString& pair, qint32 side, double dollars, double price, double tec)
{
    Symbol s;
    s.symbol = pair;
    s.side = side;
    s.volumeDollar = dollars;
    s.price = price;
    s.tecPrice = tec;
    return s;
}

SymbolLebel level(const QString& pair, double price)
{
    SymbolLebel l;
    l.symbol = pair;
    l.price = price;
    return l;
}

} // namespace

// Lets Symbol be a test-data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Symbol)

class TestTelegramText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void numbers_data();
    void numbers();
    void densityMessage_data();
    void densityMessage();
    void notices_data();
    void notices();
    void levelMessage_data();
    void levelMessage();
    void pairNamesKeepTheMarkdownValid_data();
    void pairNamesKeepTheMarkdownValid();

private:
    void useLanguage(const QString& language);
    // One translator is loaded per test and removed in cleanup(), so a Russian row never leaks
    // into an English one.
    QTranslator translator;
};

void TestTelegramText::useLanguage(const QString& language)
{
    // English is loaded from its own translation file too. A failed load names the language in the
    // failure.
    QVERIFY2(translator.load(QStringLiteral(":/i18n/i18n/") + language), qPrintable(language));
    QCoreApplication::installTranslator(&translator);
}

void TestTelegramText::cleanup()
{
    QCoreApplication::removeTranslator(&translator);
}

void TestTelegramText::numbers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals"); // of the pair's tick, for prices
    QTest::addColumn<QString>("expected");

    // Prices at the pair's tick, every digit of it.
    QTest::newRow("BTCUSDT at tick 0.01") << "price" << 101234.56 << 2 << "101234.56";
    QTest::newRow("PEPEUSDT at tick 0.00000001") << "price" << 0.0000823 << 8 << "0.0000823";
    // Trailing zeros are dropped even at 2 decimals.
    QTest::newRow("no trailing zeros") << "price" << 27000.0 << 2 << "27000";
    // With decimals -1 the price keeps all its significant digits.
    QTest::newRow("tick not known yet") << "price" << 0.000123456789 << -1 << "0.000123456789";
    QTest::newRow("millions") << "amount" << 1234567.0 << 0 << "1.2m";
    // Truncated, not rounded: 999.999k is written 999.9k.
    QTest::newRow("just under a million") << "amount" << 999999.0 << 0 << "999.9k";
    // Exactly 1,000,000 is not yet written with "m". Likewise, 1000 is not written with "k".
    QTest::newRow("exactly a million") << "amount" << 1000000.0 << 0 << "1000k";
    QTest::newRow("exactly a thousand") << "amount" << 1000.0 << 0 << "1000";
    QTest::newRow("thousands") << "amount" << 45000.0 << 0 << "45k";
    QTest::newRow("truncated, not rounded") << "amount" << 2599999.0 << 0 << "2.5m";
    QTest::newRow("24,300,000,000") << "amount" << 24300000000.0 << 0 << "24.3b";
    QTest::newRow("distance to 3 decimals") << "distance" << 0.18333 << 0 << "0.183";
    // 0.4996 rounds to 0.500, and its zeros are dropped.
    QTest::newRow("distance rounds up") << "distance" << 0.4996 << 0 << "0.5";
    QTest::newRow("distance zero") << "distance" << 0.0 << 0 << "0";
}

void TestTelegramText::numbers()
{
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // Any kind other than "price" or "amount" goes to the distance formatter.
    const QString text = kind == "price"    ? PriceFormat::price(value, decimals)
                         : kind == "amount" ? PriceFormat::amount(value)
                                            : TelegramFormat::distance(value);
    QCOMPARE(text, expected);
}

void TestTelegramText::densityMessage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("futures");
    QTest::addColumn<Symbol>("record");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    const Symbol btc = density("BTCUSDT", 0, 1234567, 26950.5, 27000);
    const Symbol small = density("1000PEPEUSDT", 1, 999999, 0.000123456789, 0.0001236);
    // Today's prices: a wall a 6-digit text would put on the wrong side of
    // (101235), and one it would write with an exponent (8.23e-05), of
    // 24,300,000,000 coins.
    const Symbol btcToday = density("BTCUSDT", 0, 101234.56 * 30, 101234.56, 101300);
    const Symbol pepeToday = density("PEPEUSDT", 1, 0.0000823 * 24300000000.0, 0.0000823, 0.0000822);
    // The pair line is bold and the side is not. A blank line follows it. "Volime" is the chat's
    // own spelling.
    QTest::newRow("English, spot bid") << "en_EN" << false << btc << 2
        << "*SPOT*\n*BTCUSDT* - bid\n\nVolime $ - *1.2m $*\nPrice - *26950.5*\nDistance to density - *0.183%*";
    QTest::newRow("English, futures ask, tick not known") << "en_EN" << true << small << -1
        << "*FUTURES*\n*1000PEPEUSDT* - ask\n\nVolime $ - *999.9k $*\nPrice - *0.000123456789*\nDistance to density - *0.116%*";
    // 101234.56 × 30 = 3,037,036.8, which truncates to "3m" with no ".0". Distance: 65.44 / 101300
    // gives 0.065%.
    QTest::newRow("English, BTCUSDT at 101234.56") << "en_EN" << false << btcToday << 2
        << "*SPOT*\n*BTCUSDT* - bid\n\nVolime $ - *3m $*\nPrice - *101234.56*\nDistance to density - *0.065%*";
    // 0.0000823 × 24,300,000,000 = 1,999,890, which truncates to "1.9m". Distance: 0.0000001 /
    // 0.0000822 gives 0.122%.
    QTest::newRow("English, PEPEUSDT at 0.0000823") << "en_EN" << false << pepeToday << 8
        << "*SPOT*\n*PEPEUSDT* - ask\n\nVolime $ - *1.9m $*\nPrice - *0.0000823*\nDistance to density - *0.122%*";
    QTest::newRow("Russian, spot bid") << "ru_RU" << false << btc << 2
        << QStringLiteral("*СПОТ*\n*BTCUSDT* - bid\n\nОбъем $ - *1.2m $*\nЦена - *26950.5*\nРасстояние до плотности - *0.183%*");
    // The price keeps its 12 decimals even though only 9 were passed.
    QTest::newRow("Russian, futures ask, finer than its tick") << "ru_RU" << true << small << 9
        << QStringLiteral("*ФЬЮЧЕРС*\n*1000PEPEUSDT* - ask\n\nОбъем $ - *999.9k $*\nЦена - *0.000123456789*\nРасстояние до плотности - *0.116%*");
    QTest::newRow("Russian, PEPEUSDT at 0.0000823") << "ru_RU" << false << pepeToday << 8
        << QStringLiteral("*СПОТ*\n*PEPEUSDT* - ask\n\nОбъем $ - *1.9m $*\nЦена - *0.0000823*\nРасстояние до плотности - *0.122%*");
}

void TestTelegramText::densityMessage()
{
    QFETCH(QString, language);
    QFETCH(bool, futures);
    QFETCH(Symbol, record);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    useLanguage(language);
    QCOMPARE(Signal::message(record, futures ? Market::Futures : Market::Spot, decimals), expected);
}

// The desktop's text of the same news: no Markdown, and "Volume $" where the
// chat has always read "Volime $".
void TestTelegramText::notices_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("density");
    QTest::addColumn<QString>("level");

    QTest::newRow("English") << "en_EN"
        << "SPOT\nBTCUSDT - bid\nVolume $ - 3m $\nPrice - 101234.56\nDistance to density - 0.065%"
        << "FUTURES\nPEPEUSDT - Reached the level - 0.0000823";
    QTest::newRow("Russian") << "ru_RU"
        << QStringLiteral("СПОТ\nBTCUSDT - bid\nОбъем $ - 3m $\nЦена - 101234.56\nРасстояние до плотности - 0.065%")
        << QStringLiteral("ФЬЮЧЕРС\nPEPEUSDT - Достиг уровня - 0.0000823");
}

void TestTelegramText::notices()
{
    QFETCH(QString, language);
    QFETCH(QString, density);
    QFETCH(QString, level);
    useLanguage(language);
    // The leading :: is needed because the QFETCH locals named density and level hide the helpers.
    QCOMPARE(Signal::notice(::density("BTCUSDT", 0, 101234.56 * 30, 101234.56, 101300), Market::Spot, 2), density);
    QCOMPARE(TelegramLevel::notice(::level("PEPEUSDT", 0.0000823), Market::Futures, 8), level);
}

void TestTelegramText::levelMessage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("futures");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // The level's price is not bold, unlike the density's fields.
    QTest::newRow("English, spot") << "en_EN" << false << 27000.5 << 2 << "*SPOT*\n*BTCUSDT* - Reached the level - 27000.5";
    QTest::newRow("English, spot, 101234.56") << "en_EN" << false << 101234.56 << 2
                                             << "*SPOT*\n*BTCUSDT* - Reached the level - 101234.56";
    // 7 decimals are passed, yet all 12 of the price's digits appear.
    QTest::newRow("English, futures, every digit") << "en_EN" << true << 0.000123456789 << 7
                                                  << "*FUTURES*\n*BTCUSDT* - Reached the level - 0.000123456789";
    QTest::newRow("English, futures, 0.0000823") << "en_EN" << true << 0.0000823 << 8
                                                << "*FUTURES*\n*BTCUSDT* - Reached the level - 0.0000823";
    QTest::newRow("Russian, spot") << "ru_RU" << false << 27000.5 << 2
                                   << QStringLiteral("*СПОТ*\n*BTCUSDT* - Достиг уровня - 27000.5");
    QTest::newRow("Russian, futures") << "ru_RU" << true << 1234.5 << 1
                                      << QStringLiteral("*ФЬЮЧЕРС*\n*BTCUSDT* - Достиг уровня - 1234.5");
}

void TestTelegramText::levelMessage()
{
    QFETCH(QString, language);
    QFETCH(bool, futures);
    QFETCH(double, price);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    useLanguage(language);
    QCOMPARE(TelegramLevel::message(level("BTCUSDT", price), futures ? Market::Futures : Market::Spot, decimals),
             expected);
}

void TestTelegramText::pairNamesKeepTheMarkdownValid_data()
{
    QTest::addColumn<QString>("pair");

    QTest::newRow("plain") << "BTCUSDT";
    // Each row puts Markdown's special characters where bolding the name naively would open or
    // close a run in the wrong place.
    QTest::newRow("asterisk inside") << "A*B";
    QTest::newRow("asterisk first") << "*AB";
    QTest::newRow("asterisk last") << "AB*";
    QTest::newRow("two asterisks") << "A**B";
    QTest::newRow("only an asterisk") << "*";
    QTest::newRow("underscore") << "1000SHIB_USDT";
    QTest::newRow("backquote") << "A`B";
    QTest::newRow("bracket") << "A[B](x)";
    QTest::newRow("backslash before asterisk") << "A\\*B";
    QTest::newRow("all of them") << "_*`[\\";
}

void TestTelegramText::pairNamesKeepTheMarkdownValid()
{
    QFETCH(QString, pair);
    const QString bold = TelegramFormat::bold(pair);
    // The price 1 at 2 decimals is written "1", as the final comparison shows.
    const QString levelText = TelegramLevel::message(level(pair, 1), Market::Spot, 2);
    const QString densityText = Signal::message(density(pair, 0, 600000, 100.2, 100), Market::Spot, 2);

    // Each text has to parse without error and show the name as plain text.
    for (const QString& text : {bold, levelText, densityText}) {
        const LegacyMarkdown::Result parsed = LegacyMarkdown::parse(text.toUtf8());
        QVERIFY2(parsed.ok, qPrintable(text + " : " + parsed.error));
        QVERIFY2(parsed.text.contains(pair), qPrintable(parsed.text));
    }

    // The name reads as typed, and every character but its asterisks is bold.
    const LegacyMarkdown::Result parsed = LegacyMarkdown::parse(bold.toUtf8());
    QCOMPARE(parsed.text, pair);
    // The mask starts all '.', and each bold entity's range fills 'b'. Offsets index parsed.text,
    // which equals the pair.
    QString boldMask(pair.size(), QLatin1Char('.'));
    for (const LegacyMarkdown::Entity& e : parsed.entities) {
        // Any entity other than bold fails the test.
        QCOMPARE(e.type, QStringLiteral("bold"));
        for (int i = e.offset; i < e.offset + e.length; ++i)
            boldMask[i] = QLatin1Char('b');
    }
    QString expectedMask = pair;
    for (QChar& c : expectedMask)
        c = c == QLatin1Char('*') ? QLatin1Char('.') : QLatin1Char('b');
    QCOMPARE(boldMask, expectedMask);

    const LegacyMarkdown::Result whole = LegacyMarkdown::parse(levelText.toUtf8());
    // In the parsed form "*SPOT*" reads "SPOT", the name reads as typed, and the price reads "1".
    QCOMPARE(whole.text, QStringLiteral("SPOT\n") + pair + QStringLiteral(" - Reached the level - 1"));
}

QTEST_GUILESS_MAIN(TestTelegramText)
#include "tst_telegramtext.moc"
