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
--setting wallJournal=false for a run without the wall journal.

--compare KEY=VALUE (repeatable) runs a second program beside the first, in a
working directory of its own, with those keys added to its settings, against
the same simulator over the same minutes, and reports both and their
difference: `--compare wallJournal=false` is the wall journal's cost (with its
trade streams) in one run, both programs under the same load of the machine.
The simulator then allows each client address twice the exchange's weight,
so that two programs cover the market as fast as one.

The watch lists hold every pair the editors offer, those that do not trade
(halted, settling, not open yet) included, as a list saved before such pairs
were told apart would: full coverage means every pair that trades, and the
run checks that the others cost no snapshot and no stream. The simulator's
old futures stream paths are silent, as the exchange's are since 2026-04-23.

Soak (--soak MINUTES): full market for that long from the program's start,
while every stream connection of both markets is dropped every --drop-every
minutes, spot servers announce a shutdown every --notice-every minutes and
close --notice-grace seconds later, the program replaces every connection
after --rotation-seconds (the simulator's lifetime is twice that), a few
pairs' streams skip updates every minute (gaps), and REST answers 429 for one
minute once (--rate-limit-at). Reported: 429/418 answers (a 418 is a ban),
those of the 429 minute and their largest burst, for each drop the time until
every book is synchronised again against the weight bound of the snapshots it
forced plus 30 s (plus, when the 429 minute falls in it, the time REST refused
until the pause its last 429 asked for), what the rotations and notices cost
(streams lost, breaks in the update ids other than the injected gaps,
snapshots, and table rows shown not live, in the 30 s after each, drops and
injected gaps aside), the table's rows shown live while their book was not,
CPU, and peak memory at a quarter of the soak against the end.

    python3 bench/loadrun.py --soak 60 [--drop-every 10] [--notice-every 7] [--rotation-seconds 240]
                             [--rate-limit-at 35]

Never run by the test command: it takes about twenty minutes (a soak, its length).
"""
import argparse, bisect, json, math, os, re, shutil, signal, subprocess, sys, tempfile, time, urllib.parse, urllib.request

LEVERAGED = ("UPUSDT", "DOWNUSDT", "BULLUSDT", "BEARUSDT")


def eligible(symbols):
    """The watch-list editors' candidates: USDT-quoted, nothing after "USDT",
    and not a leveraged token of a listed base asset (trading or not)."""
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
    ap.add_argument("--compare", action="append", default=[], metavar="KEY=VALUE",
                    help="a second program beside the first with these settings added; both are reported")
    ap.add_argument("--perf", type=int, default=0, metavar="SECONDS",
                    help="record a profile (perf, with call graphs) over the first SECONDS of the steady state; "
                         "the CPU figure then includes the profiler's cost")
    ap.add_argument("--soak", type=float, default=0, help="minutes of soak (0: a normal load run)")
    ap.add_argument("--drop-every", type=float, default=10, help="soak: minutes between connection drops")
    ap.add_argument("--notice-every", type=float, default=7, help="soak: minutes between spot shutdown notices")
    ap.add_argument("--notice-grace", type=float, default=60, help="soak: seconds from a notice to the close")
    ap.add_argument("--rotation-seconds", type=int, default=240, help="soak: the program's rotation age")
    ap.add_argument("--rate-limit-at", type=float, default=35, help="soak: minute at which REST answers 429 for a minute")
    ap.add_argument("--gaps-per-minute", type=int, default=3, help="soak: pairs per market given a gap every minute")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="tidemarker-load-")
    os.makedirs(os.path.join(work, "data"))
    sim_out = open(os.path.join(work, "marketsim.out"), "w+")
    sim_flags = ["--spot-weight-limit", "12000", "--futures-weight-limit", "4800"] if args.compare else []
    if args.compare and args.soak > 0:
        ap.error("--compare is for a normal load run, not a soak")
    sim = subprocess.Popen([os.path.join(build, "tools/marketsim/marketsim")] + sim_flags, stdout=sim_out,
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
        spot_info = get(ready["spotRest"] + "/api/v3/exchangeInfo")["symbols"]
        futures_info = get(ready["futuresRest"] + "/fapi/v1/exchangeInfo")["symbols"]
        watched_spot, watched_futures = eligible(spot_info), eligible(futures_info)
        status = {("S", x["symbol"]): x.get("status", "TRADING") for x in spot_info}
        status.update({("F", x["symbol"]): x.get("status", "TRADING") for x in futures_info})
        spot = [p for p in watched_spot if status[("S", p)] == "TRADING"]
        futures = [p for p in watched_futures if status[("F", p)] == "TRADING"]
        idle = [("S", p) for p in watched_spot if p not in spot] + [("F", p) for p in watched_futures if p not in futures]
        settings = {"listSpots": json.dumps(watched_spot, separators=(",", ":")),
                    "listFutures": json.dumps(watched_futures, separators=(",", ":")), "depthGlass": "1"}
        if args.soak > 0:
            settings["streamRotationSeconds"] = str(args.rotation_seconds)
            post(ready["control"] + "/streams/lifetime", {"market": "both", "seconds": 2 * args.rotation_seconds})
        def with_items(base, items, flag):
            out = dict(base)
            for item in items:
                key, sep, value = item.partition("=")
                if not sep:
                    ap.error(f"{flag} needs KEY=VALUE, got {item!r}")
                out[key] = value
            return out

        settings = with_items(settings, args.setting, "--setting")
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
        print(f"watching {len(watched_spot)} spot + {len(watched_futures)} futures pairs, of which "
              f"{len(watched_spot) - len(spot)} + {len(watched_futures) - len(futures)} do not trade", flush=True)
        print(f"covering {len(spot)} spot + {len(futures)} futures trading pairs; bound {bound/60:.2f} min "
              f"(sized snapshots: spot {spot_total} weight / 6000, futures {fut_total} / 2400 per minute "
              f"= {weight_bound/60:.2f} min; all at 1000 levels {full_bound/60:.2f} min; "
              f"{connections} connections {connection_bound/60:.1f})", flush=True)
        print("windows (ticks: pairs): spot " + ", ".join(f"{k}: {v}" for k, v in sorted(spot_windows.items(), reverse=True))
              + "; futures " + ", ".join(f"{k}: {v}" for k, v in sorted(fut_windows.items(), reverse=True)), flush=True)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="tidemarker.screener.debug=true")
        start = time.time()

        def launch(folder):
            log = open(os.path.join(folder, "tidemarker.log"), "w")
            proc = subprocess.Popen([os.path.join(build, "Tidemarker")], cwd=folder, env=env, stdout=log, stderr=log)
            procs.append(proc)
            # Read through a file of its own: a seek on the program's own file
            # would move where the program writes next, over lines not yet read.
            return proc, Log(open(os.path.join(folder, "tidemarker.log"), encoding="utf-8", errors="replace"), start)

        app, reader = launch(work)
        runs = [{"name": "as set", "app": app, "reader": reader, "work": work, "seen": set(), "full": None}]
        if args.compare:
            other = tempfile.mkdtemp(prefix="tidemarker-load-compare-")
            os.makedirs(os.path.join(other, "data"))
            shutil.copy(os.path.join(work, "data/endpoints.json"), os.path.join(other, "data/endpoints.json"))
            compared = with_items(settings, args.compare, "--compare")
            json.dump(compared, open(os.path.join(other, "data/setting.set"), "w"), separators=(",", ":"))
            app2, reader2 = launch(other)
            runs.append({"name": "with " + " ".join(args.compare), "app": app2, "reader": reader2, "work": other,
                         "seen": set(), "full": None})
        synced_re = re.compile(r"screener: (\S+) ([SF]) synchronised at")
        last_print = -60
        while time.time() - start < args.limit_minutes * 60:
            time.sleep(2)
            for run in runs:
                for t, line in run["reader"].read():
                    m = synced_re.search(line)
                    if m and m.group(1, 2) not in run["seen"]:
                        run["seen"].add(m.group(1, 2))
                        if len(run["seen"]) >= total:
                            run["full"] = t
            elapsed = time.time() - start
            if elapsed - last_print >= 60:
                last_print = elapsed
                print(f"{elapsed/60:5.1f} min: " + "; ".join(
                    f"{len(r['seen'])}/{total} books synchronised, rss {rss_kb(r['app'].pid)//1024} MB"
                    + (f" ({r['name']})" if args.compare else "") for r in runs), flush=True)
            if all(r["full"] is not None for r in runs):
                break
        seen, full = runs[0]["seen"], runs[0]["full"]
        for run in runs[1:]:
            print(f"{run['name']}: " + (f"full coverage after {run['full']/60:.2f} min" if run["full"] is not None
                                         else f"not fully covered: {len(run['seen'])}/{total}"))
        spent = snapshot_weight_spent(reader.lines, 0, full if full is not None else time.time() - start)
        if full is None:
            print(f"not fully covered within {args.limit_minutes} min: {len(seen)}/{total}")
        else:
            print(f"full coverage after {full/60:.2f} min (bound {bound/60:.2f} min, ratio {full/bound if bound else 0:.2f}; "
                  f"against all snapshots at 1000 levels {full_bound/60:.2f} min, ratio {full/full_bound:.2f})")
        print(f"snapshot weight spent until then: spot {spent['S']} ({spent['nS']} requests), "
              f"futures {spent['F']} ({spent['nF']} requests)", flush=True)
        asked = 0
        for market, pair in idle:
            r = get(f"{ready['control']}/requests?market={'spot' if market == 'S' else 'futures'}"
                    f"&symbol={urllib.parse.quote(pair)}")
            asked += r["depth"] + r["subscriptions"]
        sim_status = get(ready["control"] + "/status")
        print(f"pairs that do not trade: {len(idle)}, snapshots and streams asked for them: {asked}; "
              f"connections on the old futures paths: {sim_status['futures']['retiredPathConnections']}", flush=True)

        if args.soak > 0:
            return soak(args, app, reader, start, total, ready["control"], work)

        t0 = time.time()
        for run in runs:
            run["times0"] = proc_times(run["app"].pid, split=True)
            run["peak"] = 0
        profiler = None
        if args.perf:
            profiler = subprocess.Popen(["perf", "record", "-q", "-F", "499", "--call-graph", "dwarf,16384",
                                         "-p", str(app.pid), "-o", os.path.join(work, "perf.data"),
                                         "--", "sleep", str(args.perf)], stdout=subprocess.DEVNULL)
        while time.time() - t0 < args.steady:
            time.sleep(2)
            for run in runs:
                run["peak"] = max(run["peak"], rss_kb(run["app"].pid))
        if profiler:
            profiler.wait()
        for run in runs:
            user0, sys0 = run["times0"]
            user1, sys1 = proc_times(run["app"].pid, split=True)
            run["cpu"] = (user1 + sys1 - user0 - sys0) / (time.time() - t0)
            run["user_share"] = (user1 - user0) / max(1e-9, user1 + sys1 - user0 - sys0)
        for run in runs:
            run["reader"].read()
            text = "\n".join(line for _, line in run["reader"].lines)
            refreshes = len(re.findall(r"\(coverage refresh\)", text))
            label = f" ({run['name']})" if args.compare else ""
            print(f"coverage refreshes so far{label}: {refreshes}")
            r429 = len(re.findall(r"HTTP 429", text))
            r418 = len(re.findall(r"HTTP 418", text))
            gaps = len(re.findall(r"broke off", text))
            print(f"steady state over {args.steady} s{label}: CPU {run['cpu']*100:.1f} % of one core "
                  f"({run['user_share']*100:.0f} % of it in user space{', profiled' if args.perf and run is runs[0] else ''}), "
                  f"peak RSS {run['peak']/1024:.0f} MB (high-water mark since start {hwm_kb(run['app'].pid)/1024:.0f} MB)")
            print(f"429 answers{label}: {r429}, 418 answers: {r418}, gaps seen: {gaps}")
        if args.compare:
            a, b = runs
            print(f"difference (as set minus {b['name']}): CPU {(a['cpu'] - b['cpu'])*100:+.2f} % of one core, "
                  f"peak RSS {(a['peak'] - b['peak'])/1024:+.1f} MB, high-water mark "
                  f"{(hwm_kb(a['app'].pid) - hwm_kb(b['app'].pid))/1024:+.1f} MB")
            streams = get(ready["control"] + "/status")
            print(f"streams served by the simulator now: spot {streams['spot']['streams']}, "
                  f"futures {streams['futures']['streams']}", flush=True)
        print("logs in " + ", ".join(run["work"] for run in runs))
    finally:
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


SNAPSHOT_RE = re.compile(r"screener: \S+ ([SF]) snapshot of (\d+) levels, weight (\d+)(.*)$")
HANDOVER_RE = re.compile(r"net: ([SF]) (connection age|server shutdown notice) - replacing a connection")
LOST_RE = re.compile(r"screener: (\S+) ([SF]) stream lost; resynchronising")
BROKE_RE = re.compile(r"screener: (\S+) ([SF]) update ids broke off")
SNAPSHOT_PAIR_RE = re.compile(r"screener: (\S+) ([SF]) snapshot of \d+ levels, weight \d+(.*)$")
TABLE_RE = re.compile(r"table: (\d+) live rows, (\d+) not live; (\d+) live rows whose book is not synchronised; not live: (.*)$")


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
    notices = [k * args.notice_every * 60 for k in range(1, int(args.soak / args.notice_every) + 1)
               if k * args.notice_every * 60 < end - args.notice_grace - 30]
    soak_start = time.time() - start
    injected = []  # (time, market, pair) of every gap asked for
    limit_at, limit_cleared = args.rate_limit_at * 60, None
    limit_span = None  # (start, end) of the 429 minute as it happened, seconds since start
    done_drops, pending = [], None  # pending: (time, set of books still to resynchronise)
    synced_re = re.compile(r"screener: (\S+) ([SF]) synchronised at")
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
        if notices and now >= notices[0]:
            notices.pop(0)
            n = post(control + "/streams/drop", {"market": "spot", "shutdown": True,
                                                 "graceMs": int(args.notice_grace * 1000)}).get("dropped", 0)
            print(f"{now/60:5.1f} min: shutdown notice to {n} spot stream connections, "
                  f"closed {args.notice_grace:.0f} s later", flush=True)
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
                    injected.append((time.time() - start, mk, pair))
        if hwm_quarter is None and now >= end / 4:
            hwm_quarter = hwm_kb(app.pid)
            print(f"{now/60:5.1f} min: peak memory so far {hwm_quarter/1024:.0f} MB", flush=True)
        cpu_marks.append((now, proc_times(app.pid)))
        for t, line in reader.read():
            m = TABLE_RE.search(line)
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
    drop_windows = [(t, t + took + 30) for t, took, _, _ in done_drops] + ([(pending[0], end)] if pending else [])
    cost = handover_costs(reader.lines, soak_start, drop_windows, injected)
    print(f"hand-overs: {cost['rotations']} rotations, {cost['notices']} after shutdown notices "
          f"({cost['skipped']} more beside a drop, not judged); in the 30 s after them: streams lost {cost['lost']}, "
          f"breaks in the update ids other than injected gaps {cost['breaks']}, snapshots {cost['snapshots']}, "
          f"table rows that went not live {cost['rows']}{' (the table named only some stale rows)' if cost['truncated'] else ''}")
    for line in cost["examples"][:10]:
        print(f"  {line}")
    if hwm_quarter:
        print(f"peak memory at {end/240:.0f} min {hwm_quarter/1024:.0f} MB, at {end/60:.0f} min {hwm_end/1024:.0f} MB "
              f"({(hwm_end / hwm_quarter - 1) * 100:+.1f} %)")
    if len(cpu_marks) > 2:
        (t0, c0), (t1, c1) = cpu_marks[0], cpu_marks[-1]
        print(f"CPU over the soak after coverage: {(c1 - c0) / (t1 - t0) * 100:.1f} % of one core")
    print(f"logs in {work}")
    free = cost["lost"] == 0 and cost["breaks"] == 0 and cost["snapshots"] == 0 and cost["rows"] == 0
    return 0 if r418 == 0 and all(took <= bound for _, took, bound, _ in done_drops) and not pending and free else 1


def handover_costs(lines, since, drop_windows, injected, window=30):
    """What the rotations and shutdown notices cost: in the `window` seconds
    after each hand-over began, the streams lost, breaks in the update ids
    and snapshots of that market's pairs (an injected gap of the pair within
    ten seconds excused), and the pairs whose table rows went from live to not
    live. Hand-overs that fall beside a drop are not judged."""
    def gapped(market, pair, t0, t1):
        return any(mk == market and p == pair and t0 - 10 <= t <= t1 + 10 for t, mk, p in injected)

    def beside_drop(t0, t1):
        return any(d0 - window <= t1 and t0 <= d1 for d0, d1 in drop_windows)

    tables = []  # (time, set of (pair, market) not live, truncated)
    marks = []   # (time, kind, pair, market, line) of losses, breaks and snapshots
    for t, line in lines:
        m = TABLE_RE.search(line)
        if m:
            entries = [n for n in m.group(4).split(",") if n]
            tables.append((t, {tuple(n.rsplit(" ", 1)) for n in entries}, int(m.group(2)) > len(entries)))
            continue
        for key, pattern in (("lost", LOST_RE), ("breaks", BROKE_RE), ("snapshots", SNAPSHOT_PAIR_RE)):
            k = pattern.search(line)
            if k and not (key == "snapshots" and "refresh" in k.group(3)):
                marks.append((t, key, k.group(1), k.group(2), line.strip()))
    mark_times = [x[0] for x in marks]
    out = {"rotations": 0, "notices": 0, "skipped": 0, "lost": 0, "breaks": 0, "snapshots": 0, "rows": 0,
           "truncated": False, "examples": []}
    for t, line in lines:
        m = HANDOVER_RE.search(line)
        if not m or t < since:
            continue
        market, t1 = m.group(1), t + window
        if beside_drop(t, t1):
            out["skipped"] += 1
            continue
        out["rotations" if m.group(2) == "connection age" else "notices"] += 1
        for u, key, pair, mk, other in marks[bisect.bisect_left(mark_times, t):bisect.bisect_right(mark_times, t1)]:
            if mk != market or gapped(market, pair, t, t1):
                continue
            out[key] += 1
            out["examples"].append(f"{u/60:.1f} min, {m.group(2)} at {t/60:.1f} min: {other}")
        before = [names for u, names, _ in tables if u < t][-1:] or [set()]
        went = set()
        for u, names, truncated in tables:
            if t <= u <= t1:
                out["truncated"] |= truncated
                went |= {(p, mk) for p, mk in names - before[0] if mk == market and not gapped(mk, p, t, t1)}
        out["rows"] += len(went)
        out["examples"] += [f"{t/60:.1f} min: {p} {mk} not live after a {m.group(2)} hand-over" for p, mk in sorted(went)]
    return out


if __name__ == "__main__":
    sys.exit(main())
