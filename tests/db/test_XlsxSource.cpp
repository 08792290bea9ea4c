// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixtures.h"
#include "XlsxParts.h"

#include "ReadWork.h"
#include "SheetSource.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <numeric>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;
using vq::db::SheetSource;
using vq::test::testData;
using namespace vq::test::xlsx;

namespace {

// Rows of a contact list as cells in the sheet's XML: a name, a number,
// a date serial.
QByteArray contactRows(int count)
{
    // Numbering starts at 1 and each value follows from the row number, so tests can state a row
    // by hand: row 1 holds 客户1, 13800000000 + 7919 = 13800007919 and 45000 + 1 = 45001. The
    // remainder keeps the third value within 45000 to 45976, so row 977 is back at 45000.
    QByteArray rows;
    for (int r = 1; r <= count; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>客户" + n + "</t></is></c><c r=\"B" + n
                + "\"><v>" + QByteArray::number(13800000000LL + r * 7919LL) + "</v></c><c r=\"C" + n + "\"><v>"
                + QByteArray::number(45000 + r % 977) + "</v></c></row>";
    }
    return rows;
}

// Fixture for the tests that make their own workbook, in the folder the base class gives them.
class XlsxSourceTest : public vq::test::ProgramFolderTest
{
protected:
    // Packs the parts under one fixed name and opens the result. A second call in the same test
    // uses the same path, and tests look for that path in the error text. A null result means that
    // opening was refused, with the reason in `error`; faults inside a sheet show up only when a
    // table is read.
    std::unique_ptr<SheetSource> openParts(const QList<Part> &parts, QString *error)
    {
        const QString path = folder.file(u"made.xlsx"_s);
        makeZip(path, parts);
        return SheetSource::open(path, error);
    }
};

} // namespace

TEST(XlsxSource, ReadsTheSpreadsheetsWorkbook)
{
    expectFixtureWorkbook(u"fixture.xlsx"_s, u"renamed.XLS"_s);
}

TEST(XlsxSource, SheetsAreFoundByTheirNamesAsQueriesWriteThem)
{
    QString error;
    auto source = SheetSource::open(testData(u"sheets/fixture.xlsx"_s), &error);
    ASSERT_TRUE(source) << error.toStdString();
    // The spellings differ in letter case, in the closing "$" and in the single quotes around the
    // name, and each must find a sheet that has rows. What the rows hold is not compared here.
    for (const QString &name : {u"sheet1$"_s, u"Sheet1"_s, u"'Sheet1$'"_s, u"数据"_s}) {
        EXPECT_FALSE(readAll(*source, name).isEmpty()) << name.toStdString();
    }
    QList<QStringList> rows{{u"stale"_s}};
    EXPECT_FALSE(source->readTable(u"Sheet9$"_s, &rows, &error));
    // The message has to carry both the file and the table as it was asked for, so a user with
    // several workbooks can tell which one lacks which sheet.
    EXPECT_TRUE(error.contains(u"fixture.xlsx"_s) && error.contains(u"Sheet9$"_s)) << error.toStdString();
}

// One workbook gathers several legal but less common ways of writing the format. "First" covers
// missing references and shared strings, "Second" covers cell types, styles and the 1904 date
// system.
TEST_F(XlsxSourceTest, ReadsWhatOtherProducersWrite)
{
    // The sheets stand in an order that follows neither sheetId nor r:id, so the table names show
    // which order is used. date1904 moves the start of the date serials: serial 0 is 1904-01-01.
    const QByteArray workbook = "<workbook " + Ns + "><workbookPr date1904=\"1\"/><sheets>"
                                "<sheet name=\"Second\" sheetId=\"2\" r:id=\"rId2\"/>"
                                "<sheet name=\"Chart\" sheetId=\"3\" r:id=\"rId3\"/>"
                                "<sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>";
    // Cells refer to these strings by position, from 0. String 1 is made of two runs, "ri" and "ch
    // ", that join to "rich " with the space kept; the phonetic text beside them is no part of the
    // value. String 2 holds an escaped carriage return.
    const QByteArray shared = "<sst " + Ns + "><si><t>plain</t></si>"
                              "<si><r><t>ri</t></r><r><rPr/><t xml:space=\"preserve\">ch </t></r>"
                              "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
                              "<si><t>a_x000D_b</t></si></sst>";
    // A cell's s attribute is a position in cellXfs, not a format number: s="1" leads to the
    // built-in date format 14, s="2" to the custom format 170 and s="3" to text, 49. Format 170
    // must be seen as a date through its locale prefix and the quoted characters around y and m.
    const QByteArray styles = "<styleSheet " + Ns + "><numFmts count=\"1\">"
                              "<numFmt numFmtId=\"170\" formatCode=\"[$-804]yyyy&quot;年&quot;m&quot;月&quot;\"/>"
                              "</numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                              "<xf numFmtId=\"170\"/><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
    // Row and cell references left out, as some writers do.
    const QByteArray first = sheetXml("<row><c t=\"inlineStr\"><is><t>inline 文本</t></is></c><c><v>42</v></c>"
                                      "<c t=\"s\"><v>1</v></c></row>"
                                      "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>2</v></c><c t=\"s\"><v></v></c>"
                                      "<c t=\"s\"><v>99</v></c></row>",
                                      "x");
    // The sheet starts at B2, so the result needs an empty first row and an empty first cell in
    // the second. I2 has a style but no value and adds nothing, so the row ends at H2 with eight
    // cells.
    const QByteArray second = sheetXml("<row r=\"2\"><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"C2\" t=\"e\"><v>#N/A</v></c>"
                                       "<c r=\"D2\" t=\"str\"><f>A1&amp;\"x\"</f><v>joined</v></c>"
                                       "<c r=\"E2\" s=\"1\"><v>0</v></c><c r=\"F2\" s=\"2\"><v>1</v></c>"
                                       "<c r=\"G2\" s=\"3\"><v>13800138000</v></c>"
                                       "<c r=\"H2\" t=\"d\"><v>2024-03-04T05:06:07</v></c>"
                                       "<c r=\"I2\" s=\"1\" t=\"n\"/></row>");
    QString error;
    // The first three relationships answer to rId1, rId2 and rId3. One worksheet target is
    // relative to the xl folder and the other is absolute from the root of the package; both must
    // lead to their part.
    auto source = openParts(workbookParts(workbook,
                                          {{"worksheet", "worksheets/sheet1.xml"},
                                           {"worksheet", "/xl/worksheets/sheet2.xml"},
                                           {"chartsheet", "chartsheets/sheet1.xml"},
                                           {"sharedStrings", "sharedStrings.xml"},
                                           {"styles", "styles.xml"}},
                                          {{"xl/worksheets/sheet1.xml", first},
                                           {"xl/worksheets/sheet2.xml", second},
                                           {"xl/sharedStrings.xml", shared},
                                           {"xl/styles.xml", styles}}),
                            &error);
    ASSERT_TRUE(source) << error.toStdString();
    // Tables come in the order of the workbook's sheet list. "Chart" is left out, since its
    // relationship is a chartsheet and has no cells to read.
    EXPECT_EQ(source->tableNames(), (QStringList{u"Second$"_s, u"First$"_s}));
    // Cells without a reference take the next column, and rows without a number the next row. In
    // the second row the shared cell with an empty index and the one with index 99 give no text,
    // so the row ends after two cells. The note read afterwards counts one cell: the empty index
    // is not reported.
    QList<QStringList> rows = readAll(*source, u"First$"_s);
    EXPECT_EQ(rows, (QList<QStringList>{{u"inline 文本"_s, u"42"_s, u"rich "_s}, {u"plain"_s, u"a\rb"_s}}))
        << show(rows);
    // The shared string 99 the table lacks is an empty cell, and said.
    EXPECT_EQ(source->readNotes(), u"1 个单元格引用的共享字符串不存在，读作空白"_s);
    rows = readAll(*source, u"Second$"_s);
    // The notes belong to the latest read. The missing string noted for "First$" must be gone once
    // "Second$" has been read.
    EXPECT_EQ(source->readNotes(), QString());
    EXPECT_EQ(rows, (QList<QStringList>{{},
                                        {u""_s, u"TRUE"_s, u"#N/A"_s, u"joined"_s, u"1904-01-01"_s, u"1904-01-02"_s,
                                         u"13800138000"_s, u"2024-03-04 05:06:07"_s}}))
        << show(rows);
}

// "_xHHHH_" in a text stands for one character; anything else stays as it is.
TEST_F(XlsxSourceTest, EscapedCharactersReadAsTheCharactersTheyStandFor)
{
    // Pairs of the text as it stands in the XML and the cell it must read as. The fourth case
    // stays untouched because an escape needs exactly four hex digits and a closing "_": "_x12_"
    // is too short, "_xZZZZ_" is not hex and "_x0041" is never closed.
    const struct
    {
        QByteArray xml;
        QString cell;
    } cases[]{
        {"_x0041__x0042_", u"AB"_s},
        {"a_x000D_b_x000A_", u"a\rb\n"_s},
        {"_x005F_x0041_", u"_x0041_"_s}, // an escaped "_" starts no escape of its own
        {"_x12_ _xZZZZ_ _x0041", u"_x12_ _xZZZZ_ _x0041"_s},
        {"x_x0041_", u"xA"_s},
        // thousands of escapes in one text, each a character
        {QByteArray("x_x0041_").repeated(4000), u"xA"_s.repeated(4000)},
    };
    // The cases share one sheet, one row each in the order of the array, so row i of the result
    // belongs to case i.
    QByteArray rows;
    QList<QStringList> expected;
    for (const auto &c : cases) {
        rows += "<row><c t=\"inlineStr\"><is><t>" + c.xml + "</t></is></c></row>";
        expected.append({c.cell});
    }
    QString error;
    auto source = openParts(workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                          {{"worksheet", "worksheets/sheet1.xml"}},
                                          {{"xl/worksheets/sheet1.xml", sheetXml(rows)}}),
                            &error);
    ASSERT_TRUE(source) << error.toStdString();
    const QList<QStringList> read = readAll(*source, u"S$"_s);
    // The loop below indexes both lists with the same i, so the test stops here if the counts
    // differ.
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read.at(i), expected.at(i)) << "row " << i;
    }
}

TEST(XlsxSource, DamagedWorkbooksGiveAnErrorNamingTheFile)
{
    const QByteArray good = fixtureBytes(u"fixture.xlsx"_s);
    // Changes every 97th byte but leaves the first and last 200 alone, so the file still begins
    // and ends like a zip. XOR with a value other than zero changes each byte it touches.
    QByteArray flipped = good;
    for (qsizetype i = 200; i < flipped.size() - 200; i += 97) {
        flipped[i] = char(flipped[i] ^ 0x5A);
    }
    // A zip keeps its directory at the end, so cutting the file in half loses it, while four bytes
    // leave no more than the signature that marks the file as a zip. The empty and plain text
    // files lack even that.
    expectDamagedFilesFail(u"bad.xlsx"_s, {
                                              {"truncated", good.left(good.size() / 2)},
                                              {"zip signature only", good.left(4)},
                                              {"empty", QByteArray()},
                                              {"not a zip", "just some text\r\n"},
                                              {"damaged inside", flipped},
                                          });
    // Scattered damage may hit only what is never read; what matters is no crash.
    expectDamagedFilesFail(u"bad.xlsx"_s, oneByteDamaged(good, 400), true);
}

// Faults come out at two stages. A zip that is no workbook, a broken workbook part or a sheet
// without its relationship fails on opening; a missing or faulty sheet or shared string part lets
// the file open and fails when the table is read.
TEST_F(XlsxSourceTest, ZipsThatAreNoWorkbookOrHaveBrokenPartsAreRefused)
{
    const QByteArray book = "<workbook " + Ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // `opens` tells which stage must fail: false means open() itself, true means the later
    // readTable(). `reason` is UTF-8 text that the error must contain, either the part's name or a
    // piece of the message.
    struct Case { const char *what; QList<Part> parts; bool opens; const char *reason; };
    const Case cases[] = {
        {"a zip of something else", {{"readme.txt", "hello"}}, false, "不是 Excel 工作簿"},
        {"broken workbook XML", workbookParts("<workbook><sheets>", {}, {}), false, "xl/workbook.xml"},
        {"sheet without its relationship", workbookParts(book, {}, {}), false, "'S'"},
        {"missing sheet part", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}}, {}), true,
         "xl/worksheets/sheet1.xml"},
        {"broken sheet XML", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                           {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}}),
         true, "xl/worksheets/sheet1.xml"},
        {"row number out of range", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                                  {{"xl/worksheets/sheet1.xml",
                                                    sheetXml("<row r=\"99999999\"><c><v>1</v></c></row>")}}),
         true, "超出范围"},
        {"column past the last", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                               {{"xl/worksheets/sheet1.xml",
                                                 sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")}}),
         true, "列号超出范围"},
        {"sheet XML cut inside a cell", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                                      {{"xl/worksheets/sheet1.xml",
                                                        sheetXml(contactRows(2000)).left(40000)}}),
         true, "'xl/worksheets/sheet1.xml' 在第 1 行中途结束"},
        {"a cell whose tags do not match", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                                         {{"xl/worksheets/sheet1.xml",
                                                           sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</c></row>")}}),
         true, "'xl/worksheets/sheet1.xml' 第 1 行："},
        {"shared strings cut", workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}},
                                             {{"xl/worksheets/sheet1.xml", sheetXml("<row><c t=\"s\"><v>0</v></c></row>")},
                                              {"xl/sharedStrings.xml", "<sst " + Ns + "><si><t>cut he"}}),
         true, "'xl/sharedStrings.xml' 在第 1 行中途结束"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        auto source = openParts(c.parts, &error);
        // Stops the test if the wrong stage fails, as the checks after it would then look at the
        // error of another call.
        ASSERT_EQ(bool(source), c.opens) << error.toStdString();
        if (source) {
            QList<QStringList> rows;
            EXPECT_FALSE(source->readTable(u"S$"_s, &rows, &error));
        }
        // `error` holds the text of whichever call failed, open() or readTable(), so the same two
        // checks serve both stages.
        EXPECT_TRUE(error.contains(folder.file(u"made.xlsx"_s))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

// XML that is not well formed, which whole-document parsing read, reads
// as it did: what comes after the fault as the document reader reads it,
// the rows before it once.
TEST_F(XlsxSourceTest, XmlThatIsNotWellFormedReadsAsBefore)
{
    const QByteArray book = "<workbook " + Ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // `after` is put behind the closing tag of the sheet's root, and `last` is what row 301, the
    // one with the fault, must read as. `shared` is left empty where the case needs no shared
    // strings.
    struct Case { const char *what; QByteArray rows; QByteArray shared; QByteArray after; QStringList last; };
    // Three hundred sound rows stand before the fault, so it is met after rows have been read. The
    // literal "\x0b" "b" is split because a hex escape would otherwise take the b as another
    // digit. Each stray byte becomes one U+FFFD, an undeclared entity stays as written, and of two
    // r attributes the first counts: B301 gives an empty A and 5 in B.
    const Case cases[] = {
        {"a control character in a shared string", contactRows(300) + "<row r=\"301\"><c t=\"s\"><v>0</v></c></row>",
         "<sst " + Ns + "><si><t>a\x0b" "b</t></si></sst>", {}, {u"a\vb"_s}},
        {"bytes that are not UTF-8", contactRows(300) + "<row r=\"301\"><c t=\"inlineStr\"><is><t>\xbf\xcd</t></is></c></row>", {}, {},
         {u"\uFFFD\uFFFD"_s}},
        {"an undeclared entity", contactRows(300) + "<row r=\"301\"><c t=\"inlineStr\"><is><t>a&nbsp;b</t></is></c></row>", {}, {},
         {u"a&nbsp;b"_s}},
        {"a repeated attribute", contactRows(300) + "<row r=\"301\"><c r=\"B301\" r=\"A301\"><v>5</v></c></row>", {}, {},
         {u""_s, u"5"_s}},
        {"something after the root", contactRows(300) + "<row r=\"301\"><c r=\"A301\"><v>5</v></c></row>", {}, "<more/>",
         {u"5"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Part> more{{"xl/worksheets/sheet1.xml", sheetXml(c.rows) + c.after}};
        QList<QPair<QByteArray, QByteArray>> relationships{{"worksheet", "worksheets/sheet1.xml"}};
        // The shared string part and its relationship are added together and only where a case has
        // one, so the other cases also show that a workbook without the part opens.
        if (!c.shared.isEmpty()) {
            more.append(Part{"xl/sharedStrings.xml", c.shared});
            relationships.append(qMakePair(QByteArray("sharedStrings"), QByteArray("sharedStrings.xml")));
        }
        QString error;
        auto source = openParts(workbookParts(book, relationships, more), &error);
        ASSERT_TRUE(source) << error.toStdString();
        // Collects the row numbers as they are handed out. They must be 0 to 300 in order, so a
        // row given again or skipped when the reader meets the fault would show here, even if its
        // cells were right.
        QList<qsizetype> given;
        EXPECT_TRUE(source->readRows(u"S$"_s, [&given](qsizetype row, QStringList &) {
            given.append(row);
            return true;
        }, &error)) << error.toStdString();
        QList<qsizetype> each(301);
        std::iota(each.begin(), each.end(), 0);
        EXPECT_EQ(given, each);
        // Reads the same source a second time after readRows(), so the earlier pass must leave
        // nothing behind that changes the result.
        const QList<QStringList> rows = readAll(*source, u"S$"_s);
        EXPECT_EQ(rows.size(), 301);
        EXPECT_EQ(rows.value(0), (QStringList{u"客户1"_s, u"13800007919"_s, u"45001"_s}));
        EXPECT_EQ(rows.value(300), c.last);
    }
}

// A sheet is read as it unpacks: rows come before the rest of the part is
// read, so a caller may stop early, and damage further on is said after
// the rows before it, with the file and the part named; readTable then
// keeps no rows.
TEST_F(XlsxSourceTest, RowsComeAsTheSheetUnpacksAndDamageFurtherOnIsSaid)
{
    const QByteArray book = "<workbook " + Ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray sheet = sheetXml(contactRows(20000));
    const QString path = folder.file(u"made.xlsx"_s);
    // The sheet is the last part, so its packed bytes end just before the
    // zip's directory; damage a few of them near their end.
    makeZip(path, workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}}, {{"xl/worksheets/sheet1.xml", sheet}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Finds the signature of the last directory entry; the length 4 is given so that exactly those
    // four bytes are searched for. The entries before it are short, so stepping back 3000 bytes
    // lands in the packed sheet, the last part stored.
    const qsizetype directory = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
    // Makes sure the sheet packed to a fair size. Without it the subtraction below could reach
    // into another part or before the start of the file.
    ASSERT_GT(directory, 20000);
    for (qsizetype i = directory - 3000; i < directory - 2900; ++i) {
        bytes[i] = char(bytes[i] ^ 0x55);
    }
    // Reading left the position at the end of the file, so without this step the bytes would be
    // appended. The length is unchanged, so the write covers the old content exactly; closing the
    // file then puts it on disk before the source opens it.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    QString error;
    auto source = SheetSource::open(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    // Stopped after two rows: the damage is never reached.
    QList<QStringList> taken;
    // Returning false stops the reading, and a stop asked for by the caller counts as success.
    // After the first row `taken` holds one row and reading goes on; after the second it holds two
    // and ends.
    EXPECT_TRUE(source->readRows(u"S$"_s, [&](qsizetype row, QStringList &cells) {
        EXPECT_EQ(row, taken.size());
        taken.append(cells);
        return taken.size() < 2;
    }, &error)) << error.toStdString();
    EXPECT_EQ(taken, (QList<QStringList>{{u"客户1"_s, u"13800007919"_s, u"45001"_s},
                                          {u"客户2"_s, u"13800015838"_s, u"45002"_s}}))
        << show(taken);
    // Read on: most rows come, then the damage is said.
    qsizetype given = 0;
    // Empties the text first, so that what is checked below comes from this call.
    error.clear();
    EXPECT_FALSE(source->readRows(u"S$"_s, [&](qsizetype, QStringList &) { return ++given, true; }, &error));
    // The damage lies within the last 3000 packed bytes, so more than half of the 20000 rows must
    // arrive before it, but never all of them.
    EXPECT_GT(given, 10000);
    EXPECT_LT(given, 20000);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"xl/worksheets/sheet1.xml"_s)) << error.toStdString();
    // readTable() meets the same damage after thousands of good rows, and must hand back none of
    // them, so that a caller cannot take part of a sheet for the whole.
    QList<QStringList> rows;
    EXPECT_FALSE(source->readTable(u"S$"_s, &rows, &error));
    EXPECT_TRUE(rows.isEmpty());
}

// Numbers as the XML holds them read as the sheet shows them, whether
// their text can be taken as it stands or must be read and written anew.
TEST_F(XlsxSourceTest, NumbersReadAsTheSheetShowsThemWhateverTheirWriting)
{
    const QByteArray book = "<workbook " + Ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Numbers are shown with at most 15 significant digits: 1234567890123456 becomes
    // 1234567890123460, and 0.1234567890123456 rounds up to end in 346. Exponents are written out,
    // needless zeros go and minus zero loses its sign. Text that is no plain number, such as "12 "
    // with its space or full-width digits, comes back as it stands.
    const QList<QPair<QByteArray, QString>> cases = {
        {"13800138000", u"13800138000"_s}, {"0.25", u"0.25"_s},     {"-0.5", u"-0.5"_s},
        {"0", u"0"_s},                     {"-0", u"0"_s},          {"-0.0", u"0"_s},
        {"0.10", u"0.1"_s},                {"00012", u"12"_s},      {".5", u"0.5"_s},
        {"1e5", u"100000"_s},              {"1.", u"1"_s},          {".5", u"0.5"_s},
        {"123456789012345", u"123456789012345"_s},                  {"1234567890123456", u"1234567890123460"_s},
        {"0.1234567890123456", u"0.123456789012346"_s},             {"0.000000000000000001", u"0.000000000000000001"_s},
        {"12 ", u"12 "_s},                 {"１２", u"１２"_s},
    };
    QByteArray rows;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        rows += "<row><c><v>" + cases.at(i).first + "</v></c></row>";
    }
    QString error;
    auto source = openParts(workbookParts(book, {{"worksheet", "worksheets/sheet1.xml"}},
                                          {{"xl/worksheets/sheet1.xml", sheetXml(rows)}}),
                            &error);
    ASSERT_TRUE(source) << error.toStdString();
    const QList<QStringList> read = readAll(*source, u"S$"_s);
    ASSERT_EQ(read.size(), cases.size()) << show(read);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // value(0) gives an empty string for a row without cells, so a lost value fails the
        // comparison and does not stop the program.
        EXPECT_EQ(read.at(i).value(0), cases.at(i).second) << cases.at(i).first.constData();
    }
}

// A table read as the windows read it keeps the columns that hold text, in
// the sheet's order, whatever row first fills one; in a table wider than an
// .xls sheet a column empty in every row is left out and said, a narrower
// one keeps its empty columns as the sheet has them.
TEST_F(XlsxSourceTest, ATableReadAsTheWindowsReadKeepsOnlyTheColumnsThatHoldText)
{
    // `fields` names the columns kept, as F and the column's number from 1; `cells` lists the rows
    // with just those columns, each ending at its last text; `note` is what the user is told about
    // the columns left out.
    struct Case
    {
        const char *what;
        QByteArray rows;
        QStringList fields;
        QList<QStringList> cells;
        QString note;
    };
    // XFD is column 16384. With three columns filled the note counts 16384 - 3 = 16381, with two
    // 16382. The narrow table keeps F3 though C2 is empty. A row given twice is merged into one, a
    // missing row 1 reads as an empty row, and an empty row at the end is dropped. A sheet without
    // text has no fields, no rows and no note.
    const QList<Case> cases{
        {"every column filled", "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>1</v></c></row>",
         {u"F1"_s, u"F2"_s}, {{u"a"_s, u"1"_s}}, {}},
        {"a narrow table's column empty in every row",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"D1\"><v>4</v></c></row>"
         "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"C2\"/></row>",
         {u"F1"_s, u"F2"_s, u"F3"_s, u"F4"_s}, {{u"1"_s, QString(), QString(), u"4"_s}, {QString(), u"2"_s}}, {}},
        {"a wide table's columns empty in every row",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>4</v></c></row>"
         "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"XFD2\"><v>8</v></c></row>",
         {u"F1"_s, u"F2"_s, u"F16384"_s}, {{u"1"_s, QString(), u"4"_s}, {QString(), u"2"_s, u"8"_s}},
         u"有 16381 列没有文字，未列出"_s},
        {"a row given twice, its far cell first",
         "<row r=\"2\"><c r=\"XFD2\"><v>9</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"/>",
         {u"F1"_s, u"F16384"_s}, {{}, {u"1"_s, u"9"_s}}, u"有 16382 列没有文字，未列出"_s},
        {"no cell at all", "<row r=\"1\"><c r=\"C1\"/></row>", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto source = openParts(workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                                    {{"worksheet", "worksheets/sheet1.xml"}},
                                                    {{"xl/worksheets/sheet1.xml", sheetXml(c.rows)}}),
                                      &error);
        ASSERT_TRUE(source) << error.toStdString();
        vq::db::SheetTable rows;
        // Receives the columns that were kept. The field names and the note are both worked out
        // from this list, so they agree with the cells in `rows`.
        QList<qsizetype> columns;
        ASSERT_TRUE(vq::db::ReadTableRows(*source, u"S"_s, &rows, &error, nullptr, &columns)) << error.toStdString();
        EXPECT_EQ(vq::db::ColumnFields(columns), c.fields);
        EXPECT_EQ(rows.toList(), c.cells);
        EXPECT_EQ(vq::db::EmptyColumnsNote(columns), c.note);
        QFile::remove(folder.file(u"made.xlsx"_s));
    }
}

TEST_F(XlsxSourceTest, ARowsCellsGivenOutOfOrderReadInColumnOrderTheLaterOfAColumnGivenTwice)
{
    // C1 before A1, and C1 again after: the row reads A..C with the later C
    const QByteArray rows = "<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c>"
                            "<c r=\"C1\"><v>33</v></c></row>"
                            "<row r=\"2\"><c r=\"XFD2\"><v>9</v></c><c r=\"B2\"><v>2</v></c></row>";
    QString error;
    const auto source = openParts(workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                                {{"worksheet", "worksheets/sheet1.xml"}},
                                                {{"xl/worksheets/sheet1.xml", sheetXml(rows)}}),
                                  &error);
    ASSERT_TRUE(source) << error.toStdString();
    // As plain lists a row is filled up to its last text, so one value in XFD makes 16384 entries.
    // Positions count from 0: B is 1 and XFD is 16383. The null strings between compare equal to
    // empty ones.
    QStringList far(16384);
    far[1] = u"2"_s;
    far[16383] = u"9"_s;
    const QList<QStringList> expected{{u"1"_s, QString(), u"33"_s}, far};
    EXPECT_EQ(readAll(*source, u"S$"_s), expected);
    // The second way of reading gives a row as pairs of column and text, without the gaps. The
    // order by column and the rule for a repeated column must hold here too.
    QList<QList<std::pair<qsizetype, QString>>> cells;
    ASSERT_TRUE(source->readCells(
        u"S$"_s,
        [&](qsizetype, vq::db::SheetCells &row) {
            // The entry is added before the cells are copied, so a row without cells would still
            // show up as an empty list.
            cells.emplaceBack();
            for (const vq::db::SheetCell &cell : row)
                cells.back().append({cell.column, cell.text});
            return true;
        },
        &error))
        << error.toStdString();
    // The row with XFD2 written first has two pairs here, against 16384 entries in the list above,
    // and C1 appears once, with its later value 33.
    const QList<QList<std::pair<qsizetype, QString>>> given{{{0, u"1"_s}, {2, u"33"_s}}, {{1, u"2"_s}, {16383, u"9"_s}}};
    EXPECT_EQ(cells, given);
}

namespace {

// Appends the lowest `bytes` bytes of the value, least significant first, as zip fields are
// stored: 0x04034b50 in four bytes gives 50 4b 03 04, which is "PK" and two control bytes. Higher
// bits are dropped without notice, so the caller must choose a width that holds the value.
void putLe(QByteArray *out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->append(char((value >> (8 * i)) & 0xff));
}

// A zip of stored parts whose directory says of the part named `big` what a
// zip64 directory says of a part of `bigSize` bytes: its 32-bit size field
// all ones, the size in the zip64 extra field.
QByteArray zipClaiming(const QList<Part> &parts, const char *big, quint64 bigSize)
{
    // The local headers with their data and the directory grow side by side in one pass, and are
    // joined at the end. As the local part comes first, an offset into `local` is also the offset
    // in the finished zip.
    QByteArray local, directory;
    for (const Part &part : parts) {
        const QByteArray name(part.name);
        const QByteArray &data = part.data;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const bool claiming = name == big;
        // Taken before the header is appended, since the directory entry has to point at the start
        // of the local header.
        const qsizetype offset = local.size();
        putLe(&local, 0x04034b50, 4);
        putLe(&local, 20, 2); // version needed
        putLe(&local, 0, 2);  // flags
        putLe(&local, 0, 2);  // stored
        putLe(&local, 0, 4);  // time and date
        putLe(&local, crc, 4);
        // Stored data is not packed, so both size fields hold the same number. The local header
        // gives the real size even for the part named `big`; the claim is made in the directory
        // alone.
        putLe(&local, quint64(data.size()), 4);
        putLe(&local, quint64(data.size()), 4);
        putLe(&local, quint64(name.size()), 2);
        putLe(&local, 0, 2);
        local += name + data;
        putLe(&directory, 0x02014b50, 4);
        putLe(&directory, 45, 2); // made by
        putLe(&directory, claiming ? 45 : 20, 2);
        putLe(&directory, 0, 2);
        putLe(&directory, 0, 2);
        putLe(&directory, 0, 4);
        putLe(&directory, crc, 4);
        putLe(&directory, quint64(data.size()), 4);
        // All ones in a 32-bit size field sends the reader to the zip64 extra field for the real
        // number. The packed size before it stays true, so the data can still be found.
        putLe(&directory, claiming ? 0xffffffffU : quint64(data.size()), 4);
        putLe(&directory, quint64(name.size()), 2);
        // The extra field takes 12 bytes: two for its id, two for its length and eight for the
        // size. This count must match what is written after the name, or the next entry would be
        // read from the wrong place.
        putLe(&directory, claiming ? 12 : 0, 2); // extra
        putLe(&directory, 0, 2);                  // comment
        putLe(&directory, 0, 2);                  // disk
        putLe(&directory, 0, 2);                  // internal attributes
        putLe(&directory, 0, 4);                  // external attributes
        putLe(&directory, quint64(offset), 4);
        directory += name;
        if (claiming) {
            // A zip64 extra field holds values only for the header fields set to all ones. Here
            // that is the unpacked size alone, hence a length of 8.
            putLe(&directory, 0x0001, 2);
            putLe(&directory, 8, 2);
            putLe(&directory, bigSize, 8);
        }
    }
    QByteArray zip = local + directory;
    // The end record closes the zip. It gives the number of entries twice, for this disk and in
    // total, then the size of the directory and where it starts, which is the length of the local
    // part.
    putLe(&zip, 0x06054b50, 4);
    putLe(&zip, 0, 4);
    putLe(&zip, quint64(parts.size()), 2);
    putLe(&zip, quint64(parts.size()), 2);
    putLe(&zip, quint64(directory.size()), 4);
    putLe(&zip, quint64(local.size()), 4);
    putLe(&zip, 0, 2);
    return zip;
}

} // namespace

// A part whose zip64 directory entry says it unpacks past the cap is refused
// with the size the directory gives, not the all-ones field before it.
TEST_F(XlsxSourceTest, AZip64PartPastTheCapIsRefusedWithItsTrueSize)
{
    const QString path = folder.file(u"大.xlsx"_s);
    // The part holds a few bytes and merely claims 2861 MB, so the test needs no large file. The
    // cast comes before the shift because 2861 << 20 does not fit an int. The size would fit 32
    // bits, so a reader that took the all-ones field at its word would report about 4096 MB and
    // the message below would differ.
    writeBytes(path, zipClaiming(workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                               {{"worksheet", "worksheets/sheet1.xml"}},
                                               {{"xl/worksheets/sheet1.xml", sheetXml("<row><c><v>1</v></c></row>")}}),
                                 "xl/worksheets/sheet1.xml", quint64(2861) << 20));
    QString error;
    const auto source = SheetSource::open(path, &error);
    // Opening succeeds, since the size of a sheet part matters only once its table is read.
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows;
    EXPECT_FALSE(source->readTable(u"S"_s, &rows, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"工作簿部件 'xl/worksheets/sheet1.xml' 过大（解压后 2861 MB，最多 1024 MB）"_s))
        << error.toStdString();
}
