// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateCn.h"
#include "Operate.h"
#include "TestFiles.h"
#include "TestProgramFolder.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
#include "DateCnTable.inc"
#include "OperateTable.inc"

// Day 0 of the count SolarToLunar takes. Its lunar new year is 49 days later, so the first days of
// the range still belong to lunar 1900.
const QDate First(1901, 1, 1);
// The last day converted, itself included; the day after it is refused.
const QDate Last(2050, 12, 31);

struct Reference
{
    QDate newYear;
    // Number of the month that is followed by its leap twin, 0 in a year without one.
    int leap;
    QList<int> lengths; // month lengths in order, the leap month in its place
};

// New-year days, leap months and month lengths of lunar 1901 to 2050 from a
// published table independent of the calendar the tables were generated from.
QMap<int, Reference> reference()
{
    // A line holds the lunar year, its new-year day in ISO form, the leap month and the
    // comma-separated lengths, split at single blanks. A doubled blank would shift the fields.
    QMap<int, Reference> result;
    const QString text = QString::fromUtf8(vq::test::readFile(vq::test::testData(u"lunar/newyears.txt"_s)));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u' ');
        Reference r{QDate::fromString(f.at(1), Qt::ISODate), f.at(2).toInt(), {}};
        for (const QString &n : f.at(3).split(u','))
            r.lengths.append(n.toInt());
        result.insert(f.at(0).toInt(), r);
    }
    return result;
}

// A default one is all zeros, which is what the day map gives for a day it lacks. No day in range
// has code 0, so a gap in the reference fails the comparison.
struct Expected
{
    int year;
    // Month * 100 + day, negative in a leap month: -505 is the fifth day of the leap fifth month.
    int code; // as LunarDateCode gives it
};

} // namespace

// Rows from both ends of the range are pinned, so a generated table that is shifted or cut short
// fails here. The year and month tables are indexed by year - 1901.
TEST(LunarTables, ReproduceTheKnownRows)
{
    struct Row { int year; unsigned char bytes[4]; };
    const Row rows[] = {
        {1901, {0x0B, 0x52, 0xBA, 0x00}}, {1902, {0x16, 0xA9, 0x5D, 0x00}}, {1903, {0x83, 0xA9, 0x37, 0x05}},
        {1904, {0x0E, 0x74, 0x9B, 0x00}}, {1905, {0x1A, 0xB6, 0x55, 0x00}}, {2049, {0x1C, 0xAB, 0x69, 0x00}},
        {2050, {0x88, 0x2A, 0xD8, 0x03}},
    };
    for (const Row &r : rows) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(DateCnYearTable[r.year - 1901][i], r.bytes[i]) << r.year << " byte " << i;
    }
    struct Bits { int year; unsigned short bits; };
    const Bits bits[] = {{1901, 0x4AE0}, {1902, 0xA570}, {1903, 0x5268}, {1904, 0xD260},
                         {1905, 0xD950}, {2049, 0xADA0}, {2050, 0x55B0}};
    for (const Bits &b : bits)
        EXPECT_EQ(OperateMonthBits[b.year - 1901], b.bits) << b.year;
    const unsigned char leaps[] = {0x00, 0x50, 0x04, 0x00, 0x20};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(OperateLeapMonths[i], leaps[i]) << i;
}

// Checks the year and month functions against the reference while laying its months out day by
// day, then walks the solar calendar through the result. A conversion that slips shows at the
// first day it gets wrong.
TEST(LunarTables, AgreeWithTheIndependentReference)
{
    const QMap<int, Reference> ref = reference();
    ASSERT_EQ(ref.size(), 150);

    // Every day from lunar 1901-01-01 on, as the reference has it.
    QMap<QDate, Expected> days;
    for (auto it = ref.begin(); it != ref.end(); ++it) {
        const int year = it.key();
        SCOPED_TRACE(year);
        EXPECT_EQ(vq::GetLeapMonth(year), it->leap);
        ASSERT_EQ(it->lengths.size(), it->leap ? 13 : 12);
        // Lunar 2050 has no successor in the reference, so its total is not checked here; its
        // months still are, below.
        if (ref.contains(year + 1)) {
            ASSERT_EQ(it->newYear.addDays(vq::LunarYearDays(year)), ref[year + 1].newYear);
        }
        QList<int> lengths;
        for (int m = 1; m <= 12; ++m) {
            // The low 16 bits hold the length of month m, the high ones that of the leap month
            // after it, or 0. Appending both in turn gives the order of the reference.
            const int v = vq::LunarMonthDays(year, m);
            lengths.append(v & 0xFFFF);
            if (v >> 16)
                lengths.append(v >> 16);
        }
        EXPECT_EQ(lengths, it->lengths);

        QDate d = it->newYear;
        int month = 0;
        for (int i = 0; i < it->lengths.size(); ++i) {
            // With leap 5, indexes 0 to 4 are months 1 to 5 and index 5 is the leap month, which
            // keeps number 5 because the count does not advance. The test for a nonzero leap keeps
            // index 0 of an ordinary year from matching.
            const bool leap = it->leap && i == it->leap;
            if (!leap)
                ++month;
            // The date runs on from month to month, so each length also fixes where the next month
            // starts.
            for (int day = 1; day <= it->lengths[i]; ++day, d = d.addDays(1))
                days.insert(d, {year, (leap ? -1 : 1) * (month * 100 + day)});
        }
    }

    // Starts at the new year of lunar 1901, as the reference has nothing earlier. The days of
    // lunar 2050 that fall in 2051 are in the map but out of range, so the walk ends at Last.
    for (QDate d(1901, 2, 19); d <= Last; d = d.addDays(1)) {
        const Expected e = days.value(d);
        const auto l = vq::SolarToLunar(First.daysTo(d));
        ASSERT_TRUE(l);
        // Asserts rather than expects: one wrong length would otherwise report every day after it.
        ASSERT_EQ(vq::LunarDateCode(d), e.code) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(l->year, e.year) << d.toString(Qt::ISODate).toStdString();
        // SolarToLunar gives the month without the leap sign, so only the size of the code can be
        // compared.
        ASSERT_EQ(l->month * 100 + l->day, std::abs(e.code)) << d.toString(Qt::ISODate).toStdString();
    }
    for (auto it = ref.begin(); it != ref.end(); ++it) {
        EXPECT_EQ(vq::LunarFestivalName(it->newYear), u"春节"_s);
        EXPECT_EQ(vq::GetLunarDateStrings(it->newYear), (QStringList{u"1-1"_s, u"正月初一"_s}));
    }
}

TEST(LunarDateCode, KnownDates)
{
    // The festival is looked up by the signed code: 505 has one and -505 has none, so a leap month
    // does not repeat it. Dates out of range and the invalid date give code 0 and no name.
    struct Case { QDate date; int code; QString festival; };
    const Case cases[] = {
        {QDate(1901, 1, 1), 1111, {}},
        {QDate(1901, 2, 19), 101, u"春节"_s},
        {QDate(1903, 5, 31), 505, u"端午节"_s},
        {QDate(1903, 6, 29), -505, {}},          // the fifth day of the leap fifth month
        {QDate(2034, 1, 1), -1111, {}},          // a leap month running over the new year
        {QDate(2024, 2, 24), 115, u"元宵节"_s},
        {QDate(2024, 8, 10), 707, u"七夕情人节"_s},
        {QDate(2024, 9, 17), 815, u"中秋节"_s},
        {QDate(2024, 10, 11), 909, u"重阳节"_s},
        {QDate(2025, 1, 7), 1208, u"腊八节"_s},
        {QDate(1900, 12, 31), 0, {}},
        {QDate(2051, 1, 1), 0, {}},
        {QDate(), 0, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::LunarDateCode(c.date), c.code) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(vq::LunarFestivalName(c.date), c.festival) << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(LunarDateStrings, TextsAndRange)
{
    // The month and day in figures come first, then in words. Out of range the list is empty, not
    // a list of empty texts.
    struct Case { QDate date; QStringList texts; };
    const Case cases[] = {
        {QDate(1901, 1, 1), {u"11-11"_s, u"十一月十一"_s}},
        {QDate(1901, 2, 19), {u"1-1"_s, u"正月初一"_s}},
        {QDate(1903, 6, 29), {u"5-5"_s, u"五月初五"_s}}, // a leap month keeps its number
        {QDate(2024, 6, 8), {u"5-3"_s, u"五月初三"_s}},
        {QDate(2050, 12, 31), {u"11-18"_s, u"十一月十八"_s}},
        {QDate(1900, 12, 31), {}},
        {QDate(2051, 1, 1), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vq::GetLunarDateStrings(c.date), c.texts) << c.date.toString(Qt::ISODate).toStdString();

    // The entry already there shows that the helpers append. Each adds its text in single quotes,
    // and a date out of range adds nothing, not even an empty pair of quotes.
    QStringList names{u"'x'"_s};
    QStringList numbers;
    vq::AddLunarDateName(names, QDate(2024, 6, 8));
    vq::AddLunarMonthDay(numbers, QDate(2024, 6, 8));
    vq::AddLunarDateName(names, QDate(2051, 6, 8));
    vq::AddLunarMonthDay(numbers, QDate(1800, 6, 8));
    EXPECT_EQ(names, (QStringList{u"'x'"_s, u"'五月初三'"_s}));
    EXPECT_EQ(numbers, QStringList{u"'5-3'"_s});

    // One day beyond each end of the range.
    EXPECT_FALSE(vq::SolarToLunar(-1));
    EXPECT_FALSE(vq::SolarToLunar(First.daysTo(Last) + 1));
    // A year before the tables gets a plain 30, with no leap month in the high half.
    EXPECT_EQ(vq::LunarMonthDays(1900, 1), 30);
    // 0x5268 is the word of 1903 in the month table. Its bit 10 is clear, so the leap month has 29
    // days; a set bit would make it 30.
    EXPECT_EQ(vq::LunarMonthDays(1903, 5) >> 16, 29 + ((0x5268 >> 10) & 1)); // leap fifth month
    EXPECT_EQ(vq::GetLeapMonth(1906), 4);
}

TEST(LunarDateStrings, MonthAndDayNames)
{
    const QString days[] = {
        u"初一"_s, u"初二"_s, u"初三"_s, u"初四"_s, u"初五"_s, u"初六"_s, u"初七"_s, u"初八"_s, u"初九"_s, u"初十"_s,
        u"十一"_s, u"十二"_s, u"十三"_s, u"十四"_s, u"十五"_s, u"十六"_s, u"十七"_s, u"十八"_s, u"十九"_s, u"廿十"_s,
        u"廿一"_s, u"廿二"_s, u"廿三"_s, u"廿四"_s, u"廿五"_s, u"廿六"_s, u"廿七"_s, u"廿八"_s, u"廿九"_s, u"三十"_s,
    };
    for (int d = 1; d <= 30; ++d)
        EXPECT_EQ(vq::LunarDayName(d), days[d - 1]) << d;
    const QString months[] = {u"正月"_s, u"二月"_s, u"三月"_s, u"四月"_s, u"五月"_s, u"六月"_s,
                              u"七月"_s, u"八月"_s, u"九月"_s, u"十月"_s, u"十一月"_s, u"十二月"_s};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(vq::LunarMonthName(m), months[m - 1]) << m;
    // These short names come without 月 and differ from LunarMonthName for months 11 and 12. A
    // month past 12 gives an empty text.
    EXPECT_EQ(vq::DateCnMonthName(1), u"正"_s);
    EXPECT_EQ(vq::DateCnMonthName(11), u"冬"_s);
    EXPECT_EQ(vq::DateCnMonthName(12), u"腊"_s);
    EXPECT_TRUE(vq::DateCnMonthName(13).isEmpty());
}

TEST(SolarFestivalName, FollowsTheDatesWeekday)
{
    // Moving festivals need both the weekday and a window of days: the fourth Thursday of November
    // falls on the 22nd to the 28th, so the 21st is too early even on a Thursday. The blank before
    // the name of 8 May 2024 is part of the expected text.
    struct Case { QDate date; QString name; };
    const Case cases[] = {
        {QDate(2024, 1, 1), u"元旦节"_s},
        {QDate(2024, 2, 10), u"世界气象日"_s},
        {QDate(2024, 3, 23), u"世界气象日"_s},
        {QDate(2022, 5, 8), u"母亲节 世界红十字日"_s},   // a Sunday
        {QDate(2024, 5, 8), u" 世界红十字日"_s},         // a Wednesday
        {QDate(2024, 5, 12), u"国际护士节"_s},           // a Sunday: the later entry wins
        {QDate(2025, 5, 11), u"母亲节"_s},
        {QDate(2025, 5, 12), u"国际护士节"_s},
        {QDate(2025, 5, 13), u""_s},
        {QDate(2024, 6, 16), u"父亲节"_s},
        {QDate(2024, 6, 15), u""_s},
        {QDate(2024, 11, 28), u"感恩节"_s},
        {QDate(2024, 11, 21), u""_s},                    // a Thursday before the 22nd
        {QDate(2025, 11, 28), u""_s},                    // a Friday
        {QDate(2024, 12, 25), u"圣诞节"_s},
        {QDate(2024, 12, 26), u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vq::SolarFestivalName(c.date), c.name) << c.date.toString(Qt::ISODate).toStdString();

    EXPECT_EQ(vq::SolarFestivalName(3, 23), u"世界气象日"_s);
    // The form without a year takes the current one. 8 May is a telling choice, since its text
    // changes with the weekday and so from year to year.
    const QDate thisYear(QDate::currentDate().year(), 5, 8);
    EXPECT_EQ(vq::SolarFestivalName(5, 8), vq::SolarFestivalName(thisYear));
    // A day that exists in no year gives an empty name.
    EXPECT_TRUE(vq::SolarFestivalName(2, 30).isEmpty());
}
