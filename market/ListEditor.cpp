#include "ListEditor.h"

#include "Data.h"
#include "ListHtml.h"
#include "Log.h"
#include "Setting.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

const QString kQuote = QStringLiteral("USDT");
const QString kLeveraged[] = {QStringLiteral("UPUSDT"), QStringLiteral("DOWNUSDT"), QStringLiteral("BULLUSDT"),
                              QStringLiteral("BEARUSDT")};

// The base asset of one exchange-information element: its "baseAsset", or,
// where that is missing, the pair name without its quote.
QString baseAsset(const QJsonObject& element)
{
    const QString base = element.value(QStringLiteral("baseAsset")).toString();
    if (!base.isEmpty())
        return base;
    const QString name = element.value(QStringLiteral("symbol")).toString();
    QString quote = element.value(QStringLiteral("quoteAsset")).toString();
    if (quote.isEmpty())
        quote = kQuote;
    if (name.size() > quote.size() && name.endsWith(quote))
        return name.left(name.size() - quote.size());
    return QString();
}

bool isLeveragedToken(const QString& name, const QSet<QString>& bases)
{
    for (const QString& word : kLeveraged) {
        const int at = name.indexOf(word);
        if (at < 0)
            continue;
        const QString before = name.left(at);
        if (before.isEmpty() || bases.contains(before))
            return true;
    }
    return false;
}

// Line n of the hit label answers to a double-click in the band
// top + 3 + 13n < y <= top + 10 + 13n; -1 between bands and past the last line.
int hitLine(int top, int y)
{
    for (int n = 0; n < ListEditor::kMaxResults; ++n) {
        const int line = top + ListEditor::kLineHeight * n;
        if (line + 3 < y && y <= line + 10)
            return n;
    }
    return -1;
}

// The hit test counts lines of kLineHeight pixels, so the label gets the
// largest size of its font whose lines are that tall (or just under it).
QFont lineFont(QFont font)
{
    QFont best = font;
    for (int pixels = 2 * ListEditor::kLineHeight; pixels >= 6; --pixels) {
        font.setPixelSize(pixels);
        const int spacing = QFontMetrics(font).lineSpacing();
        if (spacing <= ListEditor::kLineHeight) {
            best = font;
            break;
        }
    }
    return best;
}

} // namespace

ListEditor::ListEditor(QWidget* parent)
    : QDialog(parent)
{
    resize(400, 300);
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));

    form.gridLayout = new QGridLayout(this);
    form.gridLayout->setObjectName(QStringLiteral("gridLayout"));

    form.listFinal = new QTextEdit(this);
    form.listFinal->setObjectName(QStringLiteral("listFinal"));
    form.listFinal->setAcceptRichText(false); // pasted names stay names
    form.gridLayout->addWidget(form.listFinal, 0, 0, 2, 2);
    connect(form.listFinal, &QTextEdit::textChanged, this, &ListEditor::markNotTrading);

    form.lineEdit = new QLineEdit(this);
    form.lineEdit->setObjectName(QStringLiteral("lineEdit"));
    form.gridLayout->addWidget(form.lineEdit, 0, 2, 1, 1);

    form.listCheck = new QLabel(this);
    form.listCheck->setObjectName(QStringLiteral("listCheck"));
    // Pair names come from the network: shown as text, never as markup.
    form.listCheck->setTextFormat(Qt::PlainText);
    form.listCheck->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    form.listCheck->setFont(lineFont(form.listCheck->font()));
    // Double-clicks on the hits belong to the dialog, which adds the pair.
    form.listCheck->setAttribute(Qt::WA_TransparentForMouseEvents);
    form.gridLayout->addWidget(form.listCheck, 1, 2, 2, 1);

    form.saveSpot = new QPushButton(this);
    form.saveSpot->setObjectName(QStringLiteral("saveSpot"));
    form.gridLayout->addWidget(form.saveSpot, 2, 0, 1, 1);

    form.loadAll = new QPushButton(this);
    form.loadAll->setObjectName(QStringLiteral("loadAll"));
    form.gridLayout->addWidget(form.loadAll, 2, 1, 1, 1);

    QMetaObject::connectSlotsByName(this);
}

void ListEditor::retranslate()
{
    setWindowTitle(title());
    form.saveSpot->setText(tr("Сохранить"));
    form.loadAll->setText(tr("Весь список"));
}

void ListEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QVector<QString> ListEditor::eligiblePairs(const QJsonArray& info)
{
    QSet<QString> bases;
    int unusable = 0;
    for (const QJsonValue& value : info) {
        const QJsonObject element = value.toObject();
        if (!element.value(QStringLiteral("symbol")).isString()) {
            ++unusable;
            continue;
        }
        const QString base = baseAsset(element);
        if (!base.isEmpty())
            bases.insert(base);
    }
    if (unusable)
        qCWarning(lcMarket).noquote() << "watch list editor:" << unusable
                                      << "exchange-information elements without a pair name - skipped";

    QVector<QString> pairs;
    for (const QJsonValue& value : info) {
        const QString name = value.toObject().value(QStringLiteral("symbol")).toString();
        // Quoted in USDT, nothing after it: no other quote, no dated contract.
        const int quote = name.indexOf(kQuote);
        if (quote < 0 || quote + kQuote.size() != name.size())
            continue;
        if (isLeveragedToken(name, bases))
            continue;
        pairs.append(name);
    }
    return pairs;
}

void ListEditor::setData(Data* store)
{
    data = store;
    getJson();
}

void ListEditor::getJson()
{
    allSymbols.clear();
    notTrading.clear();
    if (!data)
        return;
    const QJsonArray symbols = info();
    if (symbols.isEmpty())
        return;
    allSymbols = eligiblePairs(symbols);
    for (const QJsonValue& value : symbols) {
        const QJsonObject element = value.toObject();
        const QString status = element.value(QStringLiteral("status")).toString();
        if (!status.isEmpty() && status != QLatin1String("TRADING"))
            notTrading.insert(element.value(QStringLiteral("symbol")).toString().toUpper());
    }
    markNotTrading();
}

void ListEditor::markNotTrading()
{
    QList<QTextEdit::ExtraSelection> marks;
    if (!notTrading.isEmpty()) {
        const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
        for (QTextBlock block = form.listFinal->document()->begin(); block.isValid(); block = block.next()) {
            if (!isNotTrading(block.text()))
                continue;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(block);
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            mark.format.setForeground(grey);
            mark.format.setFontItalic(true);
            marks << mark;
        }
    }
    form.listFinal->setExtraSelections(marks);
}

void ListEditor::strTiVector(const QString& text)
{
    finalList.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    finalList.reserve(lines.size());
    for (const QString& line : lines)
        finalList.append(line);
}

void ListEditor::appendLine(const QString& line)
{
    // As QTextEdit::append, but always as plain text: a name that happens to
    // look like markup must come back out of the box unchanged.
    QTextCursor cursor(form.listFinal->document());
    cursor.movePosition(QTextCursor::End);
    if (!form.listFinal->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
}

void ListEditor::showList(const QStringList& list)
{
    // One line per entry, empty ones included: appending line by line would
    // merge a leading empty entry into the next (an empty box takes the first
    // line without a break), and saving the untouched box would drop it.
    QTextCursor cursor(form.listFinal->document());
    cursor.movePosition(QTextCursor::End);
    bool first = form.listFinal->document()->isEmpty();
    for (const QString& pair : list) {
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(pair);
    }
}

void ListEditor::on_lineEdit_textChanged(const QString& text)
{
    const QString search = text.toUpper();
    if (search != text) {
        // The field always shows upper case; keep the caret where the user types.
        const int caret = form.lineEdit->cursorPosition();
        const QSignalBlocker blocker(form.lineEdit);
        form.lineEdit->setText(search);
        form.lineEdit->setCursorPosition(qMin(caret, search.size()));
    }

    results.clear();
    for (const QString& pair : qAsConst(allSymbols)) {
        if (results.size() >= kMaxResults)
            break;
        if (pair.contains(search))
            results.append(pair);
    }

    // What is shown may carry a mark; what a double-click adds is the name.
    QVector<QString> shown;
    shown.reserve(results.size());
    for (const QString& pair : qAsConst(results))
        shown << (isNotTrading(pair) ? tr("%1 (not trading)").arg(pair) : pair);
    ListHtml html;
    html.setList(&shown);
    form.listCheck->clear();
    form.listCheck->setText(html.getHtml());
}

void ListEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QRect label = form.listCheck->geometry();
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    // Only a double-click on the hit label itself picks a hit, not one in the
    // dialog's margin beside or below it.
    if (!label.contains(x, y)) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }

    strTiVector(form.listFinal->toPlainText());
    const int n = hitLine(label.top(), y);
    if (n < 0 || n >= results.size())
        return;
    const QString& pair = results.at(n);
    if (!finalList.contains(pair))
        appendLine(pair);
}

void ListEditor::on_loadAll_clicked()
{
    // Every pair that trades: one that does not would get no book.
    form.listFinal->clear();
    for (const QString& pair : qAsConst(allSymbols))
        if (!isNotTrading(pair))
            appendLine(pair);
}

void ListEditor::on_saveSpot_clicked()
{
    strTiVector(form.listFinal->toPlainText());

    QStringList* list = watchList();
    QJsonArray array;
    if (list)
        list->clear();
    for (const QString& entry : qAsConst(finalList)) {
        if (list)
            list->append(entry);
        array.append(entry);
    }
    if (!list)
        qCWarning(lcMarket).noquote() << "watch list editor: no live list to update; saving" << settingsKey() << "only";

    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    Setting setting;
    setting.WriteSetting(settingsKey(), text);
}
