#pragma once

#include "FileChart.h"
#include "ObjChart.h"
#include "OpenWindow.h"
#include "TemplateChart.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

// Remembers the open chart windows and the colour templates, and saves both
// into the layout file when the main window closes, so the next start reopens
// the same charts with the same colours.
//
// A window's index is its position in `windows` and `objCharts`. When a window
// closes, the windows behind it move down at once: every remaining record and
// every index cell a window registered is renumbered inside `closeWindows`, and
// the closing window's cell is set to `noIndex`, so no window ever reports
// under an index that has come to belong to another one.
class SetChart
{
public:
    // An index that names no window; every call ignores it.
    static constexpr quint32 noIndex = 0xffffffffu;

    SetChart();
    explicit SetChart(const QString& path);
    SetChart(const SetChart&) = delete;
    SetChart& operator=(const SetChart&) = delete;

    QVector<OpenWindow> windows;
    QVector<ObjChart> objCharts; // same length and order as `windows`
    QVector<TemplateChart> templates;
    // Up for a few seconds after a close. Windows that poll it only ever learn
    // the index they already hold, since closing renumbers their cells itself.
    bool renumberPending = false;
    qint32 renumberCountdown = 0;

    // The window objects saved at the last exit, to reopen at start-up.
    QJsonArray openWindows();
    // Registers a newly opened window and returns its index. `indexCell` is
    // the window's own index cell; it is kept current through later closes
    // until the window closes itself.
    quint32 newWindows(QPoint pos, quint32 width, quint32 height, const QStringList& coin,
                       const QString& interval, quint32* indexCell = nullptr);
    void editChart(quint32 index, QPoint pos, quint32 width, quint32 height, const QStringList& coin,
                   const QString& interval);
    void closeWindows(quint32 index);
    // The window's current index: `index` itself while it names a window,
    // `noIndex` otherwise.
    quint32 getNewIndexChart(quint32 index);

    void openTemplate(const QString& name, quint32 index);
    void setApplyTemplate(quint32 index);
    void setNewTemplate(const QString& name, quint32 index);
    void removeTemplate(const QString& name);

    // The colours of window `index`, or null for an index that names no window.
    const ObjChart* objChart(quint32 index) const;

    void saveTemplate();
    void saveWindowsOpen();

    QJsonObject ReadSet();
    void saveSet(QString key, QString value);

private:
    void loadTemplates();
    QJsonArray readArray(const QString& key);
    int findTemplate(const QString& name) const; // ignoring case; -1 if none

    FileChart file;
    bool keptAside = false; // an unreadable value was kept this run, with the whole file
    QVector<quint32*> indexCells; // per window, parallel to `windows`; may hold null
};
