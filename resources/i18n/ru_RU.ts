<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>Файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вид</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тема</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Сигналы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New chart</source>
        <translation>Новый график</translation>
    </message>
    <message>
        <source>Список спотов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список фьючерсов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройка фильтров</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Система</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Темная (MaterialDark)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Telegram плотности</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegram уровни</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Books %1/%2 · %3/%4</source>
        <translation>Стаканы %1/%2 · %3/%4</translation>
    </message>
    <message>
        <source>Telegram cannot be reached</source>
        <translation>Telegram недоступен</translation>
    </message>
</context>
<context>
    <name>Signal</name>
    <message>
        <source>SPOT</source>
        <translation>СПОТ</translation>
    </message>
    <message>
        <source>FUTURES</source>
        <translation>ФЬЮЧЕРС</translation>
    </message>
    <message>
        <source>Volime $</source>
        <translation>Объем $</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Distance to density</source>
        <translation>Расстояние до плотности</translation>
    </message>
</context>
<context>
    <name>TelegramLevel</name>
    <message>
        <source>SPOT</source>
        <translation>СПОТ</translation>
    </message>
    <message>
        <source>FUTURES</source>
        <translation>ФЬЮЧЕРС</translation>
    </message>
    <message>
        <source>Reached the level</source>
        <translation>Достиг уровня</translation>
    </message>
</context>
<context>
    <name>ListEditor</name>
    <message>
        <source>Сохранить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Весь список</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListSpot</name>
    <message>
        <source>Список спотов</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListFutures</name>
    <message>
        <source>Список фьючерсов</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MaxLimit</name>
    <message>
        <source>Location time</source>
        <translation>Время нахождения</translation>
    </message>
    <message>
        <source>Coin</source>
        <translation>Монета</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Dollars in the level</source>
        <translation>Долларов в уровне</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Volume in coins</source>
        <translation>Объем в монетах</translation>
    </message>
    <message>
        <source>Distance of price to density</source>
        <translation>Расстояние цены до плотности</translation>
    </message>
</context>
<context>
    <name>Table</name>
    <message>
        <source>SPOTS</source>
        <translation>СПОТ</translation>
    </message>
    <message>
        <source>FUTURES</source>
        <translation>ФЬЮЧЕРС</translation>
    </message>
    <message>
        <source>The book of %1 is not synchronised, so this wall may be gone. Its age stopped when it was last seen.</source>
        <translation>Стакан %1 не синхронизирован, эта плотность могла уже исчезнуть. Её время остановлено на последнем подтверждении.</translation>
    </message>
</context>
<context>
    <name>UiFilter</name>
    <message>
        <source>Depth of the glass %</source>
        <translation>Глубина стакана</translation>
    </message>
</context>
</TS>
