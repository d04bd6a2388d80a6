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
    // The limit the request asked for (0: the book's default). A side with
    // fewer levels than this is the whole side.
    int limit = 0;

    static bool parse(const QByteArray& body, DepthSnapshot* snapshot, QString* error);
};
