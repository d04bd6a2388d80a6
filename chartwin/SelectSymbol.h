#pragma once

#include <QDialog>
#include <QStringList>

class Data;
class SelectCoin;

namespace Ui {
class SelectSymbol;
}

// The chart window's symbol picker: a market switch, a search field and at
// most ten matching symbols of that market in the exchange's order. A double
// click sends "SYMBOL;S" or "SYMBOL;F" and closes the dialog.
class SelectSymbol : public QDialog
{
    Q_OBJECT

public:
    static constexpr int maxHits = 10;

    explicit SelectSymbol(Data* data, QWidget* parent = nullptr);
    ~SelectSymbol() override;

    void getJson();
    const QString& getMarket() const { return market; }
    const QStringList& getSymbols() const { return symbols; }
    SelectCoin* getResultList() const { return resultList; }

    // The symbols containing `needle` (ignoring case), at most `limit`, in
    // list order.
    static QStringList matches(const QStringList& symbols, const QString& needle, int limit = maxHits);

signals:
    void sendSymbol(const QString& symbol);

public slots:
    void returnSymbol(const QString& symbol);
    void on_selectType_actionTriggered(int action);
    void on_lineEdit_textChanged(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void switchTo(const QString& newMarket);

    Ui::SelectSymbol* ui;
    Data* data;
    QStringList symbols;
    QString market = QStringLiteral("S");
    SelectCoin* resultList = nullptr;
};
