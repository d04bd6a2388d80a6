#pragma once

#include "ChartColours.h"

#include <QString>

// A named set of the ten chart colours. Names are compared ignoring case,
// except where the default template is looked up for a new window.
struct TemplateChart : ChartColours
{
    QString name;

    // The built-in template "Default": a white chart, green rising and red
    // falling candles.
    static TemplateChart builtInDefault();
};

inline TemplateChart TemplateChart::builtInDefault()
{
    TemplateChart t;
    t.bgColor = QColor(QStringLiteral("#fff"));
    t.gridColor = QColor(QStringLiteral("#a0a0a4"));
    t.borderColor = QColor(QStringLiteral("#000"));
    t.textColor = QColor(QStringLiteral("#000"));
    t.bodyColorUp = t.borderColorUp = t.lineColorUp = QColor(QStringLiteral("#038820"));
    t.bodyColorDown = t.borderColorDown = t.lineColorDown = QColor(QStringLiteral("#c00745"));
    t.name = QStringLiteral("Default");
    return t;
}
