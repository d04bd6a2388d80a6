#pragma once

#include <QListWidget>

// The picker's list of matches; a double click on a symbol sends it.
class SelectCoin : public QListWidget
{
    Q_OBJECT

public:
    SelectCoin();

signals:
    void sendSymbol(const QString& symbol);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
