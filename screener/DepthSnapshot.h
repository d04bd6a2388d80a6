#pragma once

#include "DepthLevel.h"

#include <QByteArray>
#include <QString>

// A REST depth snapshot.
struct DepthSnapshot
{
    qint64 lastUpdateId = 0;
    DepthLevels bids; // as the exchange lists them: best first
    DepthLevels asks;

    static bool parse(const QByteArray& body, DepthSnapshot* snapshot, QString* error);
};
