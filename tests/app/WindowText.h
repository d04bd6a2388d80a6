#pragma once

#include "MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QString>

// The visible text of a menu, action or label of the main window, found by
// object name, so that tests can compare what a user reads.
inline QString textOf(const MainWindow& w, const QString& name)
{
    if (const QMenu* menu = w.findChild<QMenu*>(name))
        return menu->title();
    if (const QAction* action = w.findChild<QAction*>(name))
        return action->text();
    if (const QLabel* label = w.findChild<QLabel*>(name))
        return label->text();
    return QStringLiteral("<no %1>").arg(name);
}
