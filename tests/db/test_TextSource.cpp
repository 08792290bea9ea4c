// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixtures.h"

#include "Gbk.h"
#include "SheetSource.h"
#include "SheetSourcePrivate.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;
using vq::db::SheetSource;
using vq::test::testData;

namespace {

// Inherits the folder that the cases write into and adds one helper, read(), for cases where only
// the parsed rows matter. Cases that check the error text or expect a refusal call
// SheetSource::open themselves.
class TextSourceTest : public vq::test::ProgramFolderTest
{
protected:
    // Writes the bytes under the given name and returns the rows of the one table found there. The
    // name matters, since its extension takes part in how the bytes are split. Checks here are
    // EXPECT, not ASSERT, because a fatal gtest assertion can only stand in a function returning
    // void.
    QList<QStringList> read(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.file(name);
        writeBytes(path, bytes);
        QString error;
        auto source = SheetSource::open(path, &error);
        EXPECT_TRUE(source) << error.toStdString();
        // EXPECT_TRUE does not stop the function, so a failed open must leave here before source
        // is dereferenced. A case that expects no rows still fails, because the failed expectation
        // is already recorded.
        if (!source) {
            return {};
        }
        EXPECT_EQ(source->tableNames().size(), 1);
        // value(0) yields an empty name when the list is empty, where at(0) would be out of range,
        // so a wrong table count shows up as a failed check and not a crash.
        return readAll(*source, source->tableNames().value(0));
    }
};

} // namespace

TEST(TextSource, ReadsTheSpreadsheetExports)
{
    struct Case { const char *file; QString table; };
    // The three files differ in encoding or delimiter but must all give the same rows, so one
    // expected sheet serves them all. The table name is the file name with its dot turned into
    // '#'.
    const Case cases[] = {
        {"fixture-gbk.csv", u"fixture-gbk#csv"_s},
        {"fixture-utf8bom.csv", u"fixture-utf8bom#csv"_s},
        {"fixture-tab.txt", u"fixture-tab#txt"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QString error;
        auto source = SheetSource::open(testData(u"sheets/"_s + QLatin1StringView(c.file)), &error);
        // A fatal assertion leaves the whole test, so cases after a file that cannot be opened are
        // not run.
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->tableNames(), QStringList{c.table});
        const QList<QStringList> rows = readAll(*source, c.table);
        EXPECT_EQ(rows, firstSheet(true)) << show(rows);
    }
}

TEST(TextSource, TableNamesReplaceTheFirstDotAndMatchWithoutCase)
{
    vq::test::TestProgramFolder folder;
    // Two dots and mixed case: only the first dot becomes '#', giving My#List.TXT with the
    // extension's own dot and the case kept.
    const QString path = folder.file(u"My.List.TXT"_s);
    writeBytes(path, "13800138000\r\n");
    QString error;
    auto source = SheetSource::open(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_EQ(source->tableNames(), QStringList{u"My#List.TXT"_s});
    // Lookup is looser than the listed name: my#list.txt matches despite its case, and the plain
    // file name with both dots is accepted too.
    for (const QString &name : {u"my#list.txt"_s, u"My.List.TXT"_s}) {
        EXPECT_EQ(readAll(*source, name), QList<QStringList>{{u"13800138000"_s}});
    }
    QList<QStringList> rows;
    EXPECT_FALSE(source->readTable(u"other#txt"_s, &rows, &error));
    // The dotted spelling differs from the table name My#List.TXT, so finding it proves that the
    // message names the file.
    EXPECT_TRUE(error.contains(u"My.List.TXT"_s)) << error.toStdString();
}

TEST_F(TextSourceTest, ParsesQuotingLineEndsAndEncodings)
{
    struct Case { const char *what; QString name; QByteArray bytes; QList<QStringList> rows; };
    // Rows depend on both name and bytes: commas split a .csv, while a .tab splits on tabs only.
    // In the UTF-16 case the length 12 is six code units of two bytes; the literal is in host byte
    // order, so the FF FE mark fits it on a little-endian machine only.
    const Case cases[] = {
        {"one number a line, no final line end", u"temp.txt"_s, "13800138000\r\n13900139000",
         {{u"13800138000"_s}, {u"13900139000"_s}}},
        {"LF, CR and CR LF line ends", u"a.csv"_s, "1,2\n3,4\r5,6\r\n", {{u"1"_s, u"2"_s}, {u"3"_s, u"4"_s}, {u"5"_s, u"6"_s}}},
        {"quotes, doubled quotes, delimiter and line break inside quotes", u"a.csv"_s,
         "\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\"\r\n",
         {{u"a,b"_s, u"say \"hi\""_s, u"x\r\ny"_s}}},
        {"ragged rows are not padded, blank lines inside kept, trailing ones dropped", u"a.csv"_s,
         "1\r\n\r\n2,3,4\r\n\r\n\r\n",
         {{u"1"_s}, {}, {u"2"_s, u"3"_s, u"4"_s}}},
        {"a tab file keeps commas inside values", u"a.tab"_s, "你好,世界\t1\r\n",
         {{u"你好,世界"_s, u"1"_s}}},
        {"GBK text", u"a.txt"_s, vq::gbk::encode(u"张三\t13800138000\r\n"_s), {{u"张三"_s, u"13800138000"_s}}},
        {"UTF-8 without a mark", u"a.csv"_s, u"李四,0123\n"_s.toUtf8(), {{u"李四"_s, u"0123"_s}}},
        {"UTF-16 with a mark", u"a.txt"_s,
         QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"王五\t1\r\n"), 12),
         {{u"王五"_s, u"1"_s}}},
        {"DOS end-of-file mark", u"a.csv"_s, "1,2\r\n\x1A", {{u"1"_s, u"2"_s}}},
        {"empty file", u"a.csv"_s, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QStringList> rows = read(c.name, c.bytes);
        EXPECT_EQ(rows, c.rows) << show(rows);
    }
}

// Bytes that are no text table, and a quote that never closes, are refused
// with the file and the line named, instead of rows of noise or one value
// swallowing the rest of the file.
TEST_F(TextSourceTest, RefusesBinaryBytesAndAQuoteNeverClosed)
{
    struct Case { const char *what; QString name; QByteArray bytes; QString reason; };
    // The length is given because the signature holds NUL bytes, at which a plain C string would
    // end: only the first five of the eight bytes would be kept.
    QByteArray zip("PK\x03\x04\x14\x00\x06\x00", 8);
    zip += QByteArray(64, '\x01');
    const Case cases[] = {
        {"a zip named .csv", u"a.csv"_s, zip, u"不是文本表格（第 1 行起含有二进制数据）"_s},
        {"a NUL on the third line of a text", u"a.txt"_s, QByteArray("1\t2\r\n3\t4\r\n5\0\t6\r\n", 16),
         u"不是文本表格（第 3 行起含有二进制数据）"_s},
        {"a quote opened on line 2 and never closed", u"a.csv"_s, "a,b\r\n1,\"x\r\n2,y\r\n",
         u"第 2 行的引号（\"）没有结束"_s},
        {"a quote after a quoted line break", u"a.csv"_s, "\"a\r\nb\",1\r\n\"c,2\r\n", u"第 3 行的引号"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(c.name);
        writeBytes(path, c.bytes);
        QString error;
        auto source = SheetSource::open(path, &error);
        // Opening succeeds even for these bytes; the refusal comes from readTable. A caller must
        // therefore check both results.
        ASSERT_TRUE(source) << error.toStdString();
        QList<QStringList> rows{{u"old"_s}};
        EXPECT_FALSE(source->readTable(source->tableNames().value(0), &rows, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
    }
    // form feeds, vertical tabs and a final end-of-file mark are still text
    EXPECT_EQ(read(u"ok.csv"_s, "1,\f2\v\r\n\x1A"), (QList<QStringList>{{u"1"_s, u"\f2\v"_s}}));
}

// Lines come as they are read, each with its own cells, unpadded: a caller
// that stops early never meets a quote left open further on; one that reads
// on has the lines before it and then the refusal.
TEST_F(TextSourceTest, LinesComeAsTheyAreReadAndAQuoteLeftOpenIsSaidAfterThem)
{
    const QString path = folder.file(u"a.csv"_s);
    writeBytes(path, "a,b,c\r\n1\r\n\r\n2,\"x\r\n3,y\r\n");
    QString error;
    auto source = SheetSource::open(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<std::pair<qsizetype, QStringList>> taken;
    // The return value steers the reader: true asks for the next row, false stops it. The third
    // row makes the size 3, so reading ends just before the row with the open quote.
    auto take = [&taken](qsizetype row, QStringList &cells) {
        taken.append({row, cells});
        return taken.size() < 3;
    };
    // Stopping early on the callback's word counts as success, not as a failed read.
    EXPECT_TRUE(source->readRows(u"a#csv"_s, take, &error)) << error.toStdString();
    // Through readRows the blank line arrives as one empty cell, whereas the rows compared in the
    // parsing test above hold an empty list for it.
    const QList<std::pair<qsizetype, QStringList>> first{{0, {u"a"_s, u"b"_s, u"c"_s}}, {1, {u"1"_s}}, {2, {u""_s}}};
    EXPECT_EQ(taken, first);
    taken.clear();
    // The same source is read a second time and must start again from row 0, which is why taken is
    // cleared first. This callback never stops, so the reader reaches the open quote and returns
    // false.
    EXPECT_FALSE(source->readRows(u"a#csv"_s, [&](qsizetype row, QStringList &cells) {
        taken.append({row, cells});
        return true;
    }, &error));
    // the open quote's line, swallowing the rest, is the last to come
    const QList<std::pair<qsizetype, QStringList>> all = first + QList<std::pair<qsizetype, QStringList>>{
        {3, {u"2"_s, u"x\r\n3,y\r\n"_s}}};
    EXPECT_EQ(taken, all);
    EXPECT_TRUE(error.contains(u"第 4 行的引号"_s)) << error.toStdString();
}

TEST_F(TextSourceTest, WrittenTablesReadBackUnderAnyTextExtension)
{
    const QStringList columns{u"手机号码"_s, u"段数"_s, u"发送内容"_s};
    // The rows cover what quoting must preserve: a delimiter and quotes inside a value, an empty
    // cell between filled ones, a line break inside a value, and a row shorter than the header,
    // which must come back with its single cell.
    const QList<QStringList> rows{
        {u"13800138000"_s, u"1"_s, u"你好, \"朋友\""_s},
        {u"13900139000"_s, u""_s, u"第一行\r\n第二行"_s},
        {u"0123"_s},
    };
    // For .txt the extension alone cannot settle the delimiter: the writer test below expects
    // commas in one, while the parsing test reads one split by tabs.
    for (const QString &name : {u"out.txt"_s, u"out.csv"_s, u"out.tab"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.file(name);
        QString error;
        ASSERT_TRUE(vq::db::writeTextTable(path, columns, rows, &error)) << error.toStdString();
        auto source = SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        const QList<QStringList> back = readAll(*source, source->tableNames().value(0));
        // The reader has no notion of a header, so the column names return as the first row, ahead
        // of the data.
        QList<QStringList> expected{columns};
        expected += rows;
        EXPECT_EQ(back, expected) << show(back);
    }
}

TEST_F(TextSourceTest, WriterProducesTheTextDriversFormat)
{
    const QString path = folder.file(u"Sheet1$.txt"_s);
    // Existing content makes the byte comparison below also prove that the writer replaces a file
    // and does not append to it.
    writeBytes(path, "old content that must go");
    QString error;
    ASSERT_TRUE(vq::db::writeTextTable(path, {u"F1"_s, u"F2"_s}, {{u"张三"_s, u"a\"b"_s}, {u""_s, u"1"_s}},
                                       &error))
        << error.toStdString();
    QFile file(path);
    // Opened without QIODevice::Text, so that CR LF reaches the comparison unchanged on every
    // platform.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Filled cells are quoted and a quote inside is doubled, so a"b becomes "a""b". An empty cell
    // is written as nothing at all, which is why the last line begins with a comma. Text is GBK.
    EXPECT_EQ(file.readAll(), "\"F1\",\"F2\"\r\n" + vq::gbk::encode(u"\"张三\""_s) + ",\"a\"\"b\"\r\n,\"1\"\r\n");
}

TEST_F(TextSourceTest, WriterRefusesBadInputWithTheFileName)
{
    QString error;
    EXPECT_FALSE(vq::db::writeTextTable(folder.file(u"a.txt"_s), {}, {}, &error));
    EXPECT_TRUE(error.contains(u"a.txt"_s)) << error.toStdString();
    // Two cells under one column are refused, though a row shorter than the header is accepted.
    // The message counts data rows from 1, leaving out the header.
    EXPECT_FALSE(vq::db::writeTextTable(folder.file(u"a.txt"_s), {u"F1"_s}, {{u"1"_s, u"2"_s}}, &error));
    EXPECT_TRUE(error.contains(u"第 1 行"_s)) << error.toStdString();
    // Neither refusal may leave a file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(folder.file(u"a.txt"_s)));
    // The writer does not create missing folders; it fails and names the file.
    const QString missingFolder = folder.file(u"no/such/folder/b.txt"_s);
    EXPECT_FALSE(vq::db::writeTextTable(missingFolder, {u"F1"_s}, {}, &error));
    EXPECT_TRUE(error.contains(u"b.txt"_s)) << error.toStdString();
}

TEST_F(TextSourceTest, OpenFailsClearlyForMissingFoldersAndUnknownKinds)
{
    QDir().mkpath(folder.file(u"dir.csv"_s));
    writeBytes(folder.file(u"notes.doc"_s), "x");
    writeBytes(folder.file(u"noextension"_s), "x");
    // A missing file is tried with a text and a workbook extension, and dir.csv has a valid
    // extension but is a folder. The last two exist, so only their kind can be the reason for
    // refusal.
    const QString cases[] = {
        folder.file(u"missing.csv"_s), folder.file(u"missing.xlsx"_s), folder.file(u"dir.csv"_s),
        folder.file(u"notes.doc"_s),   folder.file(u"noextension"_s),
    };
    for (const QString &path : cases) {
        // Declared inside the loop so that a message left from one path cannot satisfy the check
        // for the next.
        QString error;
        EXPECT_FALSE(SheetSource::open(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

TEST(SheetCells, NumbersReadAsTheSheetShowsThem)
{
    struct Case { double value; QString text; };
    // Values are rounded to 15 significant digits and written without an exponent: 0.1 + 0.2 gives
    // 0.3, and 123456789012345678 keeps 123456789012346 followed by zeros. Negative zero loses its
    // sign.
    const Case cases[] = {
        {13800138000.0, u"13800138000"_s}, {0, u"0"_s}, {-0.0, u"0"_s}, {3, u"3"_s}, {-0.25, u"-0.25"_s},
        {0.1 + 0.2, u"0.3"_s}, {1e15, u"1000000000000000"_s}, {123456789012345678.0, u"123456789012346000"_s},
        {0.000012, u"0.000012"_s}, {1.5e-10, u"0.00000000015"_s}, {2.0 / 3, u"0.666666666666667"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::db::sheets::numberText(c.value), c.text) << c.value;
    }
}

TEST(SheetCells, NumbersShowAsTheirFormatSays)
{
    using vq::db::sheets::ShownAs;
    struct Case { double serial; bool date1904; ShownAs kind; QString text; };
    // The whole part of a serial counts days and the fraction is the time of day: 0.604224537 ×
    // 86400 is 52205 seconds, or 14:30:05. The 1900 system has a 29 February 1900 at serial 60, a
    // day the calendar lacks, so 61 must be 1 March. The 1904 system starts 1462 days later, hence
    // its lower last serial, 2957003.
    const Case cases[] = {
        {45293, false, ShownAs::Date, u"2024-01-02"_s},
        {45657.604224537, false, ShownAs::DateTime, u"2024-12-31 14:30:05"_s},
        {0.336805555555556, false, ShownAs::Time, u"08:05:00"_s},
        {1, false, ShownAs::Date, u"1900-01-01"_s},
        {59, false, ShownAs::Date, u"1900-02-28"_s},
        {60, false, ShownAs::Date, u"1900-02-29"_s},
        {61, false, ShownAs::Date, u"1900-03-01"_s},
        {0, true, ShownAs::Date, u"1904-01-01"_s},
        // The last day a date may show, in each system; past it the number.
        {2958465, false, ShownAs::Date, u"9999-12-31"_s},
        {2957003, true, ShownAs::Date, u"9999-12-31"_s},
        {2958465, true, ShownAs::Date, u"2958465"_s},
        {2957003.9999999, true, ShownAs::DateTime, u"2957003.9999999"_s}, // would round into the year 10000
        {43830.99999999, false, ShownAs::DateTime, u"2020-01-01 00:00:00"_s}, // rounds to the next day
        {-1, false, ShownAs::Date, u"-1"_s},
        {13800138000.0, false, ShownAs::Number, u"13800138000"_s},
        {1, false, ShownAs::Boolean, u"TRUE"_s},
        {0, false, ShownAs::Boolean, u"FALSE"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::db::sheets::shownText(c.serial, c.date1904, c.kind), c.text) << c.serial;
    }
}

TEST(SheetCells, FormatCodesAreClassified)
{
    using vq::db::sheets::ShownAs;
    struct Case { QString code; ShownAs shown; };
    // Letters count as date parts only outside quotes, escapes and brackets, so the d of [Red] is
    // ignored, yet [h] still means time. An m is read by its neighbours: month in mmm-yy, minutes
    // in mm:ss. The Boolean code is recognised although all its words are quoted.
    const Case cases[] = {
        {u"General"_s, ShownAs::Number},
        {u"0.00"_s, ShownAs::Number},
        {u"#,##0.00_);[Red](#,##0.00)"_s, ShownAs::Number},
        {u"[$\u00A5-804]#,##0"_s, ShownAs::Number},
        {u"0.00E+00"_s, ShownAs::Number},
        {u"@"_s, ShownAs::Number},
        {u"0\"d\""_s, ShownAs::Number}, // a quoted letter is no date part
        {u"yyyy-mm-dd"_s, ShownAs::Date},
        {u"[$-804]yyyy\\\u5E74m\\\u6708d\\\u65E5"_s, ShownAs::Date},
        {u"mmm-yy"_s, ShownAs::Date},
        {u"yyyy-mm-dd hh:mm:ss"_s, ShownAs::DateTime},
        {u"hh:mm:ss"_s, ShownAs::Time},
        {u"[h]:mm"_s, ShownAs::Time},
        {u"mm:ss"_s, ShownAs::Time},
        {u"\"TRUE\";\"TRUE\";\"FALSE\""_s, ShownAs::Boolean},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::db::sheets::formatShownAs(c.code), c.shown) << c.code.toStdString();
    }
    // Built-in formats are classified by number alone, with no format code to examine.
    EXPECT_EQ(vq::db::sheets::builtinShownAs(14), ShownAs::Date);
    EXPECT_EQ(vq::db::sheets::builtinShownAs(22), ShownAs::DateTime);
    EXPECT_EQ(vq::db::sheets::builtinShownAs(20), ShownAs::Time);
    EXPECT_EQ(vq::db::sheets::builtinShownAs(49), ShownAs::Number);
}
