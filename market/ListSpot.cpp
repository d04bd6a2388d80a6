/*
 * Spot version of the list editor: it supplies the store's spot information, its settings key and
 * its title, and shows the list it is given.
 */
#include "ListSpot.h"

#include "Data.h"

ListSpot::ListSpot(QWidget* parent)
    : ListEditor(parent)
{
    setObjectName(QStringLiteral("ListSpot"));
    retranslate();
}

void ListSpot::setListSpot(QStringList* list)
{
    listSpot = list;
    // A null list is stored but leaves the edit box as it was.
    if (list)
        showList(*list);
}

QJsonArray ListSpot::info() const
{
    return data ? data->infoSpot : QJsonArray();
}

QString ListSpot::settingsKey() const
{
    return QStringLiteral("listSpots");
}

QString ListSpot::title() const
{
    return tr("Список спотов");
}
