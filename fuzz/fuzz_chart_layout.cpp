// The chart layout file "chart.dat", read as at start-up (templates, the
// windows to reopen), then saved again as at exit
// (some of the time).
#include "FuzzSupport.h"
#include "SetChart.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QStringLiteral("data/chart.dat");
    QFile::remove(path + QStringLiteral(".bad"));
    FuzzSupport::writeFile(path, data, size);

    SetChart layout(path);
    layout.openWindows();
    for (int i = 0; i < layout.windows.size(); ++i)
        layout.objChart(quint32(i));
    const quint32 index = layout.newWindows(QPoint(10, 10), 400, 300, {QStringLiteral("BTCUSDT")}, QStringLiteral("1m"));
    if (!layout.templates.isEmpty())
        layout.openTemplate(layout.templates.first().name, index);
    layout.closeWindows(index);
    // Writing ends in an fsync; done for every input it would slow the
    // reader's fuzzing a hundredfold, so one input in eight is written back.
    if (FuzzSupport::writeBack(size)) {
        layout.saveTemplate();
        layout.saveWindowsOpen();
    }
    return 0;
}
