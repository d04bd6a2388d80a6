<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Тема</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сигналы</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>New chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список спотов</source>
        <translation>List Spots</translation>
    </message>
    <message>
        <source>Список фьючерсов</source>
        <translation>List Futures</translation>
    </message>
    <message>
        <source>Настройка фильтров</source>
        <translation>filter settings</translation>
    </message>
    <message>
        <source>Система</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Темная (MaterialDark)</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Russian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Столбец ×обычной</source>
        <translation>×typical column</translation>
    </message>
    <message>
        <source>Telegram плотности</source>
        <translation>Telegram density</translation>
    </message>
    <message>
        <source>Telegram уровни</source>
        <translation>Telegram Level</translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The updater could not be started: %1. The program stays open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegram cannot be reached</source>
        <translation>Telegram cannot be reached</translation>
    </message>
    <message>
        <source>Wall journal</source>
        <translation>Wall journal</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Desktop notifications</translation>
    </message>
    <message>
        <source>Wall journal stopped: %1</source>
        <translation>Wall journal stopped: %1</translation>
    </message>
    <message>
        <source>Wall journal paused: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignalSet</name>
    <message>
        <source>Настройка сигнала Telegram Bot</source>
        <translation>Configuring the Telegram bot signal</translation>
    </message>
    <message>
        <source>Время повторного сигнала (мин)</source>
        <translation>Time of the repeated signal</translation>
    </message>
    <message>
        <source>Максимальное расстояние цены до плотности %</source>
        <translation>Minimum distance price to density %</translation>
    </message>
    <message>
        <source>Минимальное время нахождения (мин)</source>
        <translation>Minimum time spent (min)</translation>
    </message>
    <message>
        <source>Минимальный объем спота $</source>
        <translation>Minimum spot volume $</translation>
    </message>
    <message>
        <source>Минимальный объем фьючерса $</source>
        <translation>Minimum futures volume $</translation>
    </message>
    <message>
        <source>Token Telegram бота</source>
        <translation>Token Telegram bot</translation>
    </message>
    <message>
        <source>ID чата бота</source>
        <translation>ID bot chat</translation>
    </message>
    <message>
        <source>Тест бота</source>
        <translation>Test bot</translation>
    </message>
</context>
<context>
    <name>LevelSetting</name>
    <message>
        <source>Уровни Telegram</source>
        <translation>Level Telegram</translation>
    </message>
    <message>
        <source>Спот</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>Фьючерс</source>
        <translation>Futures</translation>
    </message>
    <message>
        <source>Символ</source>
        <translation>Coin</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
</context>
<context>
    <name>ListEditor</name>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Весь список</source>
        <translation>List All</translation>
    </message>
</context>
<context>
    <name>ListSpot</name>
    <message>
        <source>Список спотов</source>
        <translation>List Spot</translation>
    </message>
</context>
<context>
    <name>ListFutures</name>
    <message>
        <source>Список фьючерсов</source>
        <translation>List Futures</translation>
    </message>
</context>
<context>
    <name>UiFilter</name>
    <message>
        <source>Настройка фильтра в таблице</source>
        <translation>Setting up a filter in the table</translation>
    </message>
    <message>
        <source>Первый фильтр спота в $</source>
        <translation>The first spot filter in $</translation>
    </message>
    <message>
        <source>Второй фильтр спота в $</source>
        <translation>The second spot filter in $</translation>
    </message>
    <message>
        <source>Третий фильтр спота в $</source>
        <translation>The third spot filter in $</translation>
    </message>
    <message>
        <source>Минимальный объем спота $  в таблице</source>
        <translation>The minimum spot volume$  in the table</translation>
    </message>
    <message>
        <source>Первый фильтр фьючерса в $</source>
        <translation>The first futures filter in $</translation>
    </message>
    <message>
        <source>Второй фильтр фьючерса в $</source>
        <translation>The second futures filter in $</translation>
    </message>
    <message>
        <source>Третий фильтр фьючерса в $</source>
        <translation>The third futures filter in $</translation>
    </message>
    <message>
        <source>Минимальный объем фьючерса $  в таблице</source>
        <translation>The minimum futures volume$  in the table</translation>
    </message>
    <message>
        <source>Минимум ×обычной спота (0 — выкл.)</source>
        <translation>Minimum spot ×typical (0 = off)</translation>
    </message>
    <message>
        <source>Минимум ×обычной фьючерса (0 — выкл.)</source>
        <translation>Minimum futures ×typical (0 = off)</translation>
    </message>
    <message>
        <source>Во сколько раз плотность должна превышать медианный уровень своей стороны стакана, чтобы попасть в таблицу и в Telegram</source>
        <translation>How many times the median level of its side of the book a density must be to be shown in the table and announced in Telegram</translation>
    </message>
    <message>
        <source>Depth of the glass %</source>
        <translation>Depth of the order book</translation>
    </message>
    <message>
        <source>Цвет первый фильтр</source>
        <translation>Color first filter</translation>
    </message>
    <message>
        <source>Цвет второй фильтр</source>
        <translation>Color of the second filter</translation>
    </message>
    <message>
        <source>Цвет третий фильтр</source>
        <translation>Color third filter</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>Update the program?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update the program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be downloaded: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update stopped: the server sent nothing for %1 s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start the existing program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The list of update files could not be loaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update was refused: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be installed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program&apos;s files were not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update stopped: it took longer than %1 s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another update is running in this folder; this one does nothing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An earlier update was cut short and could not be finished or undone; see the log.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Executables</name>
    <message>
        <source>%1 is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a runnable program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of the program is available. This installation belongs to the system&apos;s package manager, which installs the new version.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfinedPath</name>
    <message>
        <source>an entry has no file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds characters not allowed in a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is an absolute path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 names a folder, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 leads out of the program&apos;s folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 names the program&apos;s folder itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the program&apos;s folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 leads out of the program&apos;s folder through a symbolic link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs %2 to be a folder, but it is a file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateManifest</name>
    <message>
        <source>entry %1 of the list is not an object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the download path &quot;%1&quot; of &quot;%2&quot; is not a path on the update server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the checksum of &quot;%1&quot; is not a SHA-256 digest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the list of update files is not readable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is named twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a name the updater keeps for its own files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>its content does not match its checksum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, and the list gives no checksum to check it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server sent it empty, and an empty file does not replace one that is not</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChartWindow</name>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Timeframe</source>
        <translation>Timeframe</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Coin</source>
        <translation>Coin</translation>
    </message>
    <message>
        <source>Big limit order</source>
        <translation>Big limit order</translation>
    </message>
    <message>
        <source>Wall history</source>
        <translation>Wall history</translation>
    </message>
    <message>
        <source>Wall history: the journal's walls as bands at their prices; a filled square where a wall was eaten, a cross where it was pulled, a hollow square where the end is unknown, and the share that traded</source>
        <translation>Wall history: the journal's walls as bands at their prices; a filled square where a wall was eaten, a cross where it was pulled, a hollow square where the end is unknown, and the share that traded</translation>
    </message>
    <message>
        <source>Add signal level</source>
        <translation>Add signal level</translation>
    </message>
    <message>
        <source>Futures</source>
        <translation>Futures</translation>
    </message>
    <message>
        <source>Spot</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Edit template</source>
        <translation>Edit template</translation>
    </message>
</context>
<context>
    <name>SelectSymbol</name>
    <message>
        <source>Select Coin</source>
        <translation>Select Coin</translation>
    </message>
    <message>
        <source>Spots</source>
        <translation>Spots</translation>
    </message>
    <message>
        <source>Futures</source>
        <translation>Futures</translation>
    </message>
    <message>
        <source>Coin</source>
        <translation>Coin</translation>
    </message>
</context>
<context>
    <name>TemplateCharts</name>
    <message>
        <source>Setting chart</source>
        <translation>Setting chart</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>Color chart</source>
        <translation>Color chart</translation>
    </message>
    <message>
        <source>Candle color</source>
        <translation>Candle color</translation>
    </message>
    <message>
        <source>Background color</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>Grid Color</source>
        <translation>Grid Color</translation>
    </message>
    <message>
        <source>Frame color</source>
        <translation>Frame color</translation>
    </message>
    <message>
        <source>Color text</source>
        <translation>Color text</translation>
    </message>
    <message>
        <source>Body Color Up</source>
        <translation>Body Color Up</translation>
    </message>
    <message>
        <source>Body Color Down</source>
        <translation>Body Color Down</translation>
    </message>
    <message>
        <source>Border color Up</source>
        <translation>Border color Up</translation>
    </message>
    <message>
        <source>Border color Down</source>
        <translation>Border color Down</translation>
    </message>
    <message>
        <source>Shadow Color Up</source>
        <translation>Shadow Color Up</translation>
    </message>
    <message>
        <source>Shadow Color Down</source>
        <translation>Shadow Color Down</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Add new template</source>
        <translation>Add new template</translation>
    </message>
</context>
<context>
    <name>SignalLevel</name>
    <message>
        <source>Signal level</source>
        <translation>Signal level</translation>
    </message>
    <message>
        <source>Enter a price greater than zero.</source>
        <translation>Enter a price greater than zero.</translation>
    </message>
</context>
<context>
    <name>WallJournalModel</name>
    <message>
        <source>%1 d </source>
        <translation>%1 d </translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>standing</source>
        <translation>standing</translation>
    </message>
    <message>
        <source>eaten</source>
        <translation>eaten</translation>
    </message>
    <message>
        <source>pulled</source>
        <translation>pulled</translation>
    </message>
    <message>
        <source>eaten, %1 % filled</source>
        <translation>eaten, %1 % filled</translation>
    </message>
    <message>
        <source>pulled, %1 % filled</source>
        <translation>pulled, %1 % filled</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>futures</translation>
    </message>
    <message>
        <source>spot</source>
        <translation>spot</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>Market</source>
        <translation>Market</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>Largest $</source>
        <translation>Largest $</translation>
    </message>
    <message>
        <source>Now $</source>
        <translation>Now $</translation>
    </message>
    <message>
        <source>×typical</source>
        <translation>×typical</translation>
    </message>
    <message>
        <source>Time to eat</source>
        <translation>Time to eat</translation>
    </message>
    <message>
        <source>First seen</source>
        <translation>First seen</translation>
    </message>
    <message>
        <source>Lifetime</source>
        <translation>Lifetime</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
</context>
<context>
    <name>WallJournalWindow</name>
    <message>
        <source>Wall journal</source>
        <translation>Wall journal</translation>
    </message>
    <message>
        <source>Market</source>
        <translation>Market</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Min $</source>
        <translation>Min $</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>spot</source>
        <translation>spot</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>futures</translation>
    </message>
    <message>
        <source>eaten</source>
        <translation>eaten</translation>
    </message>
    <message>
        <source>pulled</source>
        <translation>pulled</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Standing now</source>
        <translation>Standing now</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>The journal has stopped: %1</source>
        <translation>The journal has stopped: %1</translation>
    </message>
    <message>
        <source>The journal is not recording.</source>
        <translation>The journal is not recording.</translation>
    </message>
    <message>
        <source>Walls of the live books, kept 30 days.</source>
        <translation>Walls of the live books, kept 30 days.</translation>
    </message>
    <message>
        <source>The journal is paused: %1. It tries again every %2 s; the walls seen meanwhile wait.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Walls of the live books, kept 30 days. Older walls stay for now: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NotifySettings</name>
    <message>
        <source>Notifications and wall journal</source>
        <translation>Notifications and wall journal</translation>
    </message>
    <message>
        <source>Show density signals and level alerts as desktop notifications</source>
        <translation>Show density signals and level alerts as desktop notifications</translation>
    </message>
    <message>
        <source>Telegram message when a wall of at least the bot minimum is eaten or pulled near the price</source>
        <translation>Telegram message when a wall of at least the bot minimum is eaten or pulled near the price</translation>
    </message>
    <message>
        <source>Record walls in the journal (from the next start)</source>
        <translation>Record walls in the journal (from the next start)</translation>
    </message>
    <message>
        <source>Spot wall from $ (0: the table minimum)</source>
        <translation>Spot wall from $ (0: the table minimum)</translation>
    </message>
    <message>
        <source>Futures wall from $ (0: the table minimum)</source>
        <translation>Futures wall from $ (0: the table minimum)</translation>
    </message>
</context>
<context>
    <name>WallAlerts</name>
    <message>
        <source>spot</source>
        <translation>spot</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>futures</translation>
    </message>
    <message>
        <source>%1 %2: %3 wall of $%4 at %5 was eaten after %6</source>
        <translation>%1 %2: %3 wall of $%4 at %5 was eaten after %6</translation>
    </message>
    <message>
        <source>%1 %2: %3 wall of $%4 at %5 was pulled %6% from the price after %7</source>
        <translation>%1 %2: %3 wall of $%4 at %5 was pulled %6% from the price after %7</translation>
    </message>
</context>
<context>
    <name>WorkFolder</name>
    <message>
        <source>%1 could not be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the program&apos;s folder %1 cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is larger than the system allows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a symbolic link is in the way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a file is in the way of a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder is in the way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk reported an input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be reached: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 could not be created: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be put in place: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be made: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the permissions of %1 could not be set: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be removed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InstallPlan</name>
    <message>
        <source>these old files could not be put back and are kept as: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HttpBody</name>
    <message>
        <source>the server sent a redirect (%1) to %2 instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server answered %1 %2 instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server announced %1 bytes and sent %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server did not mark where its answer ends, so it may be cut short</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ManifestFetch</name>
    <message>
        <source>the list of update files is larger than %1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the list of update files did not arrive within %1 s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExchangeTime</name>
    <message>
        <source>the exchange has not told its time yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the computer&apos;s clock is %1 ahead of the exchange&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the computer&apos;s clock is %1 behind the exchange&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WallJournal</name>
    <message>
        <source>the exchange&apos;s time is not known</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
