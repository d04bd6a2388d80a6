#pragma once

#include "ListEditor.h"

// The editor of the spot watch list, opened from the File menu for one
// modal run. Its candidates come from the store's infoSpot and Save stores
// the list under "listSpots".
class ListSpot : public ListEditor
{
    Q_OBJECT

public:
    explicit ListSpot(QWidget* parent = nullptr);

    // Takes the live watch list (owned by the main window) and shows it in
    // the edit box, one pair per line. Called after setData.
    void setListSpot(QStringList* list);

protected:
    QJsonArray info() const override;
    QStringList* watchList() const override { return listSpot; }
    QString settingsKey() const override;
    QString title() const override;

private:
    QStringList* listSpot = nullptr; // not owned
};
