// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// Chinese lunar dates as compact codes, and the festival names of a day, for
// the Gregorian years 1901 to 2050 (the status bar, the festival pop-up and
// the holiday greetings).
namespace vq {

// month * 100 + day of the lunar date, negative in a leap month; 0 for a date
// outside 1901-01-01 to 2050-12-31.
int LunarDateCode(const QDate &date);

// The lunar festival of the day (regular months only), empty when none.
QString LunarFestivalName(const QDate &date);

// The solar festivals and memorial days of the date. Mother's Day, Father's
// Day and Thanksgiving depend on the weekday of this date.
QString SolarFestivalName(const QDate &date);
// The same for month and day of the current year.
QString SolarFestivalName(int month, int day);

// "正", "二", ... "冬", "腊" for months 1 to 12; empty for any other number.
QString DateCnMonthName(int month);

} // namespace vq
