#include "SelectCoin.h"

#include <QMouseEvent>

SelectCoin::SelectCoin()
    : QListWidget(nullptr)
{
    setObjectName(QStringLiteral("resultList"));
}

void SelectCoin::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Empty space under the cursor sends nothing.
    if (const QListWidgetItem* item = itemAt(event->pos()))
        emit sendSymbol(item->text());
}
