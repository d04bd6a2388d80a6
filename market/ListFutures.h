#pragma once

#include "ListEditor.h"

// The editor of the futures watch list, opened from the File menu for one
// modal run. Its candidates come from the store's infoFutures and Save stores
// the list under "listFutures".
class ListFutures : public ListEditor
{
    Q_OBJECT

public:
    explicit ListFutures(QWidget* parent = nullptr);

    // Takes the live watch list (owned by the main window) and shows it in
    // the edit box, one pair per line. Called after setData.
    void setListFutures(QStringList* list);

protected:
    QJsonArray info() const override;
    QStringList* watchList() const override { return listFutures; }
    QString settingsKey() const override;
    QString title() const override;

private:
    QStringList* listFutures = nullptr; // not owned
};
