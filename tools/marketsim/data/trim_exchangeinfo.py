#!/usr/bin/env python3
"""Cuts a captured exchangeInfo reply down to the columns the simulator serves.

Usage: trim_exchangeinfo.py spot|futures <exchangeinfo.json> > <market>-symbols.tsv

One line per symbol, tab-separated:
  symbol status baseAsset quoteAsset tickSize minPrice maxPrice stepSize minQty maxQty
and for futures also:
  pair contractType pricePrecision quantityPrecision
"""
import json
import sys


def main():
    market, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        symbols = json.load(f)["symbols"]
    print("# " + market + " symbols trimmed from a captured exchangeInfo reply")
    for s in symbols:
        filters = {x["filterType"]: x for x in s["filters"]}
        price, lot = filters["PRICE_FILTER"], filters["LOT_SIZE"]
        row = [s["symbol"], s["status"], s["baseAsset"], s["quoteAsset"],
               price["tickSize"], price["minPrice"], price["maxPrice"],
               lot["stepSize"], lot["minQty"], lot["maxQty"]]
        if market == "futures":
            row += [s["pair"], s["contractType"].strip() or "NONE",
                    str(s["pricePrecision"]), str(s["quantityPrecision"])]
        print("\t".join(row))


if __name__ == "__main__":
    main()
