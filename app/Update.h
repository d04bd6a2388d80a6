#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Endpoints;
class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class ManifestFetch;
class QNetworkAccessManager;

// The update check: one request for the vendor's manifest per start, in the
// background. When the manifest reads correctly and its "version" is not
// exactly the program's own (any difference), a small frameless modal
// question comes up; OK emits startUpdate(), and the main window hands over
// to the updater. A failed request, or an answer that is not a whole
// manifest (a redirect, an empty or cut answer, an HTML page, one larger
// than the limit), asks nothing: offering an update nobody published would
// send the user into an updater that can only fail. Where the system's
// package manager keeps the program, it asks nothing either: it says that
// a new version exists and that the package manager installs it.
class Update : public QObject
{
    Q_OBJECT

public:
    // The request leaves at once.
    Update(const Endpoints& endpoints, QObject* parent);
    ~Update() override;

    QString programVersion() const { return version; }
    // The question, for tests; visible only while it is being asked.
    QDialog* question() const { return dialog.get(); }

signals:
    void startUpdate();
    // The manifest's answer has been judged (asking or not, or failed).
    void checked();

private slots:
    void getJson(bool ok, const QByteArray& body, const QString& why);
    void uploadUpdate();

private:
    std::unique_ptr<QNetworkAccessManager> manager;
    ManifestFetch* fetch = nullptr;
    QString version;
    std::unique_ptr<QDialog> dialog;
    QHBoxLayout* layout = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QLabel* label = nullptr;
    bool bySystem = false; // the dialog tells, OK only closes it
};
