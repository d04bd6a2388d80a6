#pragma once

// An order book kept the way the exchange tells clients to: a snapshot, then
// diff events checked for continuity (spot: U = previous u + 1; futures:
// pu = previous u), prices and quantities kept as the exact strings sent.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

struct LocalBook
{
    QMap<QString, QString> bids;
    QMap<QString, QString> asks;
    qint64 snapshotId = 0;
    qint64 lastU = 0;
    bool started = false; // the first event after the snapshot was applied
    int applied = 0;
    bool futures = false;

    static qint64 id(const QJsonObject& o, const char* key) { return qint64(o.value(QLatin1String(key)).toDouble()); }

    static void load(QMap<QString, QString>& side, const QJsonArray& levels)
    {
        side.clear();
        for (const QJsonValue& v : levels)
            side.insert(v.toArray().at(0).toString(), v.toArray().at(1).toString());
    }

    void snapshot(const QJsonObject& s)
    {
        load(bids, s.value(QStringLiteral("bids")).toArray());
        load(asks, s.value(QStringLiteral("asks")).toArray());
        snapshotId = id(s, "lastUpdateId");
        lastU = 0;
        started = false;
        applied = 0;
    }

    static void change(QMap<QString, QString>& side, const QJsonArray& levels)
    {
        for (const QJsonValue& v : levels) {
            const QString price = v.toArray().at(0).toString();
            const QString qty = v.toArray().at(1).toString();
            if (qty.toDouble() == 0)
                side.remove(price);
            else
                side.insert(price, qty);
        }
    }

    // Applies one event; false on a gap (the book must be loaded again).
    bool apply(const QJsonObject& e)
    {
        const qint64 U = id(e, "U"), u = id(e, "u");
        if (!started) {
            const qint64 L = snapshotId;
            if (futures ? u < L : u <= L)
                return true; // older than the snapshot
            const bool straddles = futures ? (U <= L && L <= u) : (U <= L + 1 && L + 1 <= u);
            if (!straddles)
                return false;
            started = true;
        } else {
            const bool follows = futures ? id(e, "pu") == lastU : U == lastU + 1;
            if (!follows)
                return false;
        }
        change(bids, e.value(QStringLiteral("b")).toArray());
        change(asks, e.value(QStringLiteral("a")).toArray());
        lastU = u;
        ++applied;
        return true;
    }
};
