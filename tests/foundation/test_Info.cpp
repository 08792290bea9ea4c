// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestProgramFolder.h"
#include "WrittenNumbers.h"
#include "ut_Info.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

TEST(IsMobileNumber, FollowsTheRule)
{
    struct Case { QString text; bool ok; };
    const Case cases[] = {
        {u"13800138000"_s, true},
        {u"14800138000"_s, true},
        {u"15800138000"_s, true},
        {u"17800138000"_s, true},
        {u"18800138000"_s, true},
        {u"16600138000"_s, true},    // the numbers in use today: 13x to 19x
        {u"16800138000"_s, true},
        {u"19100138000"_s, true},
        {u"19300138000"_s, true},
        {u"19800138000"_s, true},
        {u"19900138000"_s, true},
        {u"10800138000"_s, false},
        {u"11800138000"_s, false},
        {u"12800138000"_s, false},
        {u"1380013800"_s, false},    // 10 digits
        {u"138001380001"_s, false},  // 12 digits
        {u"1380013800a"_s, false},
        {u"13800 38000"_s, false},
        {u"+8613800138000"_s, false},
        {u"01012345678"_s, true},    // "0" and 11 characters
        {u"010123456789"_s, true},   // any length from 11
        {u"0101234567890123"_s, true},
        {u"0101234567"_s, false},    // 10 characters
        {u"0101234567x"_s, false},
        {u"23800138000"_s, false},
        {u"１３８００１３８０００"_s, false}, // full-width digits are not digits here
        {u""_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vq::IsMobileNumber(c.text), c.ok) << c.text.toStdString();
}

// Every written form of the shared table reads as its number or as none;
// the writings around the rule's edges beside it. What a reading gives
// always passes the rule, and reads as itself again.
TEST(NormalizeMobile, ReadsNumbersAsTheyAreWritten)
{
    struct Case { QString written; QString reads; };
    QList<Case> cases;
    for (const vq::test::WrittenNumber &f : vq::test::WrittenNumbers())
        cases.append({f.written, f.reads});
    cases += QList<Case>{
        {u"138－0000－0021"_s, u"13800000021"_s},     // full-width dashes
        {u"138–0000–0022"_s, u"13800000022"_s},       // en dashes
        {u"138\u30000000\u30000023"_s, u"13800000023"_s}, // ideographic blanks
        {u"86-13800000024"_s, u"13800000024"_s},
        {u"+86 0138 0000 0025"_s, {}},                // "+86" wants the eleven digits
        {u"+86 13800000026 1"_s, {}},
        {u"8601380000027"_s, {}},
        {u"＋86 13800000028"_s, u"13800000028"_s},     // a full-width plus
        {u"１３８００００００２９"_s, u"13800000029"_s}, // full-width digits
        {u"（0）13800000031"_s, u"13800000031"_s},     // full-width brackets
        {u"138．0000．0032"_s, u"13800000032"_s},      // full-width dots
        {u"0086 (0)13800000033"_s, u"13800000033"_s},
        {u"86(0)13800000034"_s, u"13800000034"_s},
        {u"(0)20 7759 6135"_s, u"02077596135"_s},      // "(0)" with no country before is the "0"
        {u"13800000037.0"_s, {}},                      // a decimal, not a number
        {u"138.00"_s, {}},                             // an amount
        {u"2024.01.15"_s, {}},                         // a date
        {u"2024.01.15 10.30"_s, {}},                   // a date with its hour
        {u"(010)1234567"_s, {}},                       // a landline of ten digits
        {u"0138000000301"_s, {}},                     // "0" and twelve digits starting with 1
        {u"010-1234-5678"_s, u"01012345678"_s},       // the rule takes "0…" from eleven digits
        {u"0101234567"_s, {}},
        {u"008601012345678"_s, u"008601012345678"_s}, // no mobile after "0086": the rule as it stands
        {u"086 16800000040"_s, u"16800000040"_s},      // 16x, as 13x
        {u"+86 199 0000 0042"_s, u"19900000042"_s},
        {u"086 12800000040"_s, {}},                    // a country code before no mobile number
        {u"+86 138 0000 00"_s, {}},                    // a country code before nine digits
        {u"0086138000000123"_s, {}},                   // and before twelve
        {u"０８６－１３８００００００４１"_s, u"13800000041"_s},
        {u""_s, {}},
        {u" - "_s, {}},
    };
    for (const Case &c : cases) {
        const QString read = vq::NormalizeMobile(c.written);
        EXPECT_EQ(read, c.reads) << c.written.toStdString();
        if (!read.isEmpty()) {
            EXPECT_TRUE(vq::IsMobileNumber(read)) << c.written.toStdString();
            EXPECT_EQ(vq::NormalizeMobile(read), read) << c.written.toStdString();
        }
    }
}

// Why a writing is no number, in the words every box shows; a writing is
// refused exactly when it reads as no number.
TEST(MobileRefusal, SaysWhyExactlyWhenAWritingReadsAsNoNumber)
{
    for (const vq::test::WrittenNumber &f : vq::test::WrittenNumbers())
        EXPECT_EQ(vq::MobileRefusal(f.written).isEmpty(), !f.reads.isEmpty()) << f.written.toStdString();
    const struct
    {
        QString written;
        QString why;
    } cases[] = {
        {u"+86 139 8888 00"_s, u"+86之后只有9位数字,手机号码是11位"_s},
        {u"(0086)139888800"_s, u"0086之后只有9位数字,手机号码是11位"_s},
        {u"086-139888800"_s, u"086之后只有9位数字,手机号码是11位"_s},
        {u"0086 139-8888-40"_s, u"0086之后只有9位数字,手机号码是11位"_s},
        {u"0086138000000123"_s, u"0086之后有12位数字,手机号码是11位"_s},
        {u"086 12800000040"_s, u"086之后没有以“12”开头的手机号码"_s},
        {u"11800000040"_s, u"没有以“11”开头的手机号码"_s},
        {u"0101234567"_s, u"只有10位数字,以0开头的号码至少11位"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vq::MobileRefusal(c.written), c.why) << c.written.toStdString();
        EXPECT_TRUE(vq::NormalizeMobile(c.written).isEmpty()) << c.written.toStdString();
    }
}

// A free text read entry by entry: what it holds in numbers, each once, and
// what it refuses, as written.
TEST(ReadMobiles, FindsTheNumbersOfAFreeText)
{
    QStringList lines;
    for (const vq::test::WrittenNumber &f : vq::test::WrittenNumbers())
        lines.append(f.written);
    const struct
    {
        QString text;
        QStringList numbers, refused;
    } cases[] = {
        {lines.join(u"\r\n"_s), vq::test::ReadableNumbers(), vq::test::UnreadableForms()},
        {lines.join(u'\t'), vq::test::ReadableNumbers(), vq::test::UnreadableForms()},
        {u"请联系13800000001或13900000002谢谢"_s, {u"13800000001"_s, u"13900000002"_s}, {}},
        {u"13800000001 13900000002"_s, {u"13800000001"_s, u"13900000002"_s}, {}},
        {u"138 0000 0001 139-0000-0002"_s, {u"13800000001"_s, u"13900000002"_s}, {}},
        {u"tel:+86 138 0000 0005; 0086-139-0000-0006"_s, {u"13800000005"_s, u"13900000006"_s}, {}},
        {u"13800000001\n138-0000-0001，+8613800000001"_s, {u"13800000001"_s}, {}},
        // a number inside a longer run of digits is none
        {u"x139111100049y"_s, {}, {u"139111100049"_s}},
        {u"身份证110101199003071234"_s, {}, {u"110101199003071234"_s}},
        {u"a;b,c d"_s, {}, {u"a"_s, u"b"_s, u"c d"_s}},
        {u"2024-01-15 10:30"_s, {}, {u"2024-01-15 10:30"_s}},
        {u"010-12345678、电话 010-12345678"_s, {u"01012345678"_s}, {u"电话 010-12345678"_s}},
        {u"１３８００００００01"_s, {u"13800000001"_s}, {}},
        // beside the numbers of an entry, a piece of seven digits or more
        // that gives none is named; a day of a date is not
        {u"13800000001 1380000000 13900000002"_s, {u"13800000001"_s, u"13900000002"_s}, {u"1380000000"_s}},
        {u"手机13800000001 电话010-12345678"_s, {u"13800000001"_s}, {u"010-12345678"_s}},
        {u"2024年1月15日 联系13800000001"_s, {u"13800000001"_s}, {}},
        {u"＋86 138 0000 0005 请回复"_s, {u"13800000005"_s}, {}},
        {u"编号 7759 6134"_s, {}, {u"编号 7759 6134"_s}},
        // a line of several writings gives each; one that gives none is
        // named whole, brackets and all
        {u"13800000001 138.0000.0006"_s, {u"13800000001"_s, u"13800000006"_s}, {}},
        {u"13800000001 (138)0000-0007"_s, {u"13800000001"_s, u"13800000007"_s}, {}},
        {u"13800000001\u3000１３８．００００．０００８"_s, {u"13800000001"_s, u"13800000008"_s}, {}},
        {u"138.0000.0006/13800000001"_s, {u"13800000006"_s, u"13800000001"_s}, {}},
        {u"13800000001 (138)0000-000"_s, {u"13800000001"_s}, {u"(138)0000-000"_s}},
        {u"+86 138 0000 0005 138.0000.000"_s, {u"13800000005"_s}, {u"138.0000.000"_s}},
        {u"2024.1.5 13800000001"_s, {u"13800000001"_s}, {}},
        {u" \r\n ,, "_s, {}, {}},
    };
    for (const auto &c : cases) {
        const vq::MobileReading r = vq::ReadMobiles(c.text);
        EXPECT_EQ(r.numbers, c.numbers) << c.text.toStdString();
        EXPECT_EQ(r.refused, c.refused) << c.text.toStdString();
    }
}

// A number written again, however written, is read once and counted as a
// repeat: what a load tells as a duplicate removed.
TEST(ReadMobiles, CountsTheWritingsOfANumberReadBefore)
{
    const struct
    {
        QString text;
        QStringList numbers;
        int repeats;
    } cases[] = {
        {u"13800000001\n+86 138 0000 0001\n13900000002\n１３８０００００００１"_s, {u"13800000001"_s, u"13900000002"_s}, 2},
        {u"(0086)13800000001，13800000001;138 0000 0001"_s, {u"13800000001"_s}, 2},
        {u"13800000001\n13900000002\n12345\n12345"_s, {u"13800000001"_s, u"13900000002"_s}, 0},
    };
    for (const auto &c : cases) {
        const vq::MobileReading r = vq::ReadMobiles(c.text);
        EXPECT_EQ(r.numbers, c.numbers) << c.text.toStdString();
        EXPECT_EQ(r.repeats, c.repeats) << c.text.toStdString();
    }
}

// What a road names of what it refuses: every entry with a digit (dates and
// short numbers too), not words.
TEST(ReadMobiles, TellsEntriesWithDigitsFromWords)
{
    for (const QString &e : {u"139111100049"_s, u"+1 415 555 0115"_s, u"abc123"_s, u"1380000001"_s,
                             u"2024-01-15 10:30"_s, u"１３８"_s, u"7759 6134"_s})
        EXPECT_TRUE(vq::HoldsDigits(e)) << e.toStdString();
    for (const QString &e : {u"c d"_s, u"张三"_s, u"电话"_s, u"++"_s, u""_s})
        EXPECT_FALSE(vq::HoldsDigits(e)) << e.toStdString();
}

TEST(TInfo, IsFirstInFirstOut)
{
    vq::TInfo queue;
    EXPECT_EQ(queue.count(), 0);
    queue.InfoPush(u"1"_s, u"13800138000"_s, u"你好"_s, u"2024-01-01 08:00:00"_s);
    queue.InfoPush({}, {}, {}, {});
    queue.InfoPush(u"3"_s, u"13900139000"_s, u"c"_s, {});
    EXPECT_EQ(queue.count(), 3);

    vq::MsgInfo m;
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"1"_s);
    EXPECT_EQ(m.Mobile, u"13800138000"_s);
    EXPECT_EQ(m.Content, u"你好"_s);
    EXPECT_EQ(m.AtTime, u"2024-01-01 08:00:00"_s);
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_TRUE(m.ID.isEmpty() && m.Mobile.isEmpty() && m.Content.isEmpty() && m.AtTime.isEmpty());
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"3"_s);
    EXPECT_EQ(queue.count(), 0);

    // Empty: reported, and the record is left alone.
    EXPECT_FALSE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"3"_s);
}

TEST(TInfo, OneProducerOneConsumerLoseNothing)
{
    vq::TInfo queue;
    constexpr int total = 20000;
    std::unique_ptr<QThread> producer(QThread::create([&] {
        for (int i = 0; i < total; ++i)
            queue.InfoPush(QString::number(i), {}, {}, {});
    }));
    producer->start();
    int expected = 0;
    bool inOrder = true;
    while (expected < total) {
        vq::MsgInfo m;
        if (queue.count() > 0) {
            // A count seen above zero stays so for the one consumer.
            ASSERT_TRUE(queue.InfoPop(m));
            inOrder = inOrder && m.ID == QString::number(expected);
            ++expected;
        } else {
            QThread::yieldCurrentThread();
        }
    }
    producer->wait();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.count(), 0);
}

class FileHelpersTest : public vq::test::ProgramFolderTest
{
protected:
    void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(FileHelpersTest, ClearFolderFilesKeepsSubFolders)
{
    const QString root = folder.path() + u"MmsDepot/彩信仓库"_s;
    ASSERT_TRUE(QDir().mkpath(root + u"/sub"_s));
    touch(root + u"/a.tms"_s);
    touch(root + u"/.hidden"_s);
    touch(root + u"/帧.txt"_s);
    touch(root + u"/sub/inner.tms"_s);
    ASSERT_TRUE(QFile::link(root + u"/a.tms"_s, root + u"/link"_s));

    // Written the way stored paths are, with '\' and without the trailing one.
    QString stored = root;
    stored.replace(u'/', u'\\');
    EXPECT_TRUE(vq::ClearFolderFiles(stored));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{u"sub"_s});
    EXPECT_TRUE(QFile::exists(root + u"/sub/inner.tms"_s));

    EXPECT_TRUE(vq::ClearFolderFiles(folder.path() + u"does-not-exist\\"_s));
}

TEST_F(FileHelpersTest, GetFileDateTimeGivesLocalTimeOrTheZeroFileTime)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    touch(folder.file(u"a.tms"_s));
    const QDateTime t = vq::GetFileDateTime(folder.file(u"a.tms"_s));
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    EXPECT_GE(t, before);
    EXPECT_LE(t, QDateTime::currentDateTime().addSecs(2));

    // A file that cannot be opened: the zero file time, 1 January 1601 UTC,
    // as local time (a missing file, and one without read permission).
    const QDateTime zero = QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    touch(folder.file(u"locked.tms"_s));
    QFile::setPermissions(folder.file(u"locked.tms"_s), QFileDevice::WriteOwner);
    const bool unreadable = !QFile(folder.file(u"locked.tms"_s)).open(QIODevice::ReadOnly); // not as root
    for (const QString &name : {u"missing.tms"_s, u"locked.tms"_s}) {
        if (name == u"locked.tms"_s && !unreadable)
            continue;
        const QDateTime none = vq::GetFileDateTime(folder.file(name));
        ASSERT_TRUE(none.isValid()) << name.toStdString();
        EXPECT_EQ(none.timeSpec(), Qt::LocalTime) << name.toStdString();
        EXPECT_EQ(none, zero) << name.toStdString();
        EXPECT_EQ(none.toUTC().date(), QDate(1601, 1, 1)) << name.toStdString();
    }
}
