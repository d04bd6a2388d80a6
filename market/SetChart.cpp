/*
 * Keeps the chart windows' layout and the colour templates in memory and stores each list in the
 * layout file as JSON text under its own key. Templates are read once when the object is built,
 * falling back to the built-in default where the file has none or holds a bad colour. Windows are
 * added, edited and closed by index, which is their position in the parallel vectors windows,
 * objCharts and indexCells. Templates are copied to and from a window's colours, and the two save
 * methods serialise each list into one compact JSON string.
 */
#include "SetChart.h"

#include "Log.h"

#include <QJsonDocument>

namespace {

const QString keyTemplates = QStringLiteral("Templates");
const QString keyWindows = QStringLiteral("OpenWindow");

// The ten colours with their keys in the file, so reading and writing a
// template cannot drift apart.
struct ColourKey
{
    const char* key;
    QColor ChartColours::*field;
};

const ColourKey colourKeys[] = {
    {"bgColor", &ChartColours::bgColor},
    {"gridColor", &ChartColours::gridColor},
    {"borderColor", &ChartColours::borderColor},
    {"textColor", &ChartColours::textColor},
    {"bodyColorUp", &ChartColours::bodyColorUp},
    {"bodyColorDown", &ChartColours::bodyColorDown},
    {"borderColorUp", &ChartColours::borderColorUp},
    {"borderColorDown", &ChartColours::borderColorDown},
    {"lineColorUp", &ChartColours::lineColorUp},
    {"lineColorDown", &ChartColours::lineColorDown},
};

// Assigns through the ChartColours base, so only the ten colours move: a template's name, or a
// record's coin, index and template name, stay as they were.
void copyColours(ChartColours& to, const ChartColours& from)
{
    to = from;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

SetChart::SetChart()
    : SetChart(FileChart::defaultPath())
{
}

SetChart::SetChart(const QString& path)
    : file(path, nullptr)
{
    // Templates are read during construction, so the list is complete before any window can be
    // opened.
    loadTemplates();
}

QJsonArray SetChart::readArray(const QString& key)
{
    const QJsonValue value = file.ReadSetting().value(key);
    // A missing key, a null or a blank string is an ordinary empty list: it is neither warned
    // about nor kept aside.
    if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().trimmed().isEmpty()))
        return {};
    // The value is itself JSON text, kept as a string inside the file's object.
    QJsonParseError error{};
    // A value that is not a string yields an empty document here and is handled like unparsable
    // text.
    const QJsonDocument doc =
        value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8(), &error) : QJsonDocument();
    if (!doc.isArray()) {
        // The next save rewrites the key from what this run holds: the
        // user's windows or templates would be gone without a trace.
        qCWarning(lcChartWin).noquote() << "layout file:" << key << "is not the text of a JSON array - ignored";
        // keptAside limits this to one kept copy per run, even when both keys are unreadable.
        if (!keptAside)
            keptAside = file.keepAside(QStringLiteral("its \"%1\" could not be read").arg(key));
        return {};
    }
    return doc.array();
}

void SetChart::loadTemplates()
{
    const QJsonArray array = readArray(keyTemplates);
    // Nothing stored or nothing readable leaves the built-in Default as the only template.
    if (array.isEmpty()) {
        templates = {TemplateChart::builtInDefault()};
        return;
    }
    const TemplateChart fallback = TemplateChart::builtInDefault();
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        TemplateChart t;
        t.name = object.value(QStringLiteral("name")).toString();
        for (const auto& colour : colourKeys) {
            const QString text = object.value(QLatin1String(colour.key)).toString();
            QColor& field = t.*(colour.field);
            // A missing key gives an empty string, which leaves the colour invalid and takes the
            // fallback below; a template without "gridColor", for example, gets #a0a0a4.
            field.setNamedColor(text);
            // An invalid colour would paint nothing at all.
            if (!field.isValid()) {
                qCWarning(lcChartWin).noquote() << "layout file: template" << ("\"" + t.name + "\"") << colour.key
                                                << ("\"" + text + "\"") << "is not a colour - the default one is used";
                field = fallback.*(colour.field);
            }
        }
        templates.append(t);
    }
}

QJsonArray SetChart::openWindows()
{
    return readArray(keyWindows);
}

quint32 SetChart::newWindows(QPoint pos, quint32 width, quint32 height, const QStringList& coin,
                             const QString& interval, quint32* indexCell)
{
    // The new window goes at the end, so its index is the current count: with two windows open it
    // gets 2.
    const quint32 index = quint32(windows.size());
    OpenWindow window;
    window.index = index;
    window.pos = pos;
    window.width = width;
    window.height = height;
    window.coin = coin;
    window.interval = interval;
    windows.append(window);
    indexCells.append(indexCell);
    renumberCountdown = windows.size() + 1;

    // Exactly "Default" here: a new window starts from the default colours.
    TemplateChart colours = TemplateChart::builtInDefault();
    for (const TemplateChart& t : qAsConst(templates)) {
        if (t.name == QLatin1String("Default")) {
            colours = t;
            break;
        }
    }
    ObjChart record;
    // Only the colours are copied here; the record's coin, index and template name are set next.
    copyColours(record, colours);
    record.coin = coin;
    record.index = index;
    record.templateName = QStringLiteral("Default");
    objCharts.append(record);

    if (indexCell)
        *indexCell = index;
    return index;
}

void SetChart::editChart(quint32 index, QPoint pos, quint32 width, quint32 height, const QStringList& coin,
                         const QString& interval)
{
    // An index past the end, noIndex included, changes nothing.
    if (index >= quint32(windows.size()))
        return;
    OpenWindow& window = windows[int(index)];
    window.pos = pos;
    window.width = width;
    window.height = height;
    window.coin = coin;
    window.interval = interval;
}

void SetChart::closeWindows(quint32 index)
{
    bool removed = false;
    // Walks backwards so removing an entry does not skip the one after it; every entry carrying
    // the index is removed.
    for (int i = windows.size() - 1; i >= 0; --i) {
        if (windows[i].index != index)
            continue;
        if (quint32* cell = indexCells[i])
            *cell = noIndex; // the closed window's later reports reach nothing
        windows.remove(i);
        indexCells.remove(i);
        removed = true;
    }
    for (int i = objCharts.size() - 1; i >= 0; --i) {
        if (objCharts[i].index == index)
            objCharts.remove(i);
    }
    if (!removed)
        return;
    // Indexes are made contiguous again: closing index 1 of three windows turns the former index 2
    // into 1, in its window, its record and its cell.
    for (int i = 0; i < windows.size(); ++i) {
        windows[i].index = quint32(i);
        if (i < objCharts.size())
            objCharts[i].index = quint32(i);
        if (quint32* cell = indexCells[i])
            *cell = quint32(i);
    }
    renumberPending = true;
    // The flag stays up for as many getNewIndexChart calls as windows remain; with none left it is
    // cleared at once.
    renumberCountdown = windows.size();
    if (renumberCountdown <= 0) {
        renumberPending = false;
        renumberCountdown = 0;
    }
}

quint32 SetChart::getNewIndexChart(quint32 index)
{
    // Each call counts down once: with three windows open, the third call clears the flag.
    if (renumberPending && --renumberCountdown <= 0) {
        renumberCountdown = 0;
        renumberPending = false;
    }
    return index < quint32(windows.size()) ? index : noIndex;
}

int SetChart::findTemplate(const QString& name) const
{
    for (int i = 0; i < templates.size(); ++i) {
        if (sameName(templates[i].name, name))
            return i;
    }
    return -1;
}

const ObjChart* SetChart::objChart(quint32 index) const
{
    return index < quint32(objCharts.size()) ? &objCharts[int(index)] : nullptr;
}

void SetChart::openTemplate(const QString& name, quint32 index)
{
    if (index >= quint32(windows.size()))
        return;
    const int t = findTemplate(name);
    // An unknown name leaves the colours unchanged but still records the name on the window.
    if (t >= 0 && index < quint32(objCharts.size())) {
        copyColours(objCharts[int(index)], templates[t]);
        objCharts[int(index)].templateName = name;
    }
    windows[int(index)].templateName = name;
}

void SetChart::setApplyTemplate(quint32 index)
{
    const ObjChart* record = objChart(index);
    if (!record)
        return;
    // Writes the window's colours back into every template of its name, ignoring case; each
    // template keeps its own name because only the colours are copied.
    for (TemplateChart& t : templates) {
        if (sameName(t.name, record->templateName))
            copyColours(t, *record);
    }
}

void SetChart::setNewTemplate(const QString& name, quint32 index)
{
    const ObjChart* record = objChart(index);
    // A name already taken in any case is refused: "default" cannot be added beside "Default".
    if (!record || findTemplate(name) >= 0)
        return;
    TemplateChart t;
    copyColours(t, *record);
    t.name = name;
    templates.append(t);
}

void SetChart::removeTemplate(const QString& name)
{
    // The default template cannot be removed under any spelling of its name.
    if (sameName(name, QStringLiteral("Default")))
        return;
    for (int i = templates.size() - 1; i >= 0; --i) {
        if (sameName(templates[i].name, name))
            templates.remove(i);
    }
}

void SetChart::saveWindowsOpen()
{
    QJsonArray array;
    for (const OpenWindow& w : qAsConst(windows)) {
        QJsonObject o;
        // Numbers are stored as strings, and the window's pairs are joined with ';'.
        o.insert(QStringLiteral("posX"), QString::number(w.pos.x()));
        o.insert(QStringLiteral("posY"), QString::number(w.pos.y()));
        o.insert(QStringLiteral("width"), QString::number(w.width));
        o.insert(QStringLiteral("height"), QString::number(w.height));
        o.insert(QStringLiteral("coin"), w.coin.join(QLatin1Char(';')));
        o.insert(QStringLiteral("interval"), w.interval);
        o.insert(QStringLiteral("index"), QString::number(w.index));
        o.insert(QStringLiteral("templateName"), w.templateName);
        array.append(o);
    }
    saveSet(keyWindows, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void SetChart::saveTemplate()
{
    // An empty list writes nothing, so the templates already in the file stay.
    if (templates.isEmpty())
        return;
    QJsonArray array;
    for (const TemplateChart& t : qAsConst(templates)) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), t.name);
        for (const auto& colour : colourKeys)
            o.insert(QLatin1String(colour.key), (t.*(colour.field)).name());
        array.append(o);
    }
    saveSet(keyTemplates, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QJsonObject SetChart::ReadSet()
{
    return file.ReadSetting();
}

void SetChart::saveSet(QString key, QString value)
{
    // WriteSetting takes pointers; they point at this call's own copies of key and value.
    file.WriteSetting(&key, &value);
}
