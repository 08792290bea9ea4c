// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the year tables of the two lunar-calendar units from ICU's Chinese
// calendar, after checking that the units' own decoding of the tables gives
// that calendar's lunar date for every day of 1901-01-01 to 2050-12-31.
//
// ICU computes the calendar astronomically with a precision that misses the
// published calendar in fourteen places of the range: eleven new moons close
// to midnight (Beijing time) land on the neighbouring day, and three leap
// months land one month late. Those are corrected below to the published
// calendar, the one the tables must describe; tests/data/lunar/newyears.txt
// (written by reference.py from a published table) checks every month.
//
// Built and run by hand, not part of the build:
//   g++ -std=c++17 -O2 tools/lunar/gen_lunar.cpp -o /tmp/gen_lunar $(pkg-config --cflags --libs icu-i18n)
//   /tmp/gen_lunar src/foundation
#include <unicode/ucal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int FirstYear = 1901;
constexpr int LastYear = 2050;
constexpr int Years = LastYear - FirstYear + 1;

// Days since 1970-01-01 of a Gregorian date.
long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int &y, int &m, int &d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

struct LunarDay
{
    int month; // 1 to 12
    bool leap;
    int day;
};

struct Month
{
    long start;   // day number of its first day
    int number;   // 1 to 12
    bool leap;
    int year;     // Gregorian year of the new year that began its lunar year
    int length() const;
    const Month *next = nullptr;
};

int Month::length() const { return int(next->start - start); }

void die(const char *what)
{
    std::fprintf(stderr, "gen_lunar: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        die("usage: gen_lunar OUTPUT_FOLDER");
    const std::string out = argv[1];

    UErrorCode status = U_ZERO_ERROR;
    const UChar utc[] = {'U', 'T', 'C', 0};
    UCalendar *cal = ucal_open(utc, -1, "zh_CN@calendar=chinese", UCAL_DEFAULT, &status);
    if (U_FAILURE(status))
        die("no ICU Chinese calendar");

    const long from = daysFromCivil(1900, 10, 1);
    const long to = daysFromCivil(2051, 9, 1); // 16 months after 1 January 2050
    std::vector<LunarDay> days;
    std::vector<Month> months;
    int lunarYear = 1900;
    for (long n = from; n < to; ++n) {
        ucal_setMillis(cal, double(n) * 86400000.0, &status);
        LunarDay ld{ucal_get(cal, UCAL_MONTH, &status) + 1, ucal_get(cal, UCAL_IS_LEAP_MONTH, &status) != 0,
                    ucal_get(cal, UCAL_DATE, &status)};
        if (U_FAILURE(status))
            die("ICU failed");
        days.push_back(ld);
        if (ld.day == 1) {
            if (ld.month == 1 && !ld.leap) {
                int y, m, d;
                civilFromDays(n, y, m, d);
                lunarYear = y;
            }
            months.push_back(Month{n, ld.month, ld.leap, lunarYear});
        }
    }
    ucal_close(cal);

    // The corrections to the published calendar.
    struct StartFix { int y, m, d, toDay; }; // the month ICU starts on y-m-d starts on y-m-toDay
    const StartFix startFixes[] = {
        {1933, 7, 23, 22}, {1954, 2, 4, 3}, {1954, 11, 25, 26}, {1955, 2, 23, 22},
        {1956, 12, 2, 3}, {1978, 9, 3, 2}, {1999, 1, 18, 17}, {2012, 8, 18, 17},
        {2018, 11, 7, 8}, {2027, 2, 7, 6}, {2030, 2, 2, 3},
    };
    for (const StartFix &f : startFixes) {
        bool found = false;
        for (Month &m : months) {
            if (m.start == daysFromCivil(f.y, f.m, f.d)) {
                m.start = daysFromCivil(f.y, f.m, f.toDay);
                found = true;
            }
        }
        if (!found)
            die("a corrected month start is not where ICU has it");
    }
    struct LeapFix { int year, leap; };
    const LeapFix leapFixes[] = {{1917, 2}, {1922, 5}, {1987, 6}};
    for (const LeapFix &f : leapFixes) {
        int count = 0;
        for (Month &m : months) {
            if (m.year != f.year)
                continue;
            ++count;
            m.leap = count == f.leap + 1;
            m.number = count <= f.leap ? count : count == f.leap + 1 ? f.leap : count - 1;
        }
        if (count != 13)
            die("a corrected leap month in a year without one");
    }
    // The days again, from the corrected months.
    for (size_t i = 0; i < months.size(); ++i) {
        const long end = i + 1 < months.size() ? months[i + 1].start : to;
        for (long n = months[i].start; n < end; ++n)
            days[size_t(n - from)] = LunarDay{months[i].number, months[i].leap, int(n - months[i].start) + 1};
    }

    for (size_t i = 0; i + 1 < months.size(); ++i)
        months[i].next = &months[i + 1];
    months.pop_back(); // its length is unknown
    auto dayAt = [&](long n) { return days[size_t(n - from)]; };
    auto monthAt = [&](long n) -> size_t {
        for (size_t i = 0; i < months.size(); ++i)
            if (months[i].start <= n && n < months[i].next->start)
                return i;
        die("day outside the months");
        return 0;
    };
    auto leapOf = [&](int year) {
        for (const Month &m : months)
            if (m.year == year && m.leap)
                return m.number;
        return 0;
    };

    // DateCn: one record of 4 bytes per Gregorian year.
    unsigned char dateCn[Years][4];
    for (int y = FirstYear; y <= LastYear; ++y) {
        const long jan1 = daysFromCivil(y, 1, 1);
        const size_t i = monthAt(jan1);
        const Month &m0 = months[i];
        if (m0.number != 11 && m0.number != 12)
            die("1 January outside the 11th and 12th month");
        const int d = int(jan1 - m0.start) + 1;
        unsigned bits = 0;
        if (i + 16 > months.size())
            die("not enough months collected");
        // Months that begin after the last day of the range are stored as
        // 29 days: no date of the range reaches them.
        const long lastDay = daysFromCivil(LastYear, 12, 31);
        for (int k = 0; k < 16; ++k) {
            const Month &mk = months[i + size_t(k)];
            if (mk.start <= lastDay && mk.length() == 30)
                bits |= 1u << (15 - k);
        }
        unsigned char *r = dateCn[y - FirstYear];
        r[0] = (unsigned char)((m0.number == 12 ? 0x80 : 0) | d);
        r[1] = (unsigned char)(bits >> 8);
        r[2] = (unsigned char)(bits & 0xFF);
        r[3] = (unsigned char)leapOf(y);
    }

    // The DateCn decoding, as the unit does it, against ICU.
    int previousDec31 = 0;
    for (int y = FirstYear; y <= LastYear; ++y) {
        const unsigned char *r = dateCn[y - FirstYear];
        const int m0 = (r[0] & 0x80) ? 12 : 11;
        const int d0 = r[0] & 0x7F;
        const unsigned bits = unsigned(r[1]) << 8 | r[2];
        const int p = r[3];
        int len[16], num[16];
        for (int k = 0; k < 16; ++k)
            len[k] = 29 + ((bits >> (15 - k)) & 1);
        num[0] = m0;
        for (int k = 0; k < 15; ++k)
            num[k + 1] = num[k] == p ? -p : (std::abs(num[k]) % 12) + 1;
        const long jan1 = daysFromCivil(y, 1, 1);
        const long dec31 = daysFromCivil(y, 12, 31);
        for (long n = jan1; n <= dec31; ++n) {
            const int off = int(n - jan1);
            int month, day;
            if (off <= len[0] - d0) {
                day = d0 + off;
                month = (y > FirstYear && previousDec31 < 0) ? -m0 : m0;
            } else {
                int a = len[0] - d0, k = 1;
                while (a + len[k] < off)
                    a += len[k++];
                month = num[k];
                day = off - a;
            }
            const LunarDay ld = dayAt(n);
            const int code = (month < 0 ? -1 : 1) * (std::abs(month) * 100 + day);
            const int expected = (ld.leap ? -1 : 1) * (ld.month * 100 + ld.day);
            if (code != expected) {
                int gy, gm, gd;
                civilFromDays(n, gy, gm, gd);
                std::fprintf(stderr, "DateCn %04d-%02d-%02d: %d, ICU %d\n", gy, gm, gd, code, expected);
                die("DateCn table does not decode");
            }
            if (n == dec31)
                previousDec31 = code;
        }
    }

    // Operate: month bits per lunar year and the leap months two to a byte.
    unsigned short bits[Years] = {};
    unsigned char leaps[Years / 2] = {};
    for (int y = FirstYear; y <= LastYear; ++y) {
        const int leap = leapOf(y);
        for (const Month &m : months) {
            if (m.year != y)
                continue;
            int bit;
            if (m.leap)
                bit = 15 - leap;
            else if (leap == 0 || m.number <= leap)
                bit = 16 - m.number;
            else
                bit = 15 - m.number;
            if (m.length() == 30)
                bits[y - FirstYear] |= (unsigned short)(1u << bit);
        }
        const int i = y - FirstYear;
        leaps[i / 2] |= (unsigned char)(i % 2 == 0 ? leap << 4 : leap);
    }

    // The Operate decoding, as the unit does it, against ICU.
    auto opLeap = [&](int y) { const int i = y - FirstYear; return i % 2 == 0 ? leaps[i / 2] >> 4 : leaps[i / 2] & 0xF; };
    auto opMonthDays = [&](int y, int m) {
        const int l = opLeap(y);
        const unsigned b = bits[y - FirstYear];
        const int regular = (l == 0 || m <= l) ? 29 + ((b >> (16 - m)) & 1) : 29 + ((b >> (15 - m)) & 1);
        const int leapLen = l == m ? 29 + ((b >> (15 - l)) & 1) : 0;
        return regular | leapLen << 16;
    };
    auto opYearDays = [&](int y) {
        int sum = 0;
        for (int m = 1; m <= 12; ++m) {
            const int v = opMonthDays(y, m);
            sum += (v & 0xFFFF) + (v >> 16);
        }
        return sum;
    };
    const long base = daysFromCivil(FirstYear, 1, 1);
    for (long n = base; n <= daysFromCivil(LastYear, 12, 31); ++n) {
        long left = n - base;
        int ly, lm, ldd;
        if (left < 19) {
            ly = 1900, lm = 11, ldd = int(left) + 11;
        } else if (left < 49) {
            ly = 1900, lm = 12, ldd = int(left) - 18;
        } else {
            left -= 49;
            ly = FirstYear;
            lm = 1;
            while (left >= opYearDays(ly))
                left -= opYearDays(ly++);
            for (;;) {
                const int v = opMonthDays(ly, lm);
                if (left < (v & 0xFFFF))
                    break;
                left -= v & 0xFFFF;
                if (v >> 16) {
                    if (left < (v >> 16))
                        break;
                    left -= v >> 16;
                }
                ++lm;
            }
            ldd = int(left) + 1;
        }
        const LunarDay ld = dayAt(n);
        if (lm != ld.month || ldd != ld.day || ly != months[monthAt(n)].year) {
            int gy, gm, gd;
            civilFromDays(n, gy, gm, gd);
            std::fprintf(stderr, "Operate %04d-%02d-%02d: %d-%d-%d, ICU %d-%d\n", gy, gm, gd, ly, lm, ldd,
                         ld.month, ld.day);
            die("Operate tables do not decode");
        }
    }

    const char *header = "// SPDX-License-Identifier: GPL-3.0-or-later\n"
                         "// Generated by tools/lunar/gen_lunar.cpp from ICU's Chinese calendar. Do not edit.\n";
    FILE *f = std::fopen((out + "/DateCnTable.inc").c_str(), "w");
    if (!f)
        die("cannot write DateCnTable.inc");
    std::fprintf(f, "%s// Per year 1901 to 2050: month and day of 1 January, 16 month lengths, leap month.\n"
                    "static const unsigned char DateCnYearTable[%d][4] = {\n", header, Years);
    for (int i = 0; i < Years; ++i)
        std::fprintf(f, "    {0x%02X, 0x%02X, 0x%02X, 0x%02X}, // %d\n", dateCn[i][0], dateCn[i][1],
                     dateCn[i][2], dateCn[i][3], FirstYear + i);
    std::fprintf(f, "};\n");
    std::fclose(f);

    f = std::fopen((out + "/OperateTable.inc").c_str(), "w");
    if (!f)
        die("cannot write OperateTable.inc");
    std::fprintf(f, "%s// Per lunar year 1901 to 2050: month lengths, one bit a month (set: 30 days).\n"
                    "static const unsigned short OperateMonthBits[%d] = {", header, Years);
    for (int i = 0; i < Years; ++i)
        std::fprintf(f, "%s0x%04X,", i % 10 == 0 ? "\n    " : " ", bits[i]);
    std::fprintf(f, "\n};\n\n// Leap months, two years a byte (high nibble the even year offset from 1901).\n"
                    "static const unsigned char OperateLeapMonths[%d] = {", Years / 2);
    for (int i = 0; i < Years / 2; ++i)
        std::fprintf(f, "%s0x%02X,", i % 15 == 0 ? "\n    " : " ", leaps[i]);
    std::fprintf(f, "\n};\n");
    std::fclose(f);
    std::printf("wrote %s/DateCnTable.inc and %s/OperateTable.inc; every day 1901-2050 checked\n", out.c_str(),
                out.c_str());
    return 0;
}
