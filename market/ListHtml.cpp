/*
 * Joins the hits into plain text, one per line; with no list the text is empty.
 */
#include "ListHtml.h"

QString ListHtml::getHtml() const
{
    QString text;
    if (!list_)
        return text;
    for (const QString& pair : *list_)
        text += pair + QStringLiteral("\r\n");
    return text;
}
