#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class Data;
class QEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTextEdit;

// The body of the two watch-list editors: the watch list as plain text, one
// pair per line; a live search over the market's USDT pairs whose hits are
// added by double-clicking them; "List All"; and Save, which replaces the
// live watch list in place (the scanners read the same object) and stores it
// in the settings file. The spot and futures dialogs derive from it and only
// name their market's exchange information, watch list and settings key.
//
// Pairs the exchange lists with a status other than "TRADING" (halted,
// delisted, not yet open) get no book: a search hit says "not trading", the
// watch list shows them greyed, and "List All" leaves them out.
class ListEditor : public QDialog
{
    Q_OBJECT

public:
    // The hit label shows at most this many pairs, one per line of this
    // height; the label's font is chosen to match.
    static constexpr int kMaxResults = 10;
    static constexpr int kLineHeight = 13;

    // The pairs of one market's exchange information a user may watch, in
    // the exchange's order: quoted in USDT with nothing after the first
    // "USDT", leveraged tokens left out. A name holding "UPUSDT", "DOWNUSDT",
    // "BULLUSDT" or "BEARUSDT" is a leveraged token only when what stands
    // before that word is empty or is itself a base asset of the same market
    // (BTCUPUSDT, since BTC is listed), so JUPUSDT and SYRUPUSDT stay.
    static QVector<QString> eligiblePairs(const QJsonArray& info);

    // Takes the store and fills the candidates from its exchange
    // information, once: pairs loaded later appear at the next opening.
    void setData(Data* data);

    // Splits `text` at "\n" into finalList, empty pieces included.
    void strTiVector(const QString& text);
    // Whether the exchange information lists the pair (any case) as not trading.
    bool isNotTrading(const QString& pair) const { return notTrading.contains(pair.trimmed().toUpper()); }

public slots:
    void on_lineEdit_textChanged(const QString& text);
    void on_loadAll_clicked();
    void on_saveSpot_clicked();

protected:
    explicit ListEditor(QWidget* parent);

    // What the spot and futures editors fill in.
    virtual QJsonArray info() const = 0;         // the market's exchange information
    virtual QStringList* watchList() const = 0;  // the live watch list, or null
    virtual QString settingsKey() const = 0;     // where Save stores the list
    virtual QString title() const = 0;           // the window title, translated

    // Sets every text of the dialog in the current language; the twins call it
    // once they are complete.
    void retranslate();
    // Appends one line of text (never markup) to the end of the edit box.
    void appendLine(const QString& line);
    // Shows the watch list in the edit box, one pair per line.
    void showList(const QStringList& list);

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

    struct Form {
        QGridLayout* gridLayout = nullptr;
        QTextEdit* listFinal = nullptr;  // the watch list being edited
        QLineEdit* lineEdit = nullptr;   // the search text
        QLabel* listCheck = nullptr;     // the search hits
        QPushButton* saveSpot = nullptr; // "Save"
        QPushButton* loadAll = nullptr;  // "List All"
    };

    Form form;                  // the widgets are children of the dialog
    QVector<QString> allSymbols; // every eligible pair, filled by setData
    QVector<QString> results;    // the current search hits
    QVector<QString> finalList;  // the lines of the edit box as last split
    QSet<QString> notTrading;    // eligible pairs listed as not trading, upper case
    Data* data = nullptr;        // not owned

private:
    void getJson();
    // Greys the lines of the edit box that name a pair that does not trade.
    void markNotTrading();
};
