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
        <source>Books %1 · %2</source>
        <translation>Стаканы %1 · %2</translation>
    </message>
    <message>
        <source>(%1 not trading)</source>
        <translation>(%1 не торгуются)</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновление</translation>
    </message>
    <message>
        <source>The updater could not be started: %1. The program stays open.</source>
        <translation>Не удалось запустить программу обновления: %1. Программа остаётся открытой.</translation>
    </message>
    <message>
        <source>Telegram cannot be reached</source>
        <translation>Telegram недоступен</translation>
    </message>
    <message>
        <source>Wall journal</source>
        <translation>Журнал стен</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Уведомления на рабочем столе</translation>
    </message>
    <message>
        <source>Wall journal stopped: %1</source>
        <translation>Журнал стен остановлен: %1</translation>
    </message>
    <message>
        <source>Wall journal paused: %1</source>
        <translation>Журнал стен приостановлен: %1</translation>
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
        <source>Volume $</source>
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
    <message>
        <source>%1 (not trading)</source>
        <translation>%1 (не торгуется)</translation>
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
    <message>
        <source>×typical</source>
        <translation>×обычной</translation>
    </message>
    <message>
        <source>The density&apos;s dollars over the median dollar value of the levels of its side of the book</source>
        <translation>Доллары плотности, делённые на медианный долларовый объём уровней её стороны стакана</translation>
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
<context>
    <name>Update</name>
    <message>
        <source>Update the program?</source>
        <translation>Обновить прграмму?</translation>
    </message>
    <message>
        <source>Update the program</source>
        <translation>Обновление программы</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be downloaded: %2</source>
        <translation>Файл &quot;%1&quot; не удалось загрузить: %2</translation>
    </message>
    <message>
        <source>The update stopped: the server sent nothing for %1 s.</source>
        <translation>Обновление остановлено: сервер ничего не присылал %1 с.</translation>
    </message>
    <message>
        <source>Start the existing program</source>
        <translation>Запустить имеющуюся программу</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>The list of update files could not be loaded: %1</source>
        <translation>Не удалось загрузить список файлов обновления: %1</translation>
    </message>
    <message>
        <source>The update was refused: %1.</source>
        <translation>Обновление отклонено: %1.</translation>
    </message>
    <message>
        <source>The update could not be installed: %1</source>
        <translation>Обновление не удалось установить: %1</translation>
    </message>
    <message>
        <source>The program could not be started: %1</source>
        <translation>Не удалось запустить программу: %1</translation>
    </message>
    <message>
        <source>The program&apos;s files were not changed.</source>
        <translation>Файлы программы не изменены.</translation>
    </message>
    <message>
        <source>The update stopped: it took longer than %1 s.</source>
        <translation>Обновление остановлено: оно заняло больше %1 с.</translation>
    </message>
    <message>
        <source>Another update is running in this folder; this one does nothing.</source>
        <translation>В этой папке уже идёт другое обновление; это ничего не делает.</translation>
    </message>
    <message>
        <source>An earlier update was cut short and could not be finished or undone; see the log.</source>
        <translation>Прерванное ранее обновление не удалось ни завершить, ни отменить; подробности в логе.</translation>
    </message>
    <message>
        <source>The update was stopped.</source>
        <translation>Обновление прервано.</translation>
    </message>
</context>
<context>
    <name>Executables</name>
    <message>
        <source>%1 is missing</source>
        <translation>%1 отсутствует</translation>
    </message>
    <message>
        <source>%1 is not a runnable program</source>
        <translation>%1 не является запускаемой программой</translation>
    </message>
    <message>
        <source>%1 could not be started</source>
        <translation>%1 не удалось запустить</translation>
    </message>
    <message>
        <source>A new version of the program is available. This installation belongs to the system&apos;s package manager, which installs the new version.</source>
        <translation>Доступна новая версия программы. Эта установка принадлежит системному менеджеру пакетов: новую версию устанавливает он.</translation>
    </message>
</context>
<context>
    <name>ConfinedPath</name>
    <message>
        <source>an entry has no file name</source>
        <translation>у записи нет имени файла</translation>
    </message>
    <message>
        <source>%1 holds characters not allowed in a file name</source>
        <translation>%1 содержит символы, недопустимые в имени файла</translation>
    </message>
    <message>
        <source>%1 is an absolute path</source>
        <translation>%1 — абсолютный путь</translation>
    </message>
    <message>
        <source>%1 names a folder, not a file</source>
        <translation>%1 — имя папки, а не файла</translation>
    </message>
    <message>
        <source>%1 leads out of the program&apos;s folder</source>
        <translation>%1 ведёт за пределы папки программы</translation>
    </message>
    <message>
        <source>%1 names the program&apos;s folder itself</source>
        <translation>%1 указывает на саму папку программы</translation>
    </message>
    <message>
        <source>the program&apos;s folder %1 does not exist</source>
        <translation>папки программы %1 не существует</translation>
    </message>
    <message>
        <source>%1 leads out of the program&apos;s folder through a symbolic link</source>
        <translation>%1 ведёт за пределы папки программы через символическую ссылку</translation>
    </message>
    <message>
        <source>%1 needs %2 to be a folder, but it is a file</source>
        <translation>для %1 нужна папка %2, но это файл</translation>
    </message>
</context>
<context>
    <name>UpdateManifest</name>
    <message>
        <source>entry %1 of the list is not an object</source>
        <translation>запись %1 списка не является объектом</translation>
    </message>
    <message>
        <source>the download path &quot;%1&quot; of &quot;%2&quot; is not a path on the update server</source>
        <translation>путь загрузки &quot;%1&quot; для &quot;%2&quot; не указывает на сервер обновлений</translation>
    </message>
    <message>
        <source>the checksum of &quot;%1&quot; is not a SHA-256 digest</source>
        <translation>контрольная сумма &quot;%1&quot; не является дайджестом SHA-256</translation>
    </message>
    <message>
        <source>the list of update files is not readable</source>
        <translation>список файлов обновления не читается</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is named twice</source>
        <translation>&quot;%1&quot; указан дважды</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a name the updater keeps for its own files</source>
        <translation>&quot;%1&quot; — имя, которое программа обновления оставляет для своих файлов</translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>its content does not match its checksum</source>
        <translation>его содержимое не совпадает с контрольной суммой</translation>
    </message>
    <message>
        <source>%1, and the list gives no checksum to check it</source>
        <translation>%1, а в списке нет контрольной суммы, чтобы это проверить</translation>
    </message>
    <message>
        <source>the server sent it empty, and an empty file does not replace one that is not</source>
        <translation>сервер прислал его пустым, а пустой файл не заменяет непустой</translation>
    </message>
</context>
<context>
    <name>ChartWindow</name>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Timeframe</source>
        <translation>Таймфрейм</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Объём</translation>
    </message>
    <message>
        <source>Coin</source>
        <translation>Монета</translation>
    </message>
    <message>
        <source>Big limit order</source>
        <translation>Крупные лимитные заявки</translation>
    </message>
    <message>
        <source>Wall history</source>
        <translation>История стен</translation>
    </message>
    <message>
        <source>Wall history: the journal's walls as bands at their prices; a filled square where a wall was eaten, a cross where it was pulled, a hollow square where the end is unknown, and the share that traded</source>
        <translation>История стен: стены из журнала полосами на их ценах; закрашенный квадрат, где стену съели, крестик, где её сняли, пустой квадрат, где конец неизвестен, и доля, которая исполнилась</translation>
    </message>
    <message>
        <source>Add signal level</source>
        <translation>Добавить сигнальный уровень</translation>
    </message>
    <message>
        <source>Futures</source>
        <translation>Фьючерс</translation>
    </message>
    <message>
        <source>Spot</source>
        <translation>Спот</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Edit template</source>
        <translation>Изменить шаблон</translation>
    </message>
</context>
<context>
    <name>SelectSymbol</name>
    <message>
        <source>Select Coin</source>
        <translation>Выбор монеты</translation>
    </message>
    <message>
        <source>Spots</source>
        <translation>Споты</translation>
    </message>
    <message>
        <source>Futures</source>
        <translation>Фьючерсы</translation>
    </message>
    <message>
        <source>Coin</source>
        <translation>Монета</translation>
    </message>
</context>
<context>
    <name>TemplateCharts</name>
    <message>
        <source>Setting chart</source>
        <translation>Настройка графика</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>Color chart</source>
        <translation>Цвета графика</translation>
    </message>
    <message>
        <source>Candle color</source>
        <translation>Цвета свечей</translation>
    </message>
    <message>
        <source>Background color</source>
        <translation>Цвет фона</translation>
    </message>
    <message>
        <source>Grid Color</source>
        <translation>Цвет сетки</translation>
    </message>
    <message>
        <source>Frame color</source>
        <translation>Цвет рамки</translation>
    </message>
    <message>
        <source>Color text</source>
        <translation>Цвет текста</translation>
    </message>
    <message>
        <source>Body Color Up</source>
        <translation>Тело растущей</translation>
    </message>
    <message>
        <source>Body Color Down</source>
        <translation>Тело падающей</translation>
    </message>
    <message>
        <source>Border color Up</source>
        <translation>Контур растущей</translation>
    </message>
    <message>
        <source>Border color Down</source>
        <translation>Контур падающей</translation>
    </message>
    <message>
        <source>Shadow Color Up</source>
        <translation>Тень растущей</translation>
    </message>
    <message>
        <source>Shadow Color Down</source>
        <translation>Тень падающей</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Шаблоны</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Add new template</source>
        <translation>Добавить новый шаблон</translation>
    </message>
</context>
<context>
    <name>SignalLevel</name>
    <message>
        <source>Signal level</source>
        <translation>Сигнальный уровень</translation>
    </message>
    <message>
        <source>Enter a price greater than zero.</source>
        <translation>Введите цену больше нуля.</translation>
    </message>
</context>
<context>
    <name>WallJournalModel</name>
    <message>
        <source>%1 d </source>
        <translation>%1 д </translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 с</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 мин</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 ч</translation>
    </message>
    <message>
        <source>standing</source>
        <translation>стоит</translation>
    </message>
    <message>
        <source>eaten</source>
        <translation>съедена</translation>
    </message>
    <message>
        <source>pulled</source>
        <translation>снята</translation>
    </message>
    <message>
        <source>eaten, %1 % filled</source>
        <translation>съедена, исполнено %1 %</translation>
    </message>
    <message>
        <source>pulled, %1 % filled</source>
        <translation>снята, исполнено %1 %</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>неизвестно</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>фьючерс</translation>
    </message>
    <message>
        <source>spot</source>
        <translation>спот</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Пара</translation>
    </message>
    <message>
        <source>Market</source>
        <translation>Рынок</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Сторона</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Цена</translation>
    </message>
    <message>
        <source>Largest $</source>
        <translation>Наибольшая $</translation>
    </message>
    <message>
        <source>Now $</source>
        <translation>Сейчас $</translation>
    </message>
    <message>
        <source>×typical</source>
        <translation>×обычной</translation>
    </message>
    <message>
        <source>Time to eat</source>
        <translation>Время на съедание</translation>
    </message>
    <message>
        <source>First seen</source>
        <translation>Впервые замечена</translation>
    </message>
    <message>
        <source>Lifetime</source>
        <translation>Время жизни</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Конец</translation>
    </message>
</context>
<context>
    <name>WallJournalWindow</name>
    <message>
        <source>Wall journal</source>
        <translation>Журнал стен</translation>
    </message>
    <message>
        <source>Market</source>
        <translation>Рынок</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Сторона</translation>
    </message>
    <message>
        <source>Min $</source>
        <translation>Мин. $</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Конец</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>spot</source>
        <translation>спот</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>фьючерс</translation>
    </message>
    <message>
        <source>eaten</source>
        <translation>съедена</translation>
    </message>
    <message>
        <source>pulled</source>
        <translation>снята</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>неизвестно</translation>
    </message>
    <message>
        <source>Standing now</source>
        <translation>Стоят сейчас</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Пара</translation>
    </message>
    <message>
        <source>The journal has stopped: %1</source>
        <translation>Журнал остановлен: %1</translation>
    </message>
    <message>
        <source>The journal is not recording.</source>
        <translation>Журнал не ведётся.</translation>
    </message>
    <message>
        <source>Walls of the live books, kept 30 days.</source>
        <translation>Стены живых стаканов, хранятся 30 дней.</translation>
    </message>
    <message>
        <source>The journal is paused: %1. It tries again every %2 s; the walls seen meanwhile wait.</source>
        <translation>Журнал приостановлен: %1. Он пробует снова каждые %2 с; стены, замеченные тем временем, ждут.</translation>
    </message>
    <message>
        <source>Walls of the live books, kept 30 days. Older walls stay for now: %1.</source>
        <translation>Стены живых стаканов, хранятся 30 дней. Более старые пока остаются: %1.</translation>
    </message>
</context>
<context>
    <name>NotifySettings</name>
    <message>
        <source>Notifications and wall journal</source>
        <translation>Уведомления и журнал стен</translation>
    </message>
    <message>
        <source>Show density signals and level alerts as desktop notifications</source>
        <translation>Показывать сигналы плотностей и уровней уведомлениями на рабочем столе</translation>
    </message>
    <message>
        <source>Telegram message when a wall of at least the bot minimum is eaten or pulled near the price</source>
        <translation>Сообщение в Telegram, когда стена не меньше минимума бота съедена или снята у цены</translation>
    </message>
    <message>
        <source>Record walls in the journal (from the next start)</source>
        <translation>Вести журнал стен (со следующего запуска)</translation>
    </message>
    <message>
        <source>Spot wall from $ (0: the table minimum)</source>
        <translation>Стена спота от $ (0: минимум таблицы)</translation>
    </message>
    <message>
        <source>Futures wall from $ (0: the table minimum)</source>
        <translation>Стена фьючерса от $ (0: минимум таблицы)</translation>
    </message>
</context>
<context>
    <name>WallAlerts</name>
    <message>
        <source>spot</source>
        <translation>спот</translation>
    </message>
    <message>
        <source>futures</source>
        <translation>фьючерс</translation>
    </message>
    <message>
        <source>%1 %2: %3 wall of $%4 at %5 was eaten after %6</source>
        <translation>%1 %2: стена %3 на $%4 по цене %5 съедена через %6</translation>
    </message>
    <message>
        <source>%1 %2: %3 wall of $%4 at %5 was pulled %6% from the price after %7</source>
        <translation>%1 %2: стена %3 на $%4 по цене %5 снята в %6% от цены через %7</translation>
    </message>
</context>
<context>
    <name>WorkFolder</name>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>не удалось записать %1: %2</translation>
    </message>
    <message>
        <source>the program&apos;s folder %1 cannot be opened: %2</source>
        <translation>папку программы %1 не удаётся открыть: %2</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>диск заполнен</translation>
    </message>
    <message>
        <source>the file is larger than the system allows</source>
        <translation>файл больше, чем допускает система</translation>
    </message>
    <message>
        <source>a symbolic link is in the way</source>
        <translation>на пути символическая ссылка</translation>
    </message>
    <message>
        <source>a file is in the way of a folder</source>
        <translation>на месте папки находится файл</translation>
    </message>
    <message>
        <source>a folder is in the way</source>
        <translation>на этом месте папка</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>доступ запрещён</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>диск доступен только для чтения</translation>
    </message>
    <message>
        <source>the disk reported an input/output error</source>
        <translation>диск сообщил об ошибке ввода-вывода</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>не существует</translation>
    </message>
    <message>
        <source>%1 cannot be reached: %2</source>
        <translation>%1 недоступен: %2</translation>
    </message>
    <message>
        <source>the folder %1 could not be created: %2</source>
        <translation>не удалось создать папку %1: %2</translation>
    </message>
    <message>
        <source>%1 could not be put in place: %2</source>
        <translation>%1 не удалось поставить на место: %2</translation>
    </message>
    <message>
        <source>%1 could not be made: %2</source>
        <translation>не удалось создать %1: %2</translation>
    </message>
    <message>
        <source>the permissions of %1 could not be set: %2</source>
        <translation>не удалось установить права доступа для %1: %2</translation>
    </message>
    <message>
        <source>%1 could not be removed: %2</source>
        <translation>не удалось удалить %1: %2</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
</context>
<context>
    <name>InstallPlan</name>
    <message>
        <source>these old files could not be put back and are kept as: %1</source>
        <translation>эти старые файлы не удалось вернуть, они сохранены как: %1</translation>
    </message>
</context>
<context>
    <name>HttpBody</name>
    <message>
        <source>the server sent a redirect (%1) to %2 instead</source>
        <translation>вместо этого сервер прислал перенаправление (%1) на %2</translation>
    </message>
    <message>
        <source>the server answered %1 %2 instead</source>
        <translation>вместо этого сервер ответил %1 %2</translation>
    </message>
    <message>
        <source>the server announced %1 bytes and sent %2</source>
        <translation>сервер объявил %1 байт, а прислал %2</translation>
    </message>
    <message>
        <source>the server did not mark where its answer ends, so it may be cut short</source>
        <translation>сервер не обозначил конец ответа, поэтому ответ может быть обрезан</translation>
    </message>
</context>
<context>
    <name>ManifestFetch</name>
    <message>
        <source>the list of update files is larger than %1 MiB</source>
        <translation>список файлов обновления больше %1 МиБ</translation>
    </message>
    <message>
        <source>the list of update files did not arrive within %1 s</source>
        <translation>список файлов обновления не пришёл за %1 с</translation>
    </message>
</context>
<context>
    <name>ExchangeTime</name>
    <message>
        <source>the exchange has not told its time yet</source>
        <translation>биржа ещё не сообщила своё время</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 дн.</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 ч</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 мин</translation>
    </message>
    <message>
        <source>the computer&apos;s clock is %1 ahead of the exchange&apos;s</source>
        <translation>часы компьютера спешат на %1 относительно биржи</translation>
    </message>
    <message>
        <source>the computer&apos;s clock is %1 behind the exchange&apos;s</source>
        <translation>часы компьютера отстают на %1 от биржи</translation>
    </message>
</context>
<context>
    <name>WallJournal</name>
    <message>
        <source>the exchange&apos;s time is not known</source>
        <translation>время биржи неизвестно</translation>
    </message>
</context>
</TS>
