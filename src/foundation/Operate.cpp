// SPDX-License-Identifier: GPL-3.0-or-later
#include "Operate.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace vq {
namespace {

#include "OperateTable.inc"

// Converts a day count into a lunar date and writes that date as numbers or words. GetLeapMonth
// and LunarMonthDays unpack the tables, LunarYearDays sums the months, and SolarToLunar uses those
// sums to find the year and then walks its months. GetLunarDateStrings formats the result for the
// two list functions, which rely on its order: numbers first, words second.
constexpr int FirstLunarYear = 1901;
constexpr int LastLunarYear = 2050;

bool inTable(int year)
{
    return year >= FirstLunarYear && year <= LastLunarYear;
}

qint64 lastDay()
{
    static const qint64 n = QDate(FirstLunarYear, 1, 1).daysTo(QDate(LastLunarYear, 12, 31));
    return n;
}

} // namespace

int GetLeapMonth(int year)
{
    if (!inTable(year))
        return 0;
    const int i = year - FirstLunarYear;
    // Two years share a byte, the earlier in the high half: 1904 has index 3 and reads the low
    // half of byte 1.
    const unsigned char b = OperateLeapMonths[i / 2];
    return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

int LunarMonthDays(int year, int month)
{
    if (!inTable(year))
        return 30;
    const unsigned bits = OperateMonthBits[year - FirstLunarYear];
    const int leap = GetLeapMonth(year);
    // Bit 15 is month 1, and a leap month takes a bit of its own, moving later months down by one.
    // With leap 4, month 4 is bit 12, the leap month bit 11 and month 5 bit 10.
    const int bit = leap == 0 || month <= leap ? 16 - month : 15 - month;
    int result = 29 + int((bits >> bit) & 1);
    if (leap != 0 && month == leap)
        result |= (29 + int((bits >> (15 - leap)) & 1)) << 16;
    return result;
}

int LunarYearDays(int year)
{
    int sum = 0;
    for (int m = 1; m <= 12; ++m) {
        const int v = LunarMonthDays(year, m);
        sum += (v & 0xFFFF) + (v >> 16);
    }
    return sum;
}

std::optional<LunarDate> SolarToLunar(qint64 days)
{
    if (days < 0 || days > lastDay())
        return std::nullopt;
    // The count starts inside lunar 1900, which the tables lack: day 0 is 11/11, day 18 is 11/29
    // and day 19 is 12/1.
    if (days < 19)
        return LunarDate{1900, 11, int(days) + 11};
    if (days < 49)
        return LunarDate{1900, 12, int(days) - 18};
    days -= 49; // 1901-02-19 is the first day of lunar 1901
    // Where each lunar year begins, counted from lunar 1901-01-01; worked out once.
    static const auto yearStarts = [] {
        std::array<qint64, LastLunarYear - FirstLunarYear + 2> starts{};
        for (int y = FirstLunarYear; y <= LastLunarYear; ++y)
            starts[y - FirstLunarYear + 1] = starts[y - FirstLunarYear] + LunarYearDays(y);
        return starts;
    }();
    // The first start beyond days belongs to the following year, so its index plus 1900 is the
    // wanted year: days 0 finds index 1, hence 1901.
    const int year = FirstLunarYear - 1
        + int(std::upper_bound(yearStarts.begin(), yearStarts.end(), days) - yearStarts.begin());
    days -= yearStarts[year - FirstLunarYear];
    int month = 1;
    for (;;) {
        const int v = LunarMonthDays(year, month);
        if (days < (v & 0xFFFF))
            break;
        days -= v & 0xFFFF;
        // With 29 days and a leap month of 30, a remainder of 35 leaves 6 here and becomes day 7
        // of the leap month.
        if (v >> 16) {
            if (days < (v >> 16))
                break; // in the leap month, which keeps this month's number
            days -= v >> 16;
        }
        ++month;
    }
    return LunarDate{year, month, int(days) + 1};
}

QString LunarMonthName(int month)
{
    static const char16_t digits[] = u"正二三四五六七八九十";
    if (month >= 1 && month <= 10)
        return QChar(digits[month - 1]) + u"月"_s;
    if (month == 11)
        return u"十一月"_s;
    if (month == 12)
        return u"十二月"_s;
    return {};
}

QString LunarDayName(int day)
{
    static const char16_t tens[] = u"初十廿三";
    static const char16_t units[] = u"一二三四五六七八九十";
    if (day < 1 || day > 30)
        return {};
    // 20 and 30 are written 廿十 and 三十, as the stored birthdays have them.
    if (day == 20 || day == 30)
        return QChar(tens[day / 10]) + u"十"_s;
    // Subtracting 1 first keeps day 10 in the first group, 初十. Day 20 would come out as 十十 here,
    // hence the case above.
    return QString(QChar(tens[(day - 1) / 10])) + QChar(units[(day - 1) % 10]);
}

QStringList GetLunarDateStrings(const QDate &date)
{
    // An invalid date would count as 0 days and pass for the table's first day.
    if (!date.isValid())
        return {};
    const std::optional<LunarDate> l = SolarToLunar(QDate(FirstLunarYear, 1, 1).daysTo(date));
    if (!l)
        return {};
    return {QString::number(l->month) + u'-' + QString::number(l->day), LunarMonthName(l->month) + LunarDayName(l->day)};
}

void AddLunarDateName(QStringList &list, const QDate &date)
{
    const QStringList s = GetLunarDateStrings(date);
    if (!s.isEmpty())
        list.append(u'\'' + s.at(1) + u'\'');
}

void AddLunarMonthDay(QStringList &list, const QDate &date)
{
    const QStringList s = GetLunarDateStrings(date);
    if (!s.isEmpty())
        list.append(u'\'' + s.at(0) + u'\'');
}

} // namespace vq
