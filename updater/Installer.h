#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// Puts downloaded files in place all at once or not at all. Each new file
// waits under a temporary name in its destination's folder, so the final
// step is a rename within one file system. Every old file is first moved
// aside, then the new one renamed into place; when any step fails, what was
// done is undone in reverse, so the folder ends either wholly old or wholly
// new. The set-aside copies and the temporaries never outlive the install.
class Installer
{
    Q_DECLARE_TR_FUNCTIONS(Installer)

public:
    struct Item
    {
        QString staged;       // the downloaded temporary
        QString destination;  // absolute path it replaces or creates
    };

    // True when everything is in place. Otherwise the old files are back,
    // the temporaries are gone, and `why` names the step that failed (and
    // any old file that could not be restored, which is then kept aside
    // rather than lost).
    bool install(const QList<Item>& items, QString* why);

private:
    struct Step
    {
        QString destination;
        QString aside;   // where the old file waits; empty when there was none
        bool placed = false;
    };

    bool installOne(const Item& item, Step& step, QString* why);
    QStringList rollBack(const QList<Step>& steps);
};
