// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateCn.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace vq {
namespace {

#include "DateCnTable.inc"

// Turns Gregorian dates into lunar codes from one packed table row per year, and finds festival
// names from those codes or from a solar list. LunarDateCode checks the range, takes the previous
// year's closing code from yearEndCodes and hands it to yearCode, which walks the year's lunar
// months; LunarFestivalName switches on the result. The closing code is needed because a row by
// itself does not mark the month under way on 1 January as a leap month. The solar functions share
// one list scan and leave the year table alone.
constexpr int FirstYear = 1901;
constexpr int LastYear = 2050;

// The lunar date code of a date of the table's years; previousDec31 is the
// code of 31 December of the year before, which tells whether the month
// running over the new year is a leap month.
int yearCode(const QDate &date, int previousDec31)
{
    // Byte 0 describes 1 January: its top bit picks month 12 or 11, the rest is the lunar day.
    // Bytes 1 and 2 flag the 30-day months, highest bit first, and byte 3 is the leap month's
    // number. The index is unchecked, so the year must already be in range.
    const unsigned char *r = DateCnYearTable[date.year() - FirstYear];
    const int m0 = (r[0] & 0x80) ? 12 : 11;
    const int d0 = r[0] & 0x7F;
    const unsigned bits = unsigned(r[1]) << 8 | r[2];
    const int leap = r[3];

    int len[16];
    int num[16];
    for (int k = 0; k < 16; ++k)
        len[k] = 29 + int((bits >> (15 - k)) & 1);
    // The month equal to leap is followed by its own negative, then counting goes on: leap 4 gives
    // 3, 4, -4, 5.
    num[0] = m0;
    for (int k = 0; k < 15; ++k)
        num[k + 1] = num[k] == leap ? -leap : std::abs(num[k]) % 12 + 1;

    const int n = date.dayOfYear() - 1;
    int month;
    int day;
    // With d0 11 and a first month of 30 days, n 0 to 19 give days 11 to 30; n 20 takes the other
    // branch, where a is 19 and the day is 1.
    if (n <= len[0] - d0) {
        day = d0 + n;
        month = previousDec31 < 0 ? -m0 : m0;
    } else {
        int a = len[0] - d0;
        int k = 1;
        while (a + len[k] < n)
            a += len[k++];
        month = num[k];
        day = n - a;
    }
    // The sign covers the whole sum: day 5 of leap month 4 is -405, while -4 * 100 + 5 would be
    // -395.
    return month < 0 ? -(-month * 100 + day) : month * 100 + day;
}

// The leap flag of each year's last day, worked out once.
const int *yearEndCodes()
{
    // Years must run upwards, as each needs the code before it. Calling LunarDateCode here would
    // re-enter this initialisation.
    static const auto codes = [] {
        static int c[LastYear - FirstYear + 1];
        int previous = 0;
        for (int y = FirstYear; y <= LastYear; ++y)
            previous = c[y - FirstYear] = yearCode(QDate(y, 12, 31), previous);
        return c;
    }();
    return codes;
}

} // namespace

int LunarDateCode(const QDate &date)
{
    if (!date.isValid() || date.year() < FirstYear || date.year() > LastYear)
        return 0;
    // 1901 has no earlier row; 0 makes its opening month a regular one.
    const int previous = date.year() > FirstYear ? yearEndCodes()[date.year() - 1 - FirstYear] : 0;
    return yearCode(date, previous);
}

QString LunarFestivalName(const QDate &date)
{
    // Leap-month codes are negative and out-of-range dates give 0, so both end in the default.
    switch (LunarDateCode(date)) {
    case 101: return u"春节"_s;
    case 115: return u"元宵节"_s;
    case 505: return u"端午节"_s;
    case 707: return u"七夕情人节"_s;
    case 815: return u"中秋节"_s;
    case 909: return u"重阳节"_s;
    case 1208: return u"腊八节"_s;
    default: return {};
    }
}

namespace {

struct SolarFestival
{
    int month;
    // A seven-day span holds each weekday once: 8 to 14 with Sunday is the month's second Sunday.
    int firstDay;
    int lastDay;
    int weekday; // 0: any day, else the weekday the date must fall on
    bool append; // added after a blank instead of replacing
    const char16_t *name;
};

// Tested in this order; a later match replaces an earlier one.
const SolarFestival solarFestivals[] = {
    {1, 1, 1, 0, false, u"元旦节"},
    {2, 2, 2, 0, false, u"世界湿地日"},
    {2, 10, 10, 0, false, u"世界气象日"},
    {2, 14, 14, 0, false, u"西方情人节"},
    {3, 3, 3, 0, false, u"爱耳日"},
    {3, 8, 8, 0, false, u"妇女节"},
    {3, 12, 12, 0, false, u"植树节"},
    {3, 14, 14, 0, false, u"警察日"},
    {3, 15, 15, 0, false, u"国际消费日"},
    {3, 21, 21, 0, false, u"世界森林日"},
    {3, 22, 22, 0, false, u"世界水日"},
    {3, 23, 23, 0, false, u"世界气象日"},
    {4, 1, 1, 0, false, u"愚人节"},
    {4, 5, 5, 0, false, u"清明节"},
    {4, 7, 7, 0, false, u"世界卫生日"},
    {4, 22, 22, 0, false, u"世界地球日"},
    {5, 1, 1, 0, false, u"国际劳动节"},
    {5, 4, 4, 0, false, u"中国青年节"},
    {5, 8, 14, Qt::Sunday, false, u"母亲节"},
    {5, 8, 8, 0, true, u"世界红十字日"},
    {5, 12, 12, 0, false, u"国际护士节"},
    {5, 15, 15, 0, false, u"国际家庭日"},
    {5, 17, 17, 0, false, u"世界电信日"},
    {5, 18, 18, 0, false, u"国际博物馆日"},
    {5, 19, 19, 0, false, u"全国助残日"},
    {5, 23, 23, 0, false, u"国际牛奶日"},
    {5, 31, 31, 0, false, u"世界无烟日"},
    {6, 1, 1, 0, false, u"国际儿童节"},
    {6, 15, 21, Qt::Sunday, false, u"父亲节"},
    {6, 5, 5, 0, false, u"世界环境日"},
    {6, 6, 6, 0, false, u"全国爱眼日"},
    {6, 23, 23, 0, false, u"国际奥林匹克日"},
    {6, 25, 25, 0, false, u"全国土地日"},
    {6, 26, 26, 0, false, u"国际反毒品日"},
    {7, 1, 1, 0, false, u"香港回归日"},
    {7, 11, 11, 0, false, u"世界人口日"},
    {8, 1, 1, 0, false, u"建军节"},
    {9, 8, 8, 0, false, u"国际扫盲日"},
    {9, 17, 17, 0, false, u"国际和平日"},
    {9, 20, 20, 0, false, u"国际爱牙日"},
    {9, 22, 22, 0, false, u"国际聋人节"},
    {9, 27, 27, 0, false, u"世界旅游日"},
    {10, 1, 1, 0, false, u"国庆节"},
    {10, 4, 4, 0, false, u"世界动物日"},
    {10, 6, 6, 0, false, u"老人节"},
    {10, 7, 7, 0, false, u"国际住房日"},
    {10, 9, 9, 0, false, u"世界邮政日"},
    {10, 15, 15, 0, false, u"国际盲人节"},
    {10, 16, 16, 0, false, u"世界粮食日"},
    {10, 31, 31, 0, false, u"万圣节"},
    {11, 8, 8, 0, false, u"中国记者日"},
    {11, 9, 9, 0, false, u"消防宣传日"},
    {11, 17, 17, 0, false, u"国际大学生节"},
    {11, 22, 28, Qt::Thursday, false, u"感恩节"},
    {12, 9, 9, 0, false, u"世界足球日"},
    {12, 19, 19, 0, false, u"澳门回归纪念日"},
    {12, 21, 21, 0, false, u"国际篮球日"},
    {12, 24, 24, 0, false, u"平安夜"},
    {12, 25, 25, 0, false, u"圣诞节"},
};

QString solarFestival(int month, int day, int weekday)
{
    QString result;
    for (const SolarFestival &f : solarFestivals) {
        if (f.month != month || day < f.firstDay || day > f.lastDay || (f.weekday && f.weekday != weekday))
            continue;
        const QString name = QString::fromUtf16(f.name);
        // On a Sunday 12 May the later row replaces 母亲节; on a Sunday 8 May 世界红十字日 is added after
        // it.
        result = f.append ? result + u' ' + name : name;
    }
    return result;
}

} // namespace

QString SolarFestivalName(const QDate &date)
{
    if (!date.isValid())
        return {};
    return solarFestival(date.month(), date.day(), date.dayOfWeek());
}

QString SolarFestivalName(int month, int day)
{
    // The current year supplies the weekday; when the date does not exist in it, weekday 0 keeps
    // weekday-bound rows from matching.
    const QDate date(QDate::currentDate().year(), month, day);
    return date.isValid() ? SolarFestivalName(date) : solarFestival(month, day, 0);
}

QString DateCnMonthName(int month)
{
    static const char16_t names[] = u"正二三四五六七八九十冬腊";
    if (month < 1 || month > 12)
        return {};
    return QString(QChar(names[month - 1]));
}

} // namespace vq
