#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the independent reference against which the lunar tables are tested:
# for each lunar year 1901 to 2050 its new-year day, its leap month and the
# lengths of its months in order (the leap month in its place), taken from
# the lunardate library (a published table of its own, not ICU's computation).
# Run by hand (Debian package python3-lunardate):
#   /usr/bin/python3 tools/lunar/reference.py > tests/data/lunar/newyears.txt
from lunardate import LunarDate


def months(year):
    """(month, is_leap, first day) of every month of the lunar year, in order."""
    result = []
    for month in range(1, 13):
        result.append((month, False, LunarDate(year, month, 1).toSolarDate()))
        try:
            result.append((month, True, LunarDate(year, month, 1, True).toSolarDate()))
        except ValueError:
            pass
    return result


print("# lunar year, Gregorian date of its first day, month followed by a leap month (0: none), month lengths")
for year in range(1901, 2051):
    ms = months(year)
    starts = [m[2] for m in ms] + [LunarDate(year + 1, 1, 1).toSolarDate()]
    lengths = [str((b - a).days) for a, b in zip(starts, starts[1:])]
    leap = next((m[0] for m in ms if m[1]), 0)
    print(f"{year} {ms[0][2].isoformat()} {leap} {','.join(lengths)}")
