#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program in ./build/demo
# against the local stand-ins: the market simulator for the exchange, the
# Telegram stub (its delivered messages are shown here) and the update
# server. Everything stops when the window closes or on Ctrl-C.
# Without a display it runs under Xvfb for DEMO_SECONDS (default 75: the
# first density signal goes out at the first minute) and saves
# build/demo/screenshot.png. Chart windows open beside the table and the
# wall journal below them; desktop notifications are on. Under Xvfb the demo
# also makes walls end on cue through the simulator's control interface:
# one pulled while the price is away, one eaten by the price.
# DEMO_LANGUAGE (en_EN or ru_RU) and DEMO_THEME (MaterialDark, or empty for
# the system look) choose the interface; DEMO_TYPICAL_COLUMN=true shows the
# table's "×typical" column, which a new user starts without.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth imagemagick
# BUILD_DIR runs the demo from another build tree: build that one, not ./build.
if [ -n "${BUILD_DIR:-}" ]; then cmake --build "$BUILD_DIR"; else scripts/build.sh; fi
build=${BUILD_DIR:-$(pwd)/build}
work=$build/demo
rm -rf "$work" && mkdir -p "$work/data" "$work/update"
cp -r resources/template "$work/template"
cd "$work"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a stand-in whose first line on standard output is its ready line.
start() { # name command...
  local name=$1; shift
  "$@" > "$name.out" 2> "$name.log" & pids+=($!)
  for _ in $(seq 150); do [ -s "$name.out" ] && break; sleep 0.1; done
  [ -s "$name.out" ] || { echo "$name did not start; see $work/$name.log" >&2; exit 1; }
}

# Today's prices, which show whether every digit of a price reaches the
# screen: BTCUSDT above 100 000 at a tick of 0.01, SHIBUSDT below 0.0001 at a
# tick of 0.00000001. A calmer market than the usual 3 % a day keeps
# BTCUSDT's price within its book's ten dollars of the walls below.
start marketsim "$build/tools/marketsim/marketsim" --volatility 0.3 \
  --price spot:BTCUSDT:101240.00 --price spot:SHIBUSDT:0.00008260
start telegram "$build/tools/telegramstub/telegramstub" --record telegram.jsonl
# The same version as the program: no update is offered.
echo '{"version":"0.9.0-beta","softUpdate":[]}' > update/update.json
start update "$build/tools/updateserver/updateserver" --root update

# The endpoint file: the base URLs of the three ready lines in one object.
inner() { head -n1 "$1" | sed -e 's/^{//' -e 's/}$//' -e 's/"ready":true,\{0,1\}//' -e 's/,$//'; }
echo "{$(inner marketsim.out),$(inner telegram.out),$(inner update.out)}" > data/endpoints.json

pairs='"BTCUSDT","SHIBUSDT","ETHUSDT","BNBUSDT","XRPUSDT","ADAUSDT","DOGEUSDT","SOLUSDT","DOTUSDT","LTCUSDT","TRXUSDT","AVAXUSDT","LINKUSDT","ATOMUSDT","UNIUSDT","ETCUSDT","XLMUSDT","FILUSDT","NEARUSDT","APTUSDT","OPUSDT","SANDUSDT","MANAUSDT","AAVEUSDT","ALGOUSDT","AXSUSDT","CHZUSDT","EGLDUSDT","GALAUSDT","INJUSDT","KAVAUSDT","LDOUSDT","SUSHIUSDT","THETAUSDT","VETUSDT","ZECUSDT","DASHUSDT","COMPUSDT","CRVUSDT","APEUSDT"'
list=$(printf '[%s]' "$pairs" | sed 's/"/\\"/g')
cat > data/setting.set <<SET
{"chartWallHistory":"true","colorOne":"#daa83c","colorTree":"#db32ff","colorTwo":"#fdff77","depthGlass":"1","heightMain":"760","i18n":"${DEMO_LANGUAGE:-en_EN}","desktopNotify":"true","iDBootChat":"424242","journalHeight":"440","journalMinFutures":"500000","journalMinSpot":"500000","journalOpen":"true","journalPosX":"470","journalPosY":"610","journalWidth":"1440","listFutures":"$list","listSpots":"$list","maxPriceDist":"1","minLocationTime":"0","minVolumeDollar":"100000","minVolumeDollarFutures":"100000","styleTheme":"${DEMO_THEME-MaterialDark}","timeReload":"60","tokenBoot":"123456789:AAHdemoTokenForTheLocalTelegramStub00","volumeDollarMinFuturesOne":"250000","volumeDollarMinFuturesTree":"1000000","volumeDollarMinFuturesTwo":"500000","volumeDollarMinFuturestBot":"500000","volumeDollarMinOne":"250000","volumeDollarMinSpotBot":"500000","volumeDollarMinTree":"1000000","volumeDollarMinTwo":"500000","widthMain":"720"}
SET
if [ "${DEMO_TYPICAL_COLUMN:-}" = true ]; then sed -i 's/^{/{"typicalColumn":"true",/' data/setting.set; fi
# Three chart windows, saved as the program saves it, to the right of the
# table: BTCUSDT and SHIBUSDT, whose axes and price tags need every digit of
# their ticks, and ETHUSDT, the pair of the walls that end on cue below, with
# the wall history on ("chartWallHistory" above).
windows='[{"coin":"BTCUSDT;S","height":"275","index":"0","interval":"1m","posX":"730","posY":"30","templateName":"Default","width":"570"},{"coin":"SHIBUSDT;S","height":"275","index":"1","interval":"1m","posX":"730","posY":"325","templateName":"Default","width":"570"},{"coin":"ETHUSDT;S","height":"570","index":"2","interval":"1m","posX":"1310","posY":"30","templateName":"Default","width":"600"}]'
printf '{"OpenWindow":"%s"}' "$(printf '%s' "$windows" | sed 's/"/\\"/g')" > data/chart.dat

control=$(head -n1 marketsim.out | sed -e 's/.*"control":"\([^"]*\)".*/\1/')
post() { curl -s -X POST "$control/$1" -d "$2" > /dev/null; }

# A wall of 100 BTC at 101234.56 and one of 43,210,000,000 SHIB at 0.0000823
# stand all along: a bid while the price is above, an ask once it has gone
# below (a wall the price runs through is eaten, and is put back). A book is
# kept at most a thousand ticks either side of the price (ten dollars on
# BTCUSDT, fifty ticks on SHIBUSDT), so a price that wandered off is brought
# back.
exact_walls() {
  while :; do
    for wall in BTCUSDT:101234.56:100:101240.00:3 SHIBUSDT:0.00008230:43210000000:0.00008260:0.00000010; do
      IFS=: read -r symbol price quantity home reach <<< "$wall"
      read -r side back < <(curl -s "$control/book?market=spot&symbol=$symbol" | python3 -c '
import json, sys
from decimal import Decimal
now = Decimal(json.load(sys.stdin)["price"])
wall, home, reach = (Decimal(a) for a in sys.argv[1:4])
print("bid" if now >= wall else "ask", "yes" if abs(now - home) > reach else "no")' "$price" "$home" "$reach" 2>/dev/null) || continue
      if [ "$back" = yes ]; then
        post price "{\"market\":\"spot\",\"symbol\":\"$symbol\",\"price\":\"$home\"}" || true
        side=bid
      fi
      post wall "{\"market\":\"spot\",\"symbol\":\"$symbol\",\"side\":\"$side\",\"price\":\"$price\",\"quantity\":\"$quantity\"}" || true
    done
    sleep 3
  done
}
exact_walls & pids+=($!)

echo "Working directory: $work"
echo "Telegram messages delivered to the stub appear below."
tail -n +2 -f telegram.out & pids+=($!)

if [ -n "${DISPLAY:-}" ]; then
  "$build/Tidemarker" 2> tidemarker.log
  exit
fi

# Walls that end on cue, on ETHUSDT spot, whose book's window reaches about
# half a per cent either side of the price (BTCUSDT's reaches only a few
# hundredths): a bid wall just under the price, inside the chart's drawn
# range, taken away while the price stays put (pulled), then a deeper bid
# wall the price runs through (eaten).
near() { # per-cent: a price that far from ETHUSDT spot's price, on its ticks
  curl -s "$control/book?market=spot&symbol=ETHUSDT" | python3 -c '
import json, sys
from decimal import Decimal
book = json.load(sys.stdin)
tick = Decimal(book["tickSize"])
print((Decimal(book["price"]) * (1 + Decimal(sys.argv[1]) / 100) / tick).to_integral_value() * tick)' "$1"
}
walls() { # as early as the books are live, so that their bands have some length
  sleep 15
  local deep shallow
  deep=$(near -0.12) shallow=$(near -0.04)
  post wall "{\"market\":\"spot\",\"symbol\":\"ETHUSDT\",\"side\":\"bid\",\"price\":\"$deep\",\"quantity\":\"900\"}"
  post wall "{\"market\":\"spot\",\"symbol\":\"ETHUSDT\",\"side\":\"bid\",\"price\":\"$shallow\",\"quantity\":\"800\"}"
  sleep 25
  post wall/remove "{\"market\":\"spot\",\"symbol\":\"ETHUSDT\",\"side\":\"bid\",\"price\":\"$shallow\"}"
  sleep 5
  post price "{\"market\":\"spot\",\"symbol\":\"ETHUSDT\",\"price\":\"$(near -0.25)\"}"
}

echo "No DISPLAY: running under Xvfb for ${DEMO_SECONDS:-75} s"
walls & pids+=($!)
DEMO_SECONDS=${DEMO_SECONDS:-75} xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  "$0" 2> tidemarker.log & pid=$!
  # A look every five seconds as well, for what comes and goes (the
  # desktop notifications stay eight seconds).
  mkdir -p shots
  for ((t = 5; t < DEMO_SECONDS; t += 5)); do sleep 5; import -window root "shots/at-${t}s.png"; done
  sleep $((DEMO_SECONDS % 5 ? DEMO_SECONDS % 5 : 5))
  import -window root screenshot.png
  kill $pid; wait $pid 2>/dev/null || true' "$build/Tidemarker"
echo "Screenshot: $work/screenshot.png (and every five seconds in $work/shots/)"
