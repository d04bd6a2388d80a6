/*
 * Keeps the update server's per-path fault and delay knobs behind one mutex. The setters add or
 * remove entries in two hashes. Request handling calls takeFault and delayFor, which look up the
 * exact path first and fall back to the "*" entry; takeFault also counts a limited fault down and
 * drops it when it reaches zero. state reports all knobs as JSON. Mode names are converted both
 * ways through a single table.
 */
#include "FaultPlan.h"

#include <utility>

namespace {
const QString everyPath = QStringLiteral("*");

// One table serves both parseMode and modeName, so names and modes stay in step.
const std::pair<FaultPlan::Mode, const char*> kModeNames[] = {
    {FaultPlan::Mode::None, "none"},
    {FaultPlan::Mode::NotFound, "404"},
    {FaultPlan::Mode::ServerError, "500"},
    {FaultPlan::Mode::Close, "close"},
    {FaultPlan::Mode::Redirect302, "302"},
    {FaultPlan::Mode::Redirect307, "307"},
    {FaultPlan::Mode::NoContent, "204"},
    {FaultPlan::Mode::Empty, "empty"},
    {FaultPlan::Mode::NoLength, "nolength"},
    {FaultPlan::Mode::NoLengthCut, "nolength-cut"},
    {FaultPlan::Mode::Endless, "endless"},
    {FaultPlan::Mode::Trickle, "trickle"},
};
} // namespace

bool FaultPlan::parseMode(const QString& text, Mode* mode)
{
    for (const auto& [m, name] : kModeNames) {
        if (text == QLatin1String(name)) {
            *mode = m;
            return true;
        }
    }
    return false;
}

QString FaultPlan::modeName(Mode mode)
{
    for (const auto& [m, name] : kModeNames)
        if (m == mode)
            return QString::fromLatin1(name);
    return QStringLiteral("none");
}

void FaultPlan::setTrickleMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    trickleMs_ = ms;
}

int FaultPlan::trickleMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trickleMs_;
}

void FaultPlan::setFault(const QString& path, Mode mode, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A count of 0 removes the knob just as None does. Any negative count is stored as -1, meaning
    // no end. For example, setFault(p, Close, 2) fails two requests and is then removed.
    if (mode == Mode::None || count == 0)
        faults_.remove(path);
    else
        faults_.insert(path, Fault{mode, count < 0 ? -1 : count});
}

void FaultPlan::setDelay(const QString& path, int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (ms <= 0)
        delays_.remove(path);
    else
        delays_.insert(path, ms);
}

void FaultPlan::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    delays_.clear();
}

FaultPlan::Mode FaultPlan::takeFault(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = faults_.find(path);
    if (it == faults_.end())
        it = faults_.find(everyPath);
    if (it == faults_.end())
        return Mode::None;
    const Mode mode = it->mode;
    // -1 is never counted down. With 1 left, this request gets the mode and the entry is erased. A
    // "*" entry is counted down by a request for any path that has no knob of its own.
    if (it->remaining > 0 && --it->remaining == 0)
        faults_.erase(it);
    return mode;
}

int FaultPlan::delayFor(const QString& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = delays_.constFind(path);
    if (it == delays_.constEnd())
        it = delays_.constFind(everyPath);
    // The exact path wins. With {"*":200, "/a":50}, "/a" waits 50 ms and "/b" waits 200 ms.
    return it == delays_.constEnd() ? 0 : it.value();
}

QJsonObject FaultPlan::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QJsonObject faults;
    for (auto it = faults_.constBegin(); it != faults_.constEnd(); ++it) {
        QJsonObject f;
        f.insert(QStringLiteral("mode"), modeName(it->mode));
        f.insert(QStringLiteral("remaining"), it->remaining);
        faults.insert(it.key(), f);
    }
    QJsonObject delays;
    for (auto it = delays_.constBegin(); it != delays_.constEnd(); ++it)
        delays.insert(it.key(), it.value());
    QJsonObject o;
    o.insert(QStringLiteral("ok"), true);
    o.insert(QStringLiteral("faults"), faults);
    o.insert(QStringLiteral("delays"), delays);
    // Read directly rather than through trickleMs(), which would lock the non-recursive mutex
    // already held here.
    o.insert(QStringLiteral("trickle_ms"), trickleMs_);
    return o;
}
