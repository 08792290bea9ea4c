// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// Chinese lunar dates counted from 1901-01-01, as the texts in which contacts'
// lunar birthdays are stored: "5-2" and "五月初二". A day of a leap month
// takes the number of the month it follows.
namespace vq {

struct LunarDate
{
    int year;
    int month; // 1 to 12
    int day;   // 1 to 30
};

// The month after which lunar year `year` has its leap month, 0 for none.
int GetLeapMonth(int year);
// The month's length in the low 16 bits and, when the leap month follows it,
// the leap month's length in the high 16 bits; 30 outside 1901 to 2050.
int LunarMonthDays(int year, int month);
// All days of the lunar year, leap month included.
int LunarYearDays(int year);
// The lunar date `days` days after 1901-01-01; none outside 1901-01-01 to
// 2050-12-31.
std::optional<LunarDate> SolarToLunar(qint64 days);

// "正月" ... "十月", "十一月", "十二月".
QString LunarMonthName(int month);
// "初一" ... "初十", "十一" ... "十九", "廿十", "廿一" ... "廿九", "三十".
QString LunarDayName(int day);

// { "5-2", "五月初二" }, or an empty list when the date has no lunar date
// (outside 1901-01-01 to 2050-12-31).
QStringList GetLunarDateStrings(const QDate &date);
// Append "'五月初二'" and "'5-2'" for SQL "in (...)" lists; nothing when the
// date has no lunar date.
void AddLunarDateName(QStringList &list, const QDate &date);
void AddLunarMonthDay(QStringList &list, const QDate &date);

} // namespace vq
