#!/usr/bin/env python3
"""Load run: the program against the market simulator with every eligible pair
of both markets watched, at the exchange's update rates.

Measures the time until every book is synchronised (against its bound: the
larger of the snapshot-weight bound and the stream-connection bound), then
the program's CPU share of one core and its peak resident memory over a
steady-state period, and the number of 429/418 answers it got.

    python3 bench/loadrun.py [--build build] [--steady 120] [--limit-minutes 25]
                             [--setting KEY=VALUE ...]

--setting adds a key to the settings file the program starts with, e.g.
--setting wallJournal=false to compare a run without the wall journal.

Never run by the test command: it takes about twenty minutes.
"""
import argparse, json, math, os, re, shutil, signal, subprocess, sys, tempfile, time, urllib.request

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


def proc_times(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def peak_kb(pid):
    """The kernel's high-water mark of the resident set since the start."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--steady", type=int, default=120)
    ap.add_argument("--limit-minutes", type=float, default=25)
    ap.add_argument("--setting", action="append", default=[], metavar="KEY=VALUE")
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
        weight_bound = max(len(spot) * 50 / 6000, len(futures) * 20 / 2400) * 60
        # The program carries up to 100 pairs on one stream connection.
        connections = math.ceil(len(spot) / 100) + math.ceil(len(futures) / 100)
        connection_bound = max(0, math.ceil(connections / 300) - 1) * 300
        bound = max(weight_bound, connection_bound)
        print(f"watching {len(spot)} spot + {len(futures)} futures pairs; bound {bound/60:.1f} min "
              f"(weights {weight_bound/60:.1f}, {connections} connections {connection_bound/60:.1f})", flush=True)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="tidemarker.screener.debug=true")
        log = open(os.path.join(work, "tidemarker.log"), "w+")
        start = time.time()
        app = subprocess.Popen([os.path.join(build, "Tidemarker")], cwd=work, env=env, stdout=log, stderr=log)
        procs.append(app)
        synced_re = re.compile(r"screener: (\S+) ([SF]) synchronised at")
        seen = set()
        full = None
        while time.time() - start < args.limit_minutes * 60:
            time.sleep(5)
            log.seek(0)
            for m in synced_re.finditer(log.read()):
                seen.add(m.group(1, 2))
            elapsed = time.time() - start
            if int(elapsed) % 60 < 5:
                print(f"{elapsed/60:5.1f} min: {len(seen)}/{total} books synchronised, rss {rss_kb(app.pid)//1024} MB",
                      flush=True)
            if len(seen) >= total:
                full = elapsed
                break
        if full is None:
            print(f"not fully covered within {args.limit_minutes} min: {len(seen)}/{total}")
        else:
            print(f"full coverage after {full/60:.2f} min (bound {bound/60:.2f} min, ratio {full/bound if bound else 0:.2f})")

        cpu0, t0 = proc_times(app.pid), time.time()
        peak = 0
        while time.time() - t0 < args.steady:
            time.sleep(2)
            peak = max(peak, rss_kb(app.pid))
        cpu = (proc_times(app.pid) - cpu0) / (time.time() - t0)
        log.seek(0)
        text = log.read()
        r429 = len(re.findall(r"HTTP 429", text))
        r418 = len(re.findall(r"HTTP 418", text))
        gaps = len(re.findall(r"broke off", text))
        print(f"steady state over {args.steady} s: CPU {cpu*100:.1f} % of one core, peak RSS {peak/1024:.0f} MB "
              f"(high-water mark since start {peak_kb(app.pid)/1024:.0f} MB)")
        print(f"429 answers: {r429}, 418 answers: {r418}, gaps seen: {gaps}")
        print(f"logs in {work}")
    finally:
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    sys.exit(main())
