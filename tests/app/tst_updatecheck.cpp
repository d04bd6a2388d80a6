// The update check at start: which manifest answers raise the question (only
// a whole manifest that names another version), and what OK does with and
// without an updater in the working directory, and what it says where the
// system's package manager keeps the program.
#include "Child.h"
#include "Endpoints.h"
#include "Executables.h"
#include "HttpResponder.h"
#include "MainWindow.h"
#include "ReadOnlyFolder.h"
#include "Update.h"
#include "UpdateServer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Path of the manifest the update check requests; the server counts requests per path, and
// startAndWaitForCheck reads that count.
const QString kManifest = QStringLiteral("/update.json");

// Builds one canned reply for HttpResponder::answer; delayMs holds the reply back, which
// slowReplyBlocksNothing uses, and 0 answers at once.
HttpAnswer answer(int status, const QByteArray& body, int delayMs = 0)
{
    HttpAnswer a;
    a.status = status;
    a.body = body;
    a.delayMs = delayMs;
    return a;
}

// Prepends a shell line to the body and adds execute bits after closing, so the file can run as a
// program; any failure to open, write or set permissions returns false.
bool writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) < 0)
        return false;
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Trims so the newline pwd writes does not spoil the comparison; an unreadable or absent file
// gives an empty string, which keeps a QTRY_COMPARE retrying until the script has written.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

// Follows which windows Qt blocks for a modal one, as they are told.
class ModalWatch : public QObject
{
public:
    // Installed on the application, the filter sees events for every object, including the QWindow
    // handles that question() checks; the destructor removes it again.
    ModalWatch() { qApp->installEventFilter(this); }
    ~ModalWatch() override { qApp->removeEventFilter(this); }
    bool blocked(QObject* window) const { return blocked_.value(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            blocked_[watched] = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked_[watched] = false;
        // False lets every event go on to its target: the filter only records.
        return false;
    }

private:
    // A window never reported reads as not blocked, because value() returns false for a missing
    // key.
    QHash<QObject*, bool> blocked_;
};

} // namespace

// Each test runs in its own temporary working directory, where the updater script and package mark
// are written.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void question_data();
    void question();
    void russianQuestion();
    void updateServerAnswers_data();
    void updateServerAnswers();
    void slowReplyBlocksNothing();
    void okHandsOverToTheUpdater();
    void missingUpdaterKeepsTheWindowOpen();
    void packageManagerInstallsIt_data();
    void packageManagerInstallsIt();

private:
    // Builds the window and waits until its check has judged the reply.
    std::unique_ptr<MainWindow> startAndWaitForCheck();

    // One local server for the whole case; each test sets the manifest reply it needs before
    // building a window.
    HttpResponder server_;
    Endpoints endpoints_;
    // Made anew in init and dropped in cleanup, so files one test writes never reach the next.
    std::unique_ptr<QTemporaryDir> work_;
    QString savedDir_;
};

void TestUpdateCheck::initTestCase()
{
    // Without a listening server nothing below can run, so the whole case stops here.
    QVERIFY(server_.listen());
    const QByteArray base = server_.base().toString().toLatin1();
    // The exchange paths are not answered (404): only the update check matters here.
    endpoints_ = Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base
                                     + "\",\"update\":\"" + base + "\"}");
    // Saved once, so cleanup can return to it after each test.
    savedDir_ = QDir::currentPath();
}

void TestUpdateCheck::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
}

void TestUpdateCheck::cleanup()
{
    // Leaves the directory before deleting it, so the process is never inside a removed folder.
    QDir::setCurrent(savedDir_);
    work_.reset();
}

std::unique_ptr<MainWindow> TestUpdateCheck::startAndWaitForCheck()
{
    // Counted before the window exists, so the comparison below sees only this window's requests.
    const int before = server_.count(kManifest);
    auto window = std::make_unique<MainWindow>(endpoints_);
    // A window without an Update gives null, which the callers' QVERIFY reports.
    Update* update = window->getUpdate();
    if (!update)
        return nullptr;
    // The spy exists before show(), so a check started by showing the window cannot emit unseen.
    QSignalSpy checked(update, &Update::checked);
    window->show();
    // Needs both the signal within 5 s and exactly one new manifest request; a check that asked
    // twice, or not at all, fails.
    if (!checked.wait(5000) || server_.count(kManifest) != before + 1)
        return nullptr;
    return window;
}

void TestUpdateCheck::question_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("asks");

    // The build's own version; only this row's exact string leaves the question unasked.
    const QByteArray own = "{\"version\":\"" TIDEMARKER_VERSION "\",\"softUpdate\":[]}";
    QTest::newRow("same version") << 200 << own << false;
    QTest::newRow("newer version") << 200 << QByteArray(R"({"version":"1.0.0-beta"})") << true;
    // An older version asks as well: any version other than the program's own raises the question.
    QTest::newRow("older version") << 200 << QByteArray(R"({"version":"0.1.0"})") << true;
    // A trailing space makes it ask, so the version is compared as written, without trimming.
    QTest::newRow("own version with a space") << 200 << QByteArray("{\"version\":\"" TIDEMARKER_VERSION " \"}") << true;
    // Not a manifest: offering an update nobody published would only send
    // the user into an updater that must refuse it.
    QTest::newRow("no version key") << 200 << QByteArray(R"({"softUpdate":[]})") << false;
    QTest::newRow("version not a string") << 200 << QByteArray(R"({"version":1})") << false;
    QTest::newRow("empty version") << 200 << QByteArray(R"({"version":""})") << false;
    QTest::newRow("empty body") << 200 << QByteArray() << false;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>captive portal</html>") << false;
    QTest::newRow("a JSON list") << 200 << QByteArray(R"([{"version":"1.0.0-beta"}])") << false;
    QTest::newRow("server error") << 500 << QByteArray(R"({"version":"1.0.0-beta"})") << false;
    QTest::newRow("not found") << 404 << QByteArray() << false;
}

void TestUpdateCheck::question()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, asks);

    server_.answer(kManifest, answer(status, body));
    // Made before the window, so the filter is in place when the WindowBlocked event arrives.
    ModalWatch modal;
    const auto window = startAndWaitForCheck();
    QVERIFY(window);
    QDialog* dialog = window->getUpdate()->question();
    // question() returns the dialog even when it is not shown; only its visibility tells whether
    // the check asked.
    QCOMPARE(dialog->isVisible(), asks);
    if (!asks)
        return;
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog->isModal());
    // Modal for the user: the main window takes no input until it is answered.
    QTRY_VERIFY(modal.blocked(window->windowHandle()));
    const QLabel* label = dialog->findChild<QLabel*>(QStringLiteral("updateLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Update the program?"));

    // Cancel: the program goes on; the next start asks again.
    QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(window->isVisible());
    QTRY_VERIFY(!modal.blocked(window->windowHandle()));
    // A second start with the same reply still configured: Cancel stored nothing that would
    // silence the next check.
    const auto again = startAndWaitForCheck();
    QVERIFY(again);
    QVERIFY(again->getUpdate()->question()->isVisible());
}

void TestUpdateCheck::updateServerAnswers_data()
{
    // Arguments for UpdateServer::start; an empty list serves the stored manifest, while "--fail"
    // with "path=mode" selects the faulty reply each row describes.
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<bool>("asks");
    QTest::newRow("a newer version") << QStringList() << true;
    QTest::newRow("a redirect to an HTML page") << QStringList{"--fail", "/update.json=302"} << false;
    QTest::newRow("a 307 redirect") << QStringList{"--fail", "/update.json=307"} << false;
    QTest::newRow("204") << QStringList{"--fail", "/update.json=204"} << false;
    QTest::newRow("an empty 200") << QStringList{"--fail", "/update.json=empty"} << false;
    QTest::newRow("no length, cut short") << QStringList{"--fail", "/update.json=nolength-cut"} << false;
    // Larger than any manifest: cut off at the limit, and nothing aborts.
    QTest::newRow("endless") << QStringList{"--fail", "/update.json=endless"} << false;
}

void TestUpdateCheck::updateServerAnswers()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(bool, asks);

    UpdateServer server;
    // Padded, so that a manifest cut in half still names its version.
    QVERIFY(server.put(QStringLiteral("update.json"), R"({"version":"1.0.0-beta","softUpdate":[]})" + QByteArray(200, ' ')));
    QVERIFY2(server.start(serverArgs), qPrintable(server.error()));
    const QByteArray base = server.baseUrl().toString().toLatin1();
    // Exchange paths go to the local server that answers them 404, and only the update path goes
    // to the UpdateServer.
    MainWindow window(Endpoints::fromJson("{\"spotRest\":\"" + server_.base().toString().toLatin1() + "\",\"futuresRest\":\""
                                          + server_.base().toString().toLatin1() + "\",\"update\":\"" + base + "\"}"));
    QSignalSpy checked(window.getUpdate(), &Update::checked);
    window.show();
    QVERIFY(checked.wait(10000));
    QCOMPARE(window.getUpdate()->question()->isVisible(), asks);
    // Confirms the check really reached /update.json, so a row that expects no question cannot
    // pass just because the request never arrived.
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(server.requests().first().value(QStringLiteral("path")).toString(), QStringLiteral("/update.json"));
}

void TestUpdateCheck::russianQuestion()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(":/i18n/i18n/ru_RU")));
    QCoreApplication::installTranslator(&russian);
    server_.answer(kManifest, answer(200, R"({"version":"1.0.0-beta"})"));
    const auto window = startAndWaitForCheck();
    // Removed before the QVERIFY below, which returns early on failure and would otherwise leave
    // the translation installed for later tests.
    QCoreApplication::removeTranslator(&russian);
    QVERIFY(window);
    const QLabel* label = window->getUpdate()->question()->findChild<QLabel*>(QStringLiteral("updateLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Обновить прграмму?"));
}

void TestUpdateCheck::slowReplyBlocksNothing()
{
    const int delayMs = 1500;
    server_.answer(kManifest, answer(200, R"({"version":"1.0.0-beta"})", delayMs));
    QElapsedTimer clock;
    clock.start();
    // Constructor and show() must both return well before the delayed reply can arrive.
    MainWindow window(endpoints_);
    window.show();
    // The spy can be made after show(), because the reply is held back for delayMs.
    QSignalSpy checked(window.getUpdate(), &Update::checked);
    // Under 1500 ms since construction began means neither step waited for the server.
    QVERIFY2(clock.elapsed() < delayMs, "the window waited for the update server");
    // The window lives on while the answer is still on its way.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(checked.isEmpty());
    QVERIFY(!window.getUpdate()->question()->isVisible());
    // Allows the full delay plus a 5 s margin for the held reply and its judgement.
    QVERIFY(checked.wait(delayMs + 5000));
    QVERIFY(window.getUpdate()->question()->isVisible());
}

void TestUpdateCheck::okHandsOverToTheUpdater()
{
    // A stand-in updater that notes where it was started.
    QVERIFY(writeScript(Executables::updater(), "pwd -P > updater-ran.txt\n"));
    server_.answer(kManifest, answer(200, R"({"version":"1.0.0-beta"})"));
    const auto window = startAndWaitForCheck();
    QVERIFY(window);
    QDialog* dialog = window->getUpdate()->question();
    QVERIFY(dialog->isVisible());
    TM_CHILD(QDialogButtonBox, buttons, dialog, QString());
    buttons->button(QDialogButtonBox::Ok)->click();

    // The stand-in writes its line after the shell has created the file.
    QTRY_COMPARE(readText(QStringLiteral("updater-ran.txt")), QFileInfo(work_->path()).canonicalFilePath());
    // Handing over to the updater hides the main window.
    QVERIFY(!window->isVisible());
    QVERIFY(!dialog->isVisible());
}

void TestUpdateCheck::missingUpdaterKeepsTheWindowOpen()
{
    // No updater script is written in this fresh directory, so OK finds nothing to start.
    server_.answer(kManifest, answer(200, R"({"version":"1.0.0-beta"})"));
    const auto window = startAndWaitForCheck();
    QVERIFY(window);
    TM_CHILD(QDialogButtonBox, buttons, window->getUpdate()->question(), QString());
    buttons->button(QDialogButtonBox::Ok)->click();

    QMessageBox* box = nullptr;
    // Found by object name among the window's children and retried, since the box may appear after
    // the click returns.
    QTRY_VERIFY((box = window->findChild<QMessageBox*>(QStringLiteral("updaterMissing"))) && box->isVisible());
    // The message names the full path that was looked for; the box text is printed on failure.
    QVERIFY2(box->text().contains(QDir(work_->path()).absoluteFilePath(Executables::updater())), qPrintable(box->text()));
    QVERIFY(window->isVisible());
}

void TestUpdateCheck::packageManagerInstallsIt_data()
{
    QTest::addColumn<bool>("readOnly");    // the folder cannot be written
    QTest::addColumn<bool>("marked");      // the package's mark is in it
    QTest::addColumn<QString>("language"); // empty: the source texts
    QTest::addColumn<QString>("text");

    const QString english = QStringLiteral("A new version of the program is available. This installation belongs to "
                                           "the system's package manager, which installs the new version.");
    QTest::newRow("a folder the user cannot write") << true << false << QString() << english;
    // Root may write anywhere; the package says whose files they are.
    QTest::newRow("the package's mark") << false << true << QString() << english;
    QTest::newRow("in Russian") << true << false << QStringLiteral("ru_RU")
                                << QStringLiteral("Доступна новая версия программы. Эта установка принадлежит системному "
                                                  "менеджеру пакетов: новую версию устанавливает он.");
}

void TestUpdateCheck::packageManagerInstallsIt()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, marked);
    QFETCH(QString, language);
    QFETCH(QString, text);

    // An updater stands ready in the folder, as in okHandsOverToTheUpdater.
    QTemporaryDir notes;
    // The note goes to a second directory outside the working one, which may be read-only, and is
    // quoted in case the path holds spaces.
    QVERIFY(writeScript(Executables::updater(), "pwd -P > '" + notes.filePath("updater-ran.txt").toLocal8Bit() + "'\n"));
    if (marked)
        QVERIFY(QFile(Executables::packageMark()).open(QIODevice::WriteOnly));
    std::unique_ptr<ReadOnlyFolder> folder;
    // Made read-only only after the script and mark are written, which could not be created
    // afterwards.
    if (readOnly) {
        folder = std::make_unique<ReadOnlyFolder>(work_->path());
        QVERIFY2(folder->isReady(), qPrintable(folder->error()));
    }
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral(":/i18n/i18n/") + language));
        QCoreApplication::installTranslator(&translator);
    }
    server_.answer(kManifest, answer(200, R"({"version":"1.0.0-beta"})"));
    const auto window = startAndWaitForCheck();
    // Removed before any QVERIFY can return early; removing a translator that was never installed
    // does nothing.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(window);

    // It still tells the user, modal as the question, with only OK.
    QDialog* dialog = window->getUpdate()->question();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    TM_CHILD(QLabel, label, dialog, QStringLiteral("updateLabel"));
    QCOMPARE(label->text(), text);
    TM_CHILD(QDialogButtonBox, buttons, dialog, QString());
    // The standard buttons must be OK alone: no Cancel is offered.
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok));

    // OK only closes it: no hand-over (which would close the window or say
    // the updater is missing), and the program goes on.
    QSignalSpy handOver(window->getUpdate(), &Update::startUpdate);
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(handOver.count(), 0);
    QVERIFY(!dialog->isVisible());
    QVERIFY(window->isVisible());
    QVERIFY(!window->findChild<QMessageBox*>(QStringLiteral("updaterMissing")));
    // The note file would exist had the script run, so its absence shows the updater was never
    // started.
    QVERIFY(!QFile::exists(notes.filePath("updater-ran.txt")));
}

// Creates the application and runs the private slots in declared order, with init and cleanup
// around each.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
