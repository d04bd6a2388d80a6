/*
 * Futures version of the list editor: it supplies the store's futures information, its settings
 * key and its title, and shows the watch list it is given.
 */
#include "ListFutures.h"

#include "Data.h"

ListFutures::ListFutures(QWidget* parent)
    : ListEditor(parent)
{
    setObjectName(QStringLiteral("ListFutures"));
    retranslate();
}

void ListFutures::setListFutures(QStringList* list)
{
    listFutures = list;
    if (list)
        showList(*list);
}

QJsonArray ListFutures::info() const
{
    // Until a store is set, there are no candidates.
    return data ? data->infoFutures : QJsonArray();
}

QString ListFutures::settingsKey() const
{
    return QStringLiteral("listFutures");
}

QString ListFutures::title() const
{
    return tr("Список фьючерсов");
}
