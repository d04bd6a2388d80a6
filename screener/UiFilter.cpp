/*
 * Edits the shared Filter in a dialog. setFilter() copies the filter's thresholds, band colours
 * and depth into the fields, the colour buttons change local copies, and accepting writes
 * everything back to the Filter and to the settings file. Dollar thresholds are read as decimal
 * integers and saved as typed; the two typical-size minimums go through parseMinimum() and are
 * saved as the number taken. Without a filter, accepting only closes the dialog.
 */
#include "UiFilter.h"
#include "ui_UiFilter.h"

#include "Filter.h"
#include "Log.h"
#include "Setting.h"

#include <QColorDialog>
#include <QEvent>
#include <QLineEdit>

#include <cmath>

namespace {

// Text that is not a decimal integer counts as 0, as it does when the
// settings file is read back.
qint32 toInteger(const QString& text)
{
    // Base-10 parsing fails on fractions such as "1.5" and on values beyond qint32, and a failed
    // parse gives 0.
    return text.toInt(nullptr, 10);
}

} // namespace

UiFilter::UiFilter(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::UiFilter)
{
    // The form is allocated in the constructor and deleted in the destructor.
    ui->setupUi(this);
}

UiFilter::~UiFilter()
{
    delete ui;
}

// Matches the `values` list in on_buttonBox_accepted entry by entry; the three colour keys must
// stay consecutive, since the colour check there counts from the index of colorOne.
QStringList UiFilter::settingKeys()
{
    return {
        QStringLiteral("volumeDollarMinOne"),
        QStringLiteral("volumeDollarMinTwo"),
        QStringLiteral("volumeDollarMinTree"),
        QStringLiteral("minVolumeDollar"),
        QStringLiteral("volumeDollarMinFuturesOne"),
        QStringLiteral("volumeDollarMinFuturesTwo"),
        QStringLiteral("volumeDollarMinFuturesTree"),
        QStringLiteral("minVolumeDollarFutures"),
        QStringLiteral("colorOne"),
        QStringLiteral("colorTwo"),
        QStringLiteral("colorTree"),
        QStringLiteral("depthGlass"),
    };
}

QStringList UiFilter::typicalKeys()
{
    return {QStringLiteral("minTimesTypical"), QStringLiteral("minTimesTypicalFutures")};
}

double UiFilter::parseMinimum(const QString& text, bool* ok)
{
    QString number = text.trimmed();
    // A comma is taken as the decimal mark: " 2,5 " becomes "2.5" and parses as 2.5.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    // Empty text counts as a good 0, the minimum switched off; unparsable, infinite, NaN or
    // negative text gives 0 with *ok false.
    bool parsed = number.isEmpty();
    const double value = parsed ? 0 : number.toDouble(&parsed);
    const bool good = parsed && std::isfinite(value) && value >= 0;
    if (ok)
        *ok = good;
    return good ? value : 0;
}

QString UiFilter::buttonStyle(const QColor& color)
{
    // A colour the settings file could not name has no #rrggbb: the button
    // stays plain rather than pretend to be black.
    if (!color.isValid())
        return QString();
    return QStringLiteral(" background-color: ") + color.name(QColor::HexRgb) + QStringLiteral(";")
        + QStringLiteral(" border: 1px rgb(255,255,255);");
}

void UiFilter::setFilter(Filter* shared)
{
    filter = shared;
    if (!filter)
        return;
    // The dialog edits copies of the colours; the filter's colours change only on accept.
    colorOne = filter->colorOne;
    colorTwo = filter->colorTwo;
    colorTree = filter->colorTree;
    ui->colorOne->setStyleSheet(buttonStyle(colorOne));
    ui->colorTwo->setStyleSheet(buttonStyle(colorTwo));
    ui->colorTree->setStyleSheet(buttonStyle(colorTree));

    ui->oneVolume->setText(QString::number(filter->volumeDollarMinOne));
    ui->twoVolume->setText(QString::number(filter->volumeDollarMinTwo));
    ui->treeVolume->setText(QString::number(filter->volumeDollarMinTree));
    ui->oneVolumeF->setText(QString::number(filter->volumeDollarMinFuturesOne));
    ui->twoVolumeF->setText(QString::number(filter->volumeDollarMinFuturesTwo));
    ui->treeVolumeF->setText(QString::number(filter->volumeDollarMinFuturesTree));
    ui->minVolumeTabl->setText(QString::number(filter->minVolumeDollar));
    ui->minVolumeTablF->setText(QString::number(filter->minVolumeDollarFutures));
    // With 'g' and 6 significant digits, 3 shows as "3" and 2.5 as "2.5".
    ui->minTypical->setText(QString::number(filter->minTimesTypical, 'g', 6));
    ui->minTypicalF->setText(QString::number(filter->minTimesTypicalFutures, 'g', 6));
    // A depth of 0 or less leaves the field as the form holds it rather than showing 0.
    if (filter->depthGlass > 0)
        ui->depthGlass->setText(QString::number(filter->depthGlass, 'g', 6));
}

void UiFilter::chooseColor(const QColor& initial, QColor& edited, QPushButton* button)
{
    const QColor chosen = QColorDialog::getColor(initial, this);
    // A cancelled colour dialog returns an invalid colour, which leaves the edited colour and its
    // button unchanged.
    if (!chosen.isValid())
        return;
    edited = chosen;
    button->setStyleSheet(buttonStyle(edited));
}

void UiFilter::on_colorOne_clicked()
{
    // With a filter set, the colour dialog opens on the filter's saved colour, not on a pick made
    // earlier in this dialog.
    chooseColor(filter ? filter->colorOne : colorOne, colorOne, ui->colorOne);
}

void UiFilter::on_colorTwo_clicked()
{
    chooseColor(filter ? filter->colorTwo : colorTwo, colorTwo, ui->colorTwo);
}

void UiFilter::on_colorTree_clicked()
{
    chooseColor(filter ? filter->colorTree : colorTree, colorTree, ui->colorTree);
}

void UiFilter::on_buttonBox_accepted()
{
    if (filter) {
        // Text such as "1.5" or "abc" sets 0 in the filter, while the settings file still receives
        // the text as typed.
        filter->volumeDollarMinOne = toInteger(ui->oneVolume->text());
        filter->volumeDollarMinTwo = toInteger(ui->twoVolume->text());
        filter->volumeDollarMinTree = toInteger(ui->treeVolume->text());
        filter->volumeDollarMinFuturesOne = toInteger(ui->oneVolumeF->text());
        filter->volumeDollarMinFuturesTwo = toInteger(ui->twoVolumeF->text());
        filter->volumeDollarMinFuturesTree = toInteger(ui->treeVolumeF->text());
        filter->minVolumeDollar = toInteger(ui->minVolumeTabl->text());
        filter->minVolumeDollarFutures = toInteger(ui->minVolumeTablF->text());
        // "inf" and "nan" parse as numbers, but no book can be that deep:
        // like any other text that is not a depth they count as 0.
        const double depth = ui->depthGlass->text().toDouble();
        filter->depthGlass = std::isfinite(depth) ? depth : 0;
        filter->colorOne = colorOne;
        filter->colorTwo = colorTwo;
        filter->colorTree = colorTree;

        // The typed text is what is kept, exactly as typed.
        const QStringList values = {
            ui->oneVolume->text(),     ui->twoVolume->text(),   ui->treeVolume->text(),
            ui->minVolumeTabl->text(), ui->oneVolumeF->text(),  ui->twoVolumeF->text(),
            ui->treeVolumeF->text(),   ui->minVolumeTablF->text(), colorOne.name(QColor::HexRgb),
            colorTwo.name(QColor::HexRgb), colorTree.name(QColor::HexRgb), ui->depthGlass->text(),
        };
        const QStringList keys = settingKeys();
        const QList<QColor> colours = {colorOne, colorTwo, colorTree};
        // With the current key order the colours sit at 8, 9 and 10, so `colour` is 0, 1 or 2 for
        // them and falls out of range for every other key.
        const int firstColour = keys.indexOf(QStringLiteral("colorOne"));
        Setting setting;
        for (int i = 0; i < keys.size(); ++i) {
            // An invalid colour would be written as "#000000": a black band
            // under black text at the next start, and a colour nobody chose.
            const int colour = i - firstColour;
            if (colour >= 0 && colour < colours.size() && !colours.at(colour).isValid()) {
                qCWarning(lcScreener).noquote() << "filter dialog: not saving" << keys.at(i)
                                                << "- it holds no valid colour; the settings file keeps its value";
                continue;
            }
            // Each key is written with the value at the same index, so `values` and settingKeys()
            // must keep one order.
            setting.WriteSetting(keys.at(i), values.at(i));
        }

        // Unlike the dollar fields, what is kept here is the number taken:
        // text that is none would be read back as 0 anyway, with a warning
        // at every start.
        const QList<QLineEdit*> edits = {ui->minTypical, ui->minTypicalF};
        // Aligned with `edits` and with typicalKeys(): spot first, then futures.
        double* const targets[] = {&filter->minTimesTypical, &filter->minTimesTypicalFutures};
        for (int i = 0; i < edits.size(); ++i) {
            bool ok = false;
            *targets[i] = parseMinimum(edits.at(i)->text(), &ok);
            if (!ok)
                qCWarning(lcScreener).noquote() << "filter dialog:" << typicalKeys().at(i) << "\"" + edits.at(i)->text() + "\""
                                                << "is not a number of at least 0 - taken as 0 (off)";
            // Written with 15 significant digits, so the setting holds the value the filter took,
            // 0 where the text was rejected.
            setting.WriteSetting(typicalKeys().at(i), QString::number(*targets[i], 'g', 15));
        }
    }
    // Runs whether or not a filter is set, so the dialog always closes as accepted.
    accept();
}

void UiFilter::changeEvent(QEvent* event)
{
    // The generated form's texts are reset in the new language; the event still goes on to
    // QDialog.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
