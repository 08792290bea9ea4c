// SPDX-License-Identifier: GPL-3.0-or-later
// Workbooks and text files reached through the layer: as connections of
// their own, and as references inside statements on an Access database.
#include "AppSchemaFixture.h"
#include "DbTestUtil.h"
#include "SheetFixtures.h"
#include "SheetSource.h"
#include "XlsxParts.h"
#include "db_Ado.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::execute;
using vq::test::queryRows;

namespace {

// ext carries its own dot, so ".xls" gives "sheets/fixture.xls". WorkbookAsAConnection holds both
// formats to one set of expected values, so a change to one fixture has to be made in the other
// too.
QString workbook(const QString &ext)
{
    return vq::test::testData(u"sheets/fixture"_s + ext);
}

// Builds the connection string for a workbook. With header false (HDR=NO) the columns are named
// F1, F2 and so on and the heading row comes back as data; with true the first row gives the
// names.
QString excelConnection(const QString &file, bool header = false)
{
    // Only the suffix picks the provider, and the comparison is case-sensitive: "a.xlsx" takes the
    // Ace string, while every other name, "a.XLSX" included, takes the Jet one.
    if (file.endsWith(u".xlsx"_s))
        return u"Provider=Microsoft.Ace.Oledb.12.0; Data Source=\"%1\"; Extended Properties=\"Excel 12.0 Xml;HDR=%2;IMEX=1\";"_s
            .arg(file, header ? u"YES"_s : u"NO"_s);
    return u"Provider=Microsoft.Jet.Oledb.4.0; Data Source=\"%1\"; Extended Properties=\"Excel 8.0; HDR=%2; IMEX=1\";"_s
        .arg(file, header ? u"YES"_s : u"NO"_s);
}

// Returns void because ASSERT_TRUE needs it. A failed open marks the test as failed but leaves
// only this helper, so the caller still runs on. The bytes are flushed when f is destroyed at the
// end, before the caller reads the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test a new database with the application's tables and an open connection to it. Tests
// that open a workbook or a text folder directly make a second connection of their own.
class SourcesTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        file = folder.file(u"data.mdb"_s);
        // The file and its tables have to be there before Open; the statements below use 名片信息表 and
        // 短信发送表 without creating them.
        vq::test::createAppDatabase(file);
        data.Open(AccessConnectionString(file));
    }
    QString file;
    AdoConnection data;
};

TEST_F(SourcesTest, WorkbookAsAConnection)
{
    for (const QString &ext : {u".xls"_s, u".xlsx"_s}) {
        SCOPED_TRACE(ext.toStdString());
        TDBAdoEngine engine;
        engine.Open({u"conn="_s + excelConnection(workbook(ext))});
        QStringList tables;
        engine.GetTables(u"TABLE"_s, tables);
        EXPECT_EQ(tables, vq::test::sheets::workbookTables());
        QStringList fields;
        engine.GetTableFields(u"Sheet1$"_s, fields);
        EXPECT_EQ(fields, QStringList({u"F1"_s, u"F2"_s, u"F3"_s, u"F4"_s, u"F5"_s, u"F6"_s}));
        QList<QStringList> rows;
        // Each entry of row is a "name=value" text. Returning false lets the query go on to the
        // next row, which the check for three or more rows relies on.
        engine.ExecuteQuery(u"select F1, F2, F3 from [Sheet1$]"_s, [&](void *, const QStringList &row) {
            rows.append(row);
            return false;
        });
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(rows.at(0), QStringList({u"F1=姓名"_s, u"F2=手机号码"_s, u"F3=编号"_s}));
        // IMEX=1 is in the connection string, and the values are expected as texts: 007 keeps its
        // zeros and the phone number all its digits.
        EXPECT_EQ(rows.at(1), QStringList({u"F1=张三"_s, u"F2=13800138000"_s, u"F3=007"_s}));
        // the preview of the import dialog
        EXPECT_EQ(engine.ExecuteQuery(u"select top 6 F1,F2 from [Sheet1$]"_s), 6);
        EXPECT_EQ(engine.ExecuteQuery(u"select F2 from [Sheet1$] where F1 = '李四'"_s), 1);
    }
}

TEST_F(SourcesTest, WorkbookWithHeaderNamesColumnsByTheFirstRow)
{
    AdoConnection c;
    c.Open(excelConnection(workbook(u".xlsx"_s), true));
    // The heading row is now used up as names, so it can be selected by and is no longer among the
    // rows.
    EXPECT_EQ(queryRows(c, u"select 手机号码, 编号 from [Sheet1$] where 姓名 = '张三'"_s),
              QStringList{u"手机号码=13800138000|编号=007"_s});
}

TEST_F(SourcesTest, MissingOrDamagedWorkbookNamesTheFile)
{
    const QString broken = folder.file(u"broken.xls"_s);
    // The length is given by hand: 4 bytes and the 10 characters of " truncated" make 14. The
    // blank after \xE0 also ends the hex escape, which would otherwise take in any hex digit that
    // followed.
    writeFile(broken, QByteArray("\xD0\xCF\x11\xE0 truncated", 14));
    for (const QString &path : {folder.file(u"missing.xlsx"_s), broken}) {
        AdoConnection c;
        try {
            c.Open(excelConnection(path));
            // Reached only when Open throws nothing. FAIL leaves the whole test, so a failure on
            // the missing file means the broken one is not tried.
            FAIL() << path.toStdString();
        } catch (const EDBError &e) {
            // Only the file name is looked for, so the check does not depend on how the message
            // writes the folder.
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
        }
    }
}

TEST_F(SourcesTest, InsertFromATextFileReference)
{
    writeFile(folder.file(u"temp.txt"_s), "13800000001\r\n13800000002\r\n13800000003\r\n");
    // Inside a statement the table [temp#txt] stands for the file temp.txt, with # in place of the
    // dot. The four values go into one arg call, which replaces all places in a single pass, so a
    // "%2" inside a value would not be replaced again.
    const QString sql = u"insert into 名片信息表(手机号码,录入时间,修改时间,类别) select [temp#txt].F1, %1, %2, %3 "
                        u"from [text;HDR=NO;DATABASE=%4].[temp#txt]"_s
                            .arg(u"'2024-01-01 10:00:00'"_s, u"'2024-01-01 10:00:00'"_s, u"'朋友'"_s,
                                 folder.path() + u"\\"_s);
    EXPECT_EQ(execute(data, sql), 3);
    EXPECT_EQ(queryRows(data, u"select 手机号码, 类别 from 名片信息表 order by 记录编号"_s),
              QStringList({u"手机号码=13800000001|类别=朋友"_s, u"手机号码=13800000002|类别=朋友"_s,
                           u"手机号码=13800000003|类别=朋友"_s}));
    // the temporary table is gone after the statement
    EXPECT_EQ(queryRows(data, u"select count(*) as n from temp.sqlite_master"_s), QStringList{u"n=0"_s});
}

TEST_F(SourcesTest, ImportFromASheetReference)
{
    // HDR=NO makes the heading row a row of data, so the statement itself must drop it with F1 <>
    // '姓名'. Rows without a phone number go as well, which leaves three.
    const QString sql = u"insert into 名片信息表(姓名,手机号码) select F1, F2 from "
                        u"[Excel 8.0;HDR=NO;IMEX=1;Database=%1].[Sheet1$] where F2 is not null and F1 <> '姓名'"_s
                            .arg(workbook(u".xls"_s));
    EXPECT_EQ(execute(data, sql), 3);
    // A number of 13 digits has to arrive digit for digit, not rounded or in exponent form.
    EXPECT_EQ(queryRows(data, u"select 手机号码 from 名片信息表 where 姓名 = '赵六'"_s),
              QStringList{u"手机号码=1234567890123"_s});
}

TEST_F(SourcesTest, SelectIntoTextWritesTheFile)
{
    execute(data, u"insert into 短信发送表(手机号码, 发送内容, 提交时间, 发送结果, 段数) values('13800138000', '你好', '2024-01-01 10:00:00', '成功', 1)"_s);
    const QString sql = u"select 手机号码, 段数, 发送内容, 提交时间, 发送结果 into [Text;DATABASE=%1].[导出.txt] "
                        u"from 短信发送表 where 1=1"_s.arg(folder.path());
    // The result counts the rows exported, not the lines of the file: 1 here, although the file
    // also gets a heading line.
    EXPECT_EQ(execute(data, sql), 1);
    QString error;
    auto text = SheetSource::open(folder.file(u"导出.txt"_s), &error);
    ASSERT_TRUE(text) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(text->readTable(text->tableNames().first(), &rows, &error)) << error.toStdString();
    // SheetSource is read without a header setting, so the column names come back as the first
    // row, and the number 1 as the text "1".
    EXPECT_EQ(rows, QList<QStringList>({{u"手机号码"_s, u"段数"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s},
                                        {u"13800138000"_s, u"1"_s, u"你好"_s, u"2024-01-01 10:00:00"_s, u"成功"_s}}));

    // and on to a workbook, as the export does
    const QString book = folder.file(u"导出.xls"_s);
    // The source reference sets no HDR. Cells equal to rows show that its first line was taken as
    // names; otherwise a row F1, F2 and so on would stand above it in the sheet.
    execute(data, u"select * into [Excel 8.0;HDR=YES;Database=%1].[sheet1] from [Text;Database=%2].[导出#txt]"_s.arg(
                      book, folder.path()));
    auto sheet = SheetSource::open(book, &error);
    ASSERT_TRUE(sheet) << error.toStdString();
    // The statement names the target sheet1, but a worksheet is listed with a $ after its name.
    EXPECT_EQ(sheet->tableNames(), QStringList{u"sheet1$"_s});
    QList<QStringList> cells;
    ASSERT_TRUE(sheet->readTable(u"sheet1$"_s, &cells, &error)) << error.toStdString();
    EXPECT_EQ(cells, rows);
}

// A folder or file named with the characters a statement gives a meaning
// to is written as one name by OutsideTable, both as the target of an
// export and as the source it is read back from.
TEST_F(SourcesTest, OutsideTablesInFoldersNamedWithBracketsQuotesAndSemicolons)
{
    execute(data, u"insert into 短信发送表(手机号码, 发送内容, 提交时间, 发送结果, 段数) values('13800138000', '你好', '2024-01-01 10:00:00', '成功', 1)"_s);
    // Each name would break a reference pasted together by hand. "a;Database=b", for one, would
    // end its property and begin a second Database naming b, which is why the loop ends by looking
    // for a file b.
    const QString names[] = {u"备份[2024]"_s, u"a]]b]"_s, u"[x"_s, u"O'Brien"_s, u"a;Database=b"_s, u"q\"u\"ote"_s};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString dir = folder.file(name);
        ASSERT_TRUE(QDir().mkpath(dir));
        // For Text the place is the folder and the table is the file, so 导出]x#txt becomes 导出]x.txt
        // in dir. For Excel below, the place is the workbook itself and the table is the sheet.
        EXPECT_EQ(execute(data, u"select 手机号码, 发送内容 into "_s + OutsideTable(u"Text"_s, dir, u"导出]x#txt"_s)
                                    + u" from 短信发送表"_s),
                  1);
        ASSERT_TRUE(QFile::exists(dir + u"/导出]x.txt"_s));
        const QString book = dir + u"/导出[1].xls"_s;
        EXPECT_EQ(execute(data, u"select * into "_s + OutsideTable(u"Excel 8.0;HDR=YES"_s, book, u"sheet1"_s)
                                    + u" from "_s + OutsideTable(u"Text"_s, dir, u"导出]x#txt"_s)),
                  1);
        QString error;
        auto sheet = SheetSource::open(book, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        QList<QStringList> cells;
        ASSERT_TRUE(sheet->readTable(u"sheet1$"_s, &cells, &error)) << error.toStdString();
        EXPECT_EQ(cells, QList<QStringList>({{u"手机号码"_s, u"发送内容"_s}, {u"13800138000"_s, u"你好"_s}}));
        // nothing was written beside the folder
        EXPECT_FALSE(QFile::exists(folder.file(u"b"_s)));
    }
}

// A sheet's table keeps every column up to its last that holds text, the
// empty ones too, as long as a table may have that many; a sheet wider than
// that (a cell in XFD) keeps the columns that hold text, each under its own
// name, its header's with HDR=YES. Either way an empty cell reads empty,
// both for a workbook opened as a connection and one referred to inside a
// statement.
TEST_F(SourcesTest, ASheetTableKeepsItsColumnsOrWhenWiderThanATableThoseThatHoldText)
{
    namespace xlsx = vq::test::xlsx;
    struct Case
    {
        const char *what;
        QByteArray far; // the last column's letters
        // The field's name under HDR=NO, numbered by its place in the sheet: XFD is 24 * 676 + 6 *
        // 26 + 4 = 16384, hence F16384.
        QString farField;
        QStringList fields;
    };
    // Both sheets hold text in A, C and the far column. The narrow one keeps the empty F2 and F4;
    // the wide one leaves its gaps out, yet the remaining names keep their sheet positions and are
    // not renumbered.
    const QList<Case> cases{
        {"a narrow sheet", "E", u"F5"_s, {u"F1"_s, u"F2"_s, u"F3"_s, u"F4"_s, u"F5"_s}},
        {"a sheet reaching XFD", "XFD", u"F16384"_s, {u"F1"_s, u"F3"_s, u"F16384"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString book = folder.file(u"宽.xlsx"_s);
        // Both cases use the same path, so the workbook of the case before is removed first.
        QFile::remove(book);
        const QByteArray far = c.far;
        // Row 2 has no cell in C, which makes 备注 the empty value checked below. Its phone number
        // is stored as a number, while the other cells are inline text.
        xlsx::makeZip(book, xlsx::workbookParts(
                                "<workbook " + xlsx::Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                {{"worksheet", "worksheets/sheet1.xml"}},
                                {{"xl/worksheets/sheet1.xml",
                                  xlsx::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                                                 "<c r=\"C1\" t=\"inlineStr\"><is><t>备注</t></is></c>"
                                                 "<c r=\"" + far + "1\" t=\"inlineStr\"><is><t>手机号码</t></is></c></row>"
                                                 "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张三</t></is></c>"
                                                 "<c r=\"" + far + "2\"><v>13800138000</v></c></row>")}}));
        AdoConnection plain;
        plain.Open(excelConnection(book));
        auto rs = plain.Execute(u"select * from [S$]"_s);
        QStringList fields;
        for (int i = 0; i < rs->FieldCount(); ++i)
            fields.append(rs->FieldName(i));
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(queryRows(plain, u"select F1, F3, %1 from [S$] where F1 = '张三'"_s.arg(c.farField)),
                  QStringList{u"F1=张三|F3=|%1=13800138000"_s.arg(c.farField)});
        AdoConnection named;
        named.Open(excelConnection(book, true));
        EXPECT_EQ(queryRows(named, u"select 姓名, 备注, 手机号码 from [S$]"_s),
                  QStringList{u"姓名=张三|备注=|手机号码=13800138000"_s});
        EXPECT_EQ(execute(data, u"insert into 名片信息表(姓名,手机号码) select F1, %1 from "
                                u"[Excel 12.0 Xml;HDR=NO;IMEX=1;Database=%2].[S$] where F1 <> '姓名'"_s
                                    .arg(c.farField, book)),
                  1);
        EXPECT_EQ(queryRows(data, u"select 手机号码 from 名片信息表 where 姓名 = '张三'"_s),
                  QStringList{u"手机号码=13800138000"_s});
        // Empties the table so that the next case finds only its own row for 张三.
        execute(data, u"delete from 名片信息表"_s);
    }
}

// A sheet with more columns holding text than a table may have is refused
// in words naming the file and the table as the statement names it, opened
// as a connection and referred to inside a statement alike; the statement
// changes nothing.
TEST_F(SourcesTest, ASheetWithMoreColumnsHoldingTextThanATableMayHaveIsRefusedNamingFileAndTable)
{
    namespace xlsx = vq::test::xlsx;
    const QString book = folder.file(u"宽.xlsx"_s);
    // The 2001 cells carry no reference of their own, so they count on from column A, one more
    // than the 2000 named in the message.
    xlsx::makeZip(book, xlsx::workbookParts(
                            "<workbook " + xlsx::Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                            {{"worksheet", "worksheets/sheet1.xml"}},
                            {{"xl/worksheets/sheet1.xml",
                              xlsx::sheetXml("<row r=\"1\">"
                                             + QByteArray("<c t=\"inlineStr\"><is><t>h</t></is></c>").repeated(2001)
                                             + "</row>")}}));
    const QString refused =
        u"无法读取文件 '%1'：表 'S$' 有 2001 列写有文字，最多能读取 2000 列。"_s.arg(QDir::toNativeSeparators(book));
    // Gives the error's text, or "read" when nothing was thrown, so a statement that wrongly
    // succeeds shows up as a mismatch. Both returns must be QString for the lambda's type to be
    // deduced.
    const auto said = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const EDBError &e) {
            return e.message();
        }
        return u"read"_s;
    };
    AdoConnection plain;
    // Open stands outside said: the workbook itself opens, and the refusal comes only when a
    // statement names the sheet.
    plain.Open(excelConnection(book));
    EXPECT_EQ(said([&] { plain.Execute(u"select * from [S$]"_s); }), refused);
    EXPECT_EQ(said([&] {
                  execute(data, u"insert into 名片信息表(姓名,手机号码) select F1, F2 from "
                                u"[Excel 12.0 Xml;HDR=NO;IMEX=1;Database=%1].[S$]"_s.arg(book));
              }),
              refused);
    EXPECT_EQ(queryRows(data, u"select count(*) as n from 名片信息表"_s), QStringList{u"n=0"_s});
}

TEST_F(SourcesTest, WorkbookSheetsToText)
{
    // what the workbook-to-text conversion runs on a workbook connection
    AdoConnection c;
    c.Open(excelConnection(workbook(u".xlsx"_s)));
    const QString temp = folder.path();
    EXPECT_EQ(execute(c, u"select * into [Text;Database=%1].[数据$.txt] from [数据$]"_s.arg(temp)), 3);
    // The name is joined on without a separator, so folder.path() must end in one for this to be
    // the exported file.
    QFile f(temp + u"数据$.txt"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The source has HDR=NO, so the generated names F1 to F3 become the heading line, and the
    // sheet's own first row follows as data.
    EXPECT_TRUE(f.readAll().startsWith("\"F1\",\"F2\",\"F3\"\r\n"));
}

TEST_F(SourcesTest, TextFolderConnection)
{
    const QString dir = folder.file(u"txt"_s);
    QDir().mkpath(dir);
    // One file is split by tabs and the other by commas. The connection says TabDelimited, yet the
    // .csv is still expected to come apart at its commas.
    writeFile(dir + u"/list.txt"_s, "a\tb\r\n1\t2\r\n");
    writeFile(dir + u"/other.csv"_s, "x,y\r\n3,4\r\n");
    TDBAdoEngine engine;
    // The data source is the folder, not a file: each file in it is a table, listed with # for the
    // dot of its name.
    engine.Open({u"conn=Provider=Microsoft.Jet.Oledb.4.0;Data Source=\"%1\";Extended Properties=\"Text;HDR=NO;Format=TabDelimited\""_s.arg(dir)});
    QStringList tables;
    engine.GetTables(u"TABLE"_s, tables);
    EXPECT_EQ(tables, QStringList({u"list#txt"_s, u"other#csv"_s}));
    QStringList fields;
    // The table is list#txt; asking in capitals checks that names are matched without regard to
    // case.
    engine.GetTableFields(u"LIST#TXT"_s, fields);
    EXPECT_EQ(fields, QStringList({u"F1"_s, u"F2"_s}));
    QStringList rows;
    engine.ExecuteQuery(u"select F1, F2 from [other#csv]"_s, [&](void *, const QStringList &row) {
        rows.append(row.join(u','));
        return false;
    });
    // With HDR=NO the line x,y is an ordinary row and not the column names.
    EXPECT_EQ(rows, QStringList({u"F1=x,F2=y"_s, u"F1=3,F2=4"_s}));
}

} // namespace
