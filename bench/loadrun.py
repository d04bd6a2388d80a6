#!/usr/bin/env python3
"""Load run: the program against the market simulator with every eligible pair
of both markets watched, at the exchange's update rates.

Measures the time until every book is synchronised (against its bound: the
larger of the snapshot-weight bound and the stream-connection bound), then
the program's CPU share of one core and its peak resident memory over a
steady-state period, and the number of 429/418 answers it got.

The weight bound is given twice: with every snapshot at 1000 levels (the
previous design) and with each snapshot sized to its pair's window as the
program sizes it, from the simulator's prices at the start.

    python3 bench/loadrun.py [--build build] [--steady 120] [--limit-minutes 25]
                             [--setting KEY=VALUE ...]

--setting adds a key to the settings file the program starts with, e.g.
--setting wallJournal=false to compare a run without the wall journal.

Soak (--soak MINUTES): full market for that long from the program's start,
while every stream connection of both markets is dropped every --drop-every
minutes, a few pairs' streams skip updates every minute (gaps), and REST
answers 429 for one minute once (--rate-limit-at). Reported: 429/418 answers
(a 418 is a ban), those of the 429 minute and their largest burst, for each
drop the time until every book is synchronised again against the weight
bound of the snapshots it forced plus 30 s (plus, when the 429 minute falls
in it, the time REST refused until the pause its last 429 asked for), the
table's rows shown live while their book was not, CPU, and peak memory at a
quarter of the soak against the end.

    python3 bench/loadrun.py --soak 60 [--drop-every 10] [--rate-limit-at 35]

Never run by the test command: it takes about twenty minutes (a soak, its length).
"""
import argparse, json, math, os, re, shutil, signal, subprocess, sys, tempfile, time, urllib.parse, urllib.request

LEVERAGED = ("UPUSDT", "DOWNUSDT", "BULLUSDT", "BEARUSDT")


def eligible(symbols):
    """The watch-list editors' rule: USDT-quoted, nothing after "USDT", and not
    a leveraged token of a listed base asset."""
    bases = {s.get("baseAsset", "") for s in symbols}
    out = []
    for s in symbols:
        name = s["symbol"]
        # A pair without a price step (not trading yet) gets no book.
        ticks = [f.get("tickSize") for f in s.get("filters", []) if f.get("filterType") == "PRICE_FILTER"]
        if not ticks or float(ticks[0] or 0) <= 0:
            continue
        if "USDT" not in name or name.split("USDT", 1)[1] != "":
            continue
        lev = False
        for word in LEVERAGED:
            i = name.find(word)
            if i >= 0 and (i == 0 or name[:i] in bases):
                lev = True
        if not lev:
            out.append(name)
    return out


def get(url):
    with urllib.request.urlopen(url, timeout=30) as r:
        return json.load(r)


def proc_times(pid, split=False):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    user, system = (int(fields[11]) / os.sysconf("SC_CLK_TCK"), int(fields[12]) / os.sysconf("SC_CLK_TCK"))
    return (user, system) if split else user + system


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def rss_kb(pid):
    return status_kb(pid, "VmRSS")


EXCHANGE_LIMIT = {"S": 6000, "F": 2400}  # weight per rolling minute
SOAK_RETRY_AFTER = 20  # seconds, the Retry-After of the soak's 429 answers


def window_ticks(glass, price, tick):
    """The program's window rule, for a depth of `glass` percent."""
    if glass <= 0:
        return 100
    half_up = lambda x: math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1)
    n = half_up(glass * (half_up(price / tick) / 100.0))
    for step in (1000, 500, 100, 50, 20):
        if n >= step:
            return step
    return n


def snapshot_limit(market, window):
    wanted = 2 * max(window, 0)
    if market == "F" and wanted <= 50:
        return 50
    for limit in (100, 500):
        if wanted <= limit:
            return limit
    return 1000


def snapshot_weight(market, limit):
    if market == "S":
        return 5 if limit <= 100 else 25 if limit <= 500 else 50 if limit <= 1000 else 250
    return 2 if limit <= 50 else 5 if limit <= 100 else 10 if limit <= 500 else 20


def sized_weights(control, market, pairs, glass):
    """Snapshot weight of each pair sized to its window, from the simulator's
    true price now (its control interface, not the exchange's API)."""
    name = "spot" if market == "S" else "futures"
    out, windows = {}, {}
    for pair in pairs:
        book = get(f"{control}/book?market={name}&symbol={urllib.parse.quote(pair)}")
        w = window_ticks(glass, float(book["price"]), float(book["tickSize"]))
        windows[w] = windows.get(w, 0) + 1
        out[pair] = snapshot_weight(market, snapshot_limit(market, w))
    return out, windows


def post(url, body):
    req = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.load(r)


def hwm_kb(pid):
    return status_kb(pid, "VmHWM")


LINE_TIME = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d\d\d) ")


class Log:
    """The program's log, read as it grows; each line's own clock time is
    turned into seconds since `start` (the run stays within a day)."""

    def __init__(self, f, start):
        self.f, self.pos, self.lines = f, 0, []
        lt = time.localtime(start)
        self.day0 = start - (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + (start % 1))
        self.start = start

    def read(self):
        self.f.seek(self.pos)
        chunk = self.f.read()
        cut = chunk.rfind("\n") + 1
        self.pos += len(chunk[:cut].encode())
        new = []
        for line in chunk[:cut].splitlines():
            m = LINE_TIME.match(line)
            if m:
                h, mi, se, ms = map(int, m.groups())
                t = self.day0 + h * 3600 + mi * 60 + se + ms / 1000.0
                if t < self.start - 3600:
                    t += 86400
                new.append((t - self.start, line))
        self.lines.extend(new)
        return new


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--steady", type=int, default=120)
    ap.add_argument("--limit-minutes", type=float, default=25)
    ap.add_argument("--setting", action="append", default=[], metavar="KEY=VALUE")
    ap.add_argument("--perf", type=int, default=0, metavar="SECONDS",
                    help="record a profile (perf, with call graphs) over the first SECONDS of the steady state; "
                         "the CPU figure then includes the profiler's cost")
    ap.add_argument("--soak", type=float, default=0, help="minutes of soak (0: a normal load run)")
    ap.add_argument("--drop-every", type=float, default=10, help="soak: minutes between connection drops")
    ap.add_argument("--rate-limit-at", type=float, default=35, help="soak: minute at which REST answers 429 for a minute")
    ap.add_argument("--gaps-per-minute", type=int, default=3, help="soak: pairs per market given a gap every minute")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="tidemarker-load-")
    os.makedirs(os.path.join(work, "data"))
    sim_out = open(os.path.join(work, "marketsim.out"), "w+")
    sim = subprocess.Popen([os.path.join(build, "tools/marketsim/marketsim")], stdout=sim_out,
                           stderr=open(os.path.join(work, "marketsim.log"), "w"))
    procs = [sim]
    try:
        for _ in range(300):
            sim_out.seek(0)
            line = sim_out.readline()
            if line.endswith("\n"):
                break
            time.sleep(0.1)
        ready = json.loads(line)
        endpoints = {k: v for k, v in ready.items() if k in ("spotRest", "futuresRest", "spotStream", "futuresStream")}
        json.dump(endpoints, open(os.path.join(work, "data/endpoints.json"), "w"))
        spot = eligible(get(ready["spotRest"] + "/api/v3/exchangeInfo")["symbols"])
        futures = eligible(get(ready["futuresRest"] + "/fapi/v1/exchangeInfo")["symbols"])
        settings = {"listSpots": json.dumps(spot, separators=(",", ":")),
                    "listFutures": json.dumps(futures, separators=(",", ":")), "depthGlass": "1"}
        for item in args.setting:
            key, sep, value = item.partition("=")
            if not sep:
                ap.error(f"--setting needs KEY=VALUE, got {item!r}")
            settings[key] = value
        json.dump(settings, open(os.path.join(work, "data/setting.set"), "w"), separators=(",", ":"))
        total = len(spot) + len(futures)

        # Bounds at the exchange's own limits (not the program's headroom).
        full_bound = max(len(spot) * 50 / 6000, len(futures) * 20 / 2400) * 60
        spot_w, spot_windows = sized_weights(ready["control"], "S", spot, 1)
        fut_w, fut_windows = sized_weights(ready["control"], "F", futures, 1)
        weights = {("S", p): w for p, w in spot_w.items()}
        weights.update({("F", p): w for p, w in fut_w.items()})
        spot_total, fut_total = sum(spot_w.values()), sum(fut_w.values())
        weight_bound = max(spot_total / 6000, fut_total / 2400) * 60
        # The program carries up to 100 pairs on one stream connection.
        connections = math.ceil(len(spot) / 100) + math.ceil(len(futures) / 100)
        connection_bound = max(0, math.ceil(connections / 300) - 1) * 300
        bound = max(weight_bound, connection_bound)
        print(f"watching {len(spot)} spot + {len(futures)} futures pairs; bound {bound/60:.2f} min "
              f"(sized snapshots: spot {spot_total} weight / 6000, futures {fut_total} / 2400 per minute "
              f"= {weight_bound/60:.2f} min; all at 1000 levels {full_bound/60:.2f} min; "
              f"{connections} connections {connection_bound/60:.1f})", flush=True)
        print("windows (ticks: pairs): spot " + ", ".join(f"{k}: {v}" for k, v in sorted(spot_windows.items(), reverse=True))
              + "; futures " + ", ".join(f"{k}: {v}" for k, v in sorted(fut_windows.items(), reverse=True)), flush=True)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="tidemarker.screener.debug=true")
        log = open(os.path.join(work, "tidemarker.log"), "w")
        start = time.time()
        app = subprocess.Popen([os.path.join(build, "Tidemarker")], cwd=work, env=env, stdout=log, stderr=log)
        procs.append(app)
        # Read through a file of its own: a seek on the program's own file
        # would move where the program writes next, over lines not yet read.
        reader = Log(open(os.path.join(work, "tidemarker.log"), encoding="utf-8", errors="replace"), start)
        synced_re = re.compile(r"screener: (\S+) ([SF]) synchronised at")
        seen = set()
        full = None
        last_print = -60
        while time.time() - start < args.limit_minutes * 60:
            time.sleep(2)
            for t, line in reader.read():
                m = synced_re.search(line)
                if m and m.group(1, 2) not in seen:
                    seen.add(m.group(1, 2))
                    if len(seen) >= total:
                        full = t
            elapsed = time.time() - start
            if elapsed - last_print >= 60:
                last_print = elapsed
                print(f"{elapsed/60:5.1f} min: {len(seen)}/{total} books synchronised, rss {rss_kb(app.pid)//1024} MB",
                      flush=True)
            if full is not None:
                break
        spent = snapshot_weight_spent(reader.lines, 0, full if full is not None else time.time() - start)
        if full is None:
            print(f"not fully covered within {args.limit_minutes} min: {len(seen)}/{total}")
        else:
            print(f"full coverage after {full/60:.2f} min (bound {bound/60:.2f} min, ratio {full/bound if bound else 0:.2f}; "
                  f"against all snapshots at 1000 levels {full_bound/60:.2f} min, ratio {full/full_bound:.2f})")
        print(f"snapshot weight spent until then: spot {spent['S']} ({spent['nS']} requests), "
              f"futures {spent['F']} ({spent['nF']} requests)", flush=True)

        if args.soak > 0:
            return soak(args, app, reader, start, total, ready["control"], work)

        (user0, sys0), t0 = proc_times(app.pid, split=True), time.time()
        profiler = None
        if args.perf:
            profiler = subprocess.Popen(["perf", "record", "-q", "-F", "499", "--call-graph", "dwarf,16384",
                                         "-p", str(app.pid), "-o", os.path.join(work, "perf.data"),
                                         "--", "sleep", str(args.perf)], stdout=subprocess.DEVNULL)
        peak = 0
        while time.time() - t0 < args.steady:
            time.sleep(2)
            peak = max(peak, rss_kb(app.pid))
        if profiler:
            profiler.wait()
        user1, sys1 = proc_times(app.pid, split=True)
        cpu = (user1 + sys1 - user0 - sys0) / (time.time() - t0)
        user_share = (user1 - user0) / max(1e-9, user1 + sys1 - user0 - sys0)
        reader.read()
        text = "\n".join(line for _, line in reader.lines)
        refreshes = len(re.findall(r"\(coverage refresh\)", text))
        print(f"coverage refreshes so far: {refreshes}")
        r429 = len(re.findall(r"HTTP 429", text))
        r418 = len(re.findall(r"HTTP 418", text))
        gaps = len(re.findall(r"broke off", text))
        print(f"steady state over {args.steady} s: CPU {cpu*100:.1f} % of one core ({user_share*100:.0f} % of it in "
              f"user space{', profiled' if args.perf else ''}), peak RSS {peak/1024:.0f} MB "
              f"(high-water mark since start {hwm_kb(app.pid)/1024:.0f} MB)")
        print(f"429 answers: {r429}, 418 answers: {r418}, gaps seen: {gaps}")
        print(f"logs in {work}")
    finally:
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


SNAPSHOT_RE = re.compile(r"screener: \S+ ([SF]) snapshot of (\d+) levels, weight (\d+)(.*)$")


def snapshot_weight_spent(lines, t0, t1, refreshes=True):
    spent = {"S": 0, "F": 0, "nS": 0, "nF": 0}
    for t, line in lines:
        if t0 <= t <= t1:
            m = SNAPSHOT_RE.search(line)
            if m and (refreshes or "refresh" not in m.group(4)):
                spent[m.group(1)] += int(m.group(3))
                spent["n" + m.group(1)] += 1
    return spent


def soak(args, app, reader, start, total, control, work):
    end = args.soak * 60
    drops = [k * args.drop_every * 60 for k in range(1, int(args.soak / args.drop_every) + 1)
             if k * args.drop_every * 60 < end - 60]
    limit_at, limit_cleared = args.rate_limit_at * 60, None
    limit_span = None  # (start, end) of the 429 minute as it happened, seconds since start
    done_drops, pending = [], None  # pending: (time, set of books still to resynchronise)
    synced_re = re.compile(r"screener: (\S+) ([SF]) synchronised at")
    table_re = re.compile(r"table: (\d+) live rows, (\d+) not live; (\d+) live rows whose book is not synchronised")
    held_back = live_rows_checked = refreshes = 0
    books = set()
    for _, line in reader.lines:
        m = synced_re.search(line)
        if m:
            books.add(m.group(1, 2))
    hwm_quarter = None
    cpu_marks = []
    next_gap = 60
    rng = __import__("random").Random(1)
    books_by_market = {"S": sorted(p for p, mk in books if mk == "S"), "F": sorted(p for p, mk in books if mk == "F")}
    while True:
        now = time.time() - start
        if now >= end:
            break
        if drops and now >= drops[0]:
            drops.pop(0)
            n = post(control + "/streams/drop", {"market": "both"}).get("dropped", 0)
            pending = [time.time() - start, set(books), 0.0]
            print(f"{now/60:5.1f} min: dropped {n} stream connections", flush=True)
        if now >= limit_at and limit_cleared is None:
            post(control + "/rest/fault", {"market": "both", "status": 429, "count": -1, "retryAfter": SOAK_RETRY_AFTER})
            limit_cleared = limit_at + 60
            limit_span = (now, None)
            print(f"{now/60:5.1f} min: REST answers 429 for a minute", flush=True)
        if limit_cleared is not None and limit_cleared > 0 and now >= limit_cleared:
            post(control + "/rest/fault", {"market": "both", "clear": True})
            print(f"{now/60:5.1f} min: REST answers normally again", flush=True)
            limit_cleared = -1
            limit_span = (limit_span[0], now)
        if now >= next_gap:
            next_gap += 60
            for mk, name in (("S", "spot"), ("F", "futures")):
                for pair in rng.sample(books_by_market[mk], min(args.gaps_per_minute, len(books_by_market[mk]))):
                    post(control + "/depth/gap", {"market": name, "symbol": pair})
        if hwm_quarter is None and now >= end / 4:
            hwm_quarter = hwm_kb(app.pid)
            print(f"{now/60:5.1f} min: peak memory so far {hwm_quarter/1024:.0f} MB", flush=True)
        cpu_marks.append((now, proc_times(app.pid)))
        for t, line in reader.read():
            m = table_re.search(line)
            if m:
                live_rows_checked += int(m.group(1))
                held_back += int(m.group(3))
                refreshes += 1
            if pending:
                m = synced_re.search(line)
                if m and t >= pending[0] and m.group(1, 2) in pending[1]:
                    pending[1].discard(m.group(1, 2))
                    pending[2] = t
        if pending and not pending[1]:
            t_drop = pending[0]
            t_all = pending[2]
            spent = snapshot_weight_spent(reader.lines, t_drop, t_all, refreshes=False)
            # While REST answers 429 nothing can be fetched, whatever the
            # weight: that time, up to the pause its last 429 asked for,
            # comes on top of the weight's.
            refused = 0.0
            if limit_span:
                refused_end = (limit_span[1] if limit_span[1] is not None else t_all) + SOAK_RETRY_AFTER
                refused = max(0.0, min(t_all, refused_end) - max(t_drop, limit_span[0]))
            bound = max(spent["S"] / EXCHANGE_LIMIT["S"], spent["F"] / EXCHANGE_LIMIT["F"]) * 60 + 30 + refused
            took = t_all - t_drop
            done_drops.append((t_drop, took, bound, spent))
            print(f"{now/60:5.1f} min: every book live again {took:.0f} s after the drop (bound {bound:.0f} s: "
                  f"snapshots forced spot {spent['S']} weight in {spent['nS']}, futures {spent['F']} in {spent['nF']}, "
                  f"+ 30 s{f' + {refused:.0f} s of 429 answers and their last pause' if refused else ''}) "
                  f"{'MET' if took <= bound else 'NOT MET'}", flush=True)
            pending = None
        time.sleep(2)

    hwm_end = hwm_kb(app.pid)
    text = "\n".join(line for _, line in reader.lines)
    r429 = len(re.findall(r"HTTP 429", text))
    r418 = len(re.findall(r"HTTP 418", text))
    gaps = len(re.findall(r"broke off", text))
    print(f"soak of {args.soak:.0f} min over: 429 answers {r429}, 418 answers {r418} "
          f"({'no ban' if r418 == 0 else 'BANNED'}), gaps seen {gaps}")
    if limit_span and limit_span[1] is not None:
        # The 429 minute, and a little after it for answers still on their way.
        times = [t for t, line in reader.lines if "HTTP 429" in line and limit_span[0] <= t <= limit_span[1] + 5]
        burst = max((sum(1 for u in times if t <= u < t + 0.1) for t in times), default=0)
        print(f"  in the 429 minute: {len(times)} answers of 429, at most {burst} within 100 ms")
    for t_drop, took, bound, _ in done_drops:
        print(f"  drop at {t_drop/60:.1f} min: live again after {took:.0f} s, bound {bound:.0f} s")
    if pending:
        print(f"  drop at {pending[0]/60:.1f} min: {len(pending[1])} books never resynchronised")
    print(f"table: {live_rows_checked} live rows shown over {refreshes} refreshes; "
          f"rows shown live while their book was not synchronised: {held_back}")
    if hwm_quarter:
        print(f"peak memory at {end/240:.0f} min {hwm_quarter/1024:.0f} MB, at {end/60:.0f} min {hwm_end/1024:.0f} MB "
              f"({(hwm_end / hwm_quarter - 1) * 100:+.1f} %)")
    if len(cpu_marks) > 2:
        (t0, c0), (t1, c1) = cpu_marks[0], cpu_marks[-1]
        print(f"CPU over the soak after coverage: {(c1 - c0) / (t1 - t0) * 100:.1f} % of one core")
    print(f"logs in {work}")
    return 0 if r418 == 0 and all(took <= bound for _, took, bound, _ in done_drops) and not pending else 1


if __name__ == "__main__":
    sys.exit(main())
