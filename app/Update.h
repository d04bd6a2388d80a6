#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Endpoints;
class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

// The update check: one request for the vendor's manifest per start, in the
// background. When the manifest's "version" is not exactly the program's
// own (any difference, or none readable), a small frameless modal question
// comes up; OK emits startUpdate(), and the main window hands over to the
// updater. A failed request asks nothing.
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
    void getJson(QNetworkReply* reply);
    void uploadUpdate();

private:
    std::unique_ptr<QNetworkAccessManager> manager;
    QString version;
    std::unique_ptr<QDialog> dialog;
    QHBoxLayout* layout = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QLabel* label = nullptr;
};
