#pragma once

#include <QByteArray>
#include <QString>

// What a REST request came back with.
struct RestReply
{
    int httpStatus = 0; // 0 when no HTTP answer arrived at all
    QByteArray body;
    QString error;      // network or HTTP error text; empty on success

    bool ok() const { return error.isEmpty() && httpStatus >= 200 && httpStatus < 300; }
};
