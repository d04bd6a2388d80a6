#pragma once

#include <QString>
#include <QVector>

// Turns the search hits of a watch-list editor into the text of its hit
// label: one pair per line, each followed by "\r\n", no markup.
class ListHtml
{
public:
    // The hits to show; not owned, read at every getHtml().
    void setList(QVector<QString>* list) { list_ = list; }
    QString getHtml() const;

private:
    QVector<QString>* list_ = nullptr;
};
