// SPDX-License-Identifier: GPL-3.0-or-later
// Workbooks made to cost a reader far more memory than the cells they hold:
// each is read in a child process whose address space is held to 1 GB
// beyond what it had (a few, made smaller to be quick, to less), and must be
// read there or refused in words naming the file and why.
#include "SheetFixtures.h"
#include "AddressSpaceCap.h"
#include "WideWorkbook.h"
#include "XlsxParts.h"

#include "AdoHelper.h"
#include "CardRows.h"
#include "ReadWork.h"
#include "db_Base.h"
#include "SheetSource.h"
#include "TestProgramFolder.h"
#include "XlsWriter.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <type_traits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;
using namespace vq::test::xlsx;
using vq::db::SheetSource;

namespace {

// What a read of every table of the file in a child process came to:
// "read" and the notes and a summary of each table, or the reader's
// message; "died" when the child did not end by itself (a failed
// allocation, a crash).
// How a shape is read: whole (readTable), as the windows read a sheet
// (ReadTableRows, keeping the columns that hold text), for its numbers as
// 载入号码 reads a file (FileNumbers), or as a table of the data layer (a
// workbook opened as a connection: its fields, rows and first row).
enum class Read { Whole, AsWindows, Numbers, AsConnection };

// What a connection to the workbook sees of each table: " S$: 3 rows,
// fields F1 F2, first 1 a" (a field list of more than four says its count,
// first and last).
QString readAsConnection(const QString &path, const QStringList &tables)
{
    QString said = u"read"_s;
    try {
        vq::db::AdoConnection data;
        data.Open(u"Provider=Microsoft.Ace.Oledb.12.0; Data Source=\"%1\"; Extended Properties=\"Excel 12.0 "
                  u"Xml;HDR=NO;IMEX=1\";"_s.arg(path));
        for (const QString &table : tables) {
            const QString from = u" from ["_s + table + u']';
            const auto count = data.Execute(u"select count(*)"_s + from);
            const auto rows = data.Execute(u"select *"_s + from);
            QStringList fields, first;
            for (int i = 0; i < rows->FieldCount(); ++i) {
                fields.append(rows->FieldName(i));
                if (!rows->Eof() && !rows->Text(i).isEmpty())
                    first.append(rows->Text(i));
            }
            const QString fieldList = fields.size() <= 4 ? fields.join(u' ')
                                                         : u"%1 from %2 to %3"_s.arg(fields.size())
                                                               .arg(fields.constFirst(), fields.constLast());
            said += u" %1: %2 rows, fields %3, first %4"_s.arg(table, count->Text(0), fieldList, first.join(u' '));
        }
    } catch (const vq::db::EDBError &e) {
        return e.message();
    }
    return said;
}

// What a read of every table of the file comes to, as readUnderCap says
// it (run in its child).
QString readAndSay(const QString &path, Read how)
{
    QString said;
    QString error;
    const auto source = SheetSource::open(path, &error);
    if (how == Read::Numbers) {
        try {
            said = u"read %1 numbers"_s.arg(vq::cards::FileNumbers(path).numbers.size());
        } catch (const std::exception &e) {
            said = QString::fromUtf8(e.what());
        }
    } else if (!source) {
        said = error;
    } else if (how == Read::AsConnection) {
        said = readAsConnection(path, source->tableNames());
    } else {
        said = u"read"_s;
        for (const QString &table : source->tableNames()) {
            QList<QStringList> rows;
            if (how == Read::AsWindows) {
                // as every window reads a sheet: only the columns that
                // hold text are kept
                QList<qsizetype> columns;
                vq::db::SheetTable kept;
                if (!vq::db::ReadTableRows(*source, table, &kept, &error, nullptr, &columns)) {
                    said = error;
                    break;
                }
                said += u" %1: %2 rows, %3 wide, %4 cells, columns %5"_s.arg(table)
                            .arg(kept.size())
                            .arg(kept.width())
                            .arg(kept.filled())
                            .arg(vq::db::ColumnFields(columns).join(u' '));
                continue;
            }
            if (!source->readTable(table, &rows, &error)) {
                said = error;
                break;
            }
            qsizetype cells = 0;
            for (const QStringList &row : std::as_const(rows)) {
                for (const QString &cell : row) {
                    cells += cell.isEmpty() ? 0 : 1;
                }
            }
            said += u" %1: %2 rows, %3 wide, %4 cells, last %5 long; %6"_s.arg(table)
                        .arg(rows.size())
                        .arg(SheetSource::tableWidth(rows))
                        .arg(cells)
                        .arg(rows.isEmpty() || rows.last().isEmpty() ? 0 : rows.last().last().size())
                        .arg(source->readNotes());
        }
    }
    return said;
}

QString readUnderCap(const QString &path, const QString &outcome, qint64 cap, Read how)
{
    const qint64 base = vq::test::AddressSpaceCap::Mapped();
    if (base < 0) {
        return u"no /proc"_s;
    }
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{rlim_t(base + cap), rlim_t(base + cap)};
        ::setrlimit(RLIMIT_AS, &limit);
        // A failed allocation that throws ends the child here as well:
        // caught further up, the child would run on through the rest of
        // the test beside the parent, over the same files.
        try {
            const QString said = readAndSay(path, how);
            QFile file(outcome);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(said.toUtf8());
                file.close();
            }
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return u"died"_s;
    }
    QFile file(outcome);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"no outcome"_s;
}

// A workbook of one sheet (and the shared strings and styles given).
QList<Part> oneSheet(const Part &sheet, const QList<Part> &more = {},
                     const QByteArray &workbook = "<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/>"
                                                  "</sheets></workbook>")
{
    return workbookParts(workbook,
                         {{"worksheet", "worksheets/sheet1.xml"},
                          {"sharedStrings", "sharedStrings.xml"},
                          {"styles", "styles.xml"}},
                         QList<Part>{sheet} + more);
}

const QByteArray SheetHead = "<worksheet " + Ns + "><sheetData>";
const QByteArray SheetTail = "</sheetData></worksheet>";

// Rows 1 to `count` with a cell in column A, the first also one in XFD.
Part wideSheet(int count)
{
    return {"xl/worksheets/sheet1.xml",
            SheetHead + "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\" t=\"inlineStr\"><is><t>far</t></is></c></row>",
            "<row><c><v>2</v></c></row>", count - 1, SheetTail};
}

// A sheet of one row whose data is followed by `depth` elements nested one
// in the other, each named by `length` bytes: well-formed, on its second
// line.
Part deepNames(int depth, qsizetype length)
{
    const QByteArray name = "n" + QByteArray(length - 1, 'x');
    return {"xl/worksheets/sheet1.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + SheetHead
                + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c><c r=\"B1\"><v>13800138000</v></c></row>"
                  "</sheetData>",
            "<" + name + ">", depth, ("</" + name + ">").repeated(depth) + "</worksheet>"};
}

// A row of a cell and 63 tags, the i-th with i short attributes and then
// one of a name of `nameLength` bytes and a value of `valueLength`.
Part longAttributes(qsizetype nameLength, qsizetype valueLength)
{
    QByteArray tags;
    for (int i = 0; i < 63; ++i) {
        tags += "<x";
        for (int k = 0; k < i; ++k) {
            tags += " a" + QByteArray::number(k) + "=\"1\"";
        }
        tags += " n" + QByteArray(nameLength - 1, 'n') + "=\"" + QByteArray(valueLength, 'v') + "\"/>";
    }
    return {"xl/worksheets/sheet1.xml", SheetHead + "<row><c><v>1</v></c>" + tags + "</row>" + SheetTail};
}

// A sheet part past what is read whole again (17 MB of rows) after
// `before` (on the lines after an XML declaration) and the sheet's start.
Part largeAfter(const QByteArray &before)
{
    return {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?>\n" + before + SheetHead,
            "<row><c><v>2</v></c></row>\n", 650000, SheetTail};
}

struct Shape
{
    const char *what;
    std::function<void(const QString &path)> make;
    // Words the outcome holds: the refusal's, or the read's summary.
    QStringList said;
    qint64 capMb = 1024; // the memory the read may take
    Read how = Read::Whole;
};

// An .xls workbook of one cell, moved to the sheet's last row and column.
void farXlsCell(const QString &path)
{
    QString error;
    ASSERT_TRUE(vq::db::writeXlsWorkbook(path, u"S"_s, {u"x"_s}, {}, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The one text cell (LABELSST, 10 bytes): row 0, column 0.
    const qsizetype at = bytes.indexOf(QByteArray("\xFD\x00\x0A\x00\x00\x00\x00\x00", 8));
    ASSERT_GE(at, 0);
    bytes.replace(at + 4, 4, QByteArray("\xFF\xFF\xFF\x00", 4));
    file.seek(0);
    file.write(bytes);
}

// An .xls workbook of a full sheet: a header row, then 65,535 rows of a
// number and 39 cells of one other number (37 MB of cell records).
void manyXlsRows(const QString &path)
{
    QStringList columns;
    for (int c = 0; c < 40; ++c) {
        columns.append(u"列"_s + QString::number(c + 1));
    }
    QList<QStringList> rows;
    rows.reserve(65535);
    QStringList row(40, u"13900000000"_s);
    for (int r = 0; r < 65535; ++r) {
        row[0] = QString::number(13800000000LL + r);
        rows.append(row);
    }
    QString error;
    ASSERT_TRUE(vq::db::writeXlsWorkbook(path, u"S"_s, columns, rows, &error)) << error.toStdString();
}

// A header row with a text in every column, over 20,000 rows of a number
// in A and a text in XFD.
void headerOverFarRows(const QString &path)
{
    makeZip(path, oneSheet({"xl/worksheets/sheet1.xml",
                            SheetHead + "<row>" + QByteArray("<c t=\"inlineStr\"><is><t>h</t></is></c>").repeated(16384)
                                + "</row>",
                            "<row><c><v>13800000000</v></c><c r=\"XFD1\" t=\"inlineStr\"><is><t>far</t></is></c></row>",
                            20000, SheetTail}));
}

} // namespace

TEST(SheetShapes, DamagedOrHostileWorkbooksAreReadInBoundedMemoryOrRefusedInWords)
{
    const QList<Shape> shapes{
        {"20,001 rows, one cell in column XFD",
         [](const QString &path) { makeZip(path, oneSheet(wideSheet(20001))); },
         {u"read S$: 20001 rows, 16384 wide, 20002 cells"_s}},
        {"2,001 rows, one cell in column XFD",
         [](const QString &path) { makeZip(path, oneSheet(wideSheet(2001))); },
         {u"read S$: 2001 rows, 16384 wide, 2002 cells"_s}},
        {"a 300 MB sheet part with one bad character at its end",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c><v>1</v></c></row>", "       \n",
                                     300 << 17, "<row><c><v>\x01</v></c></row>" + SheetTail}));
         },
         {u"工作簿已损坏（'xl/worksheets/sheet1.xml' 第 39321601 行："_s}},
        {"a sheet part that unpacks past the 1 GB cap",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead, "<row><c><v>1</v></c></row>", 42000000,
                                     SheetTail}));
         },
         {u"工作簿部件 'xl/worksheets/sheet1.xml' 过大（解压后 1041 MB，最多 1024 MB）"_s}},
        {"one text of 0.9 GB",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c t=\"inlineStr\"><is><t>",
                                     "文本", 150 << 20, "</t></is></c></row>" + SheetTail}));
         },
         {u"read S$: 1 rows, 1 wide, 1 cells, last 32767 long; 1 个单元格的文字超过 32767 个字符，只读入了前 32767 个"_s}},
        {"10,000,000 nested elements in a cell",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c t=\"inlineStr\"><is><t>", "<b>",
                                     10000000, "</t></is></c></row>" + SheetTail}));
         },
         {u"工作簿已损坏（'xl/worksheets/sheet1.xml' 第 1 行：元素嵌套超过 256 层）"_s}},
        // Parts of a tenth of the size (their reading is slow), held to
        // a quarter of the memory: what they cost read whole is three to
        // seventeen times their size.
        {"a 0.1 GB shared-string table no cell uses",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c><v>1</v></c></row>" + SheetTail},
                                    {{"xl/sharedStrings.xml", "<sst " + Ns + ">",
                                      "<si><t>0123456789012345678901234567890123456789</t></si>", 2000000,
                                      "</sst>"}}));
         },
         {u"read S$: 1 rows, 1 wide, 1 cells"_s}, 256},
        {"a 0.1 GB styles part",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c s=\"1\"><v>2</v></c></row>" + SheetTail},
                                    {{"xl/styles.xml", "<styleSheet " + Ns + "><fonts>",
                                      "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>", 2200000,
                                      "</fonts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"}}));
         },
         {u"read S$: 1 rows, 1 wide, 1 cells, last 10 long"_s}, 256},
        {"a 0.05 GB workbook part",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead + "<row><c><v>1</v></c></row>" + SheetTail}, {},
                                    "<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets><definedNames>"
                                        + QByteArray("<definedName name=\"n\">S!$A$1</definedName>").repeated(1200000)
                                        + "</definedNames></workbook>"));
         },
         {u"read S$: 1 rows, 1 wide, 1 cells"_s}, 256},
        // Each attribute long in its turn: none keeps the room of its
        // longest value for the tags after (≈ 110 MB if each did).
        {"63 tags, each with another attribute of a 0.9 MB value",
         [](const QString &path) { makeZip(path, oneSheet(longAttributes(8, 900000))); },
         {u"read S$: 1 rows, 1 wide, 1 cells"_s}, 64},
        // A long name is no spreadsheet's: refused in a large part as the
        // XML parser alone refuses it, before any is held.
        {"63 tags, each with another attribute of a 250 KB name and a 0.7 MB value",
         [](const QString &path) { makeZip(path, oneSheet(longAttributes(250000, 700000))); },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 1 行：元素或属性的名称超过 4000 个字节）"_s}, 64},
        // Well-formed parts whose element or attribute names run past what
        // the XML parser reads soundly: a small one is read whole, a large
        // one refused for its names (not as a character out of place).
        {"30 nested elements of 100 KB names after the data",
         [](const QString &path) { makeZip(path, oneSheet(deepNames(30, 100000))); },
         {u"read S$: 1 rows, 2 wide, 2 cells"_s}, 64},
        {"200 nested elements of 100 KB names after the data",
         [](const QString &path) { makeZip(path, oneSheet(deepNames(200, 100000))); },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 2 行：元素或属性的名称超过 4000 个字节）"_s}, 128},
        {"100 nested elements of 1 MB names after the data",
         [](const QString &path) { makeZip(path, oneSheet(deepNames(100, 1000000))); },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 2 行：元素或属性的名称超过 4000 个字节）"_s}, 128},
        {"attributes of 5,000-byte names in a 20 MB part left to the XML parser",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml",
                                     "<?xml version=\"1.0\"?>\n" + SheetHead + "<row><c><v>1</v></c></row><!-- -->\n",
                                     "<row><c a" + QByteArray(5000, 'a') + "=\"1\"><v>2</v></c></row>\n", 4000,
                                     SheetTail}));
         },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 3 行：元素或属性的名称超过 4000 个字节）"_s}, 128},
        // Names a DOCTYPE declares and instructions' targets are refused in
        // words of their own; its literals, comments and an instruction's
        // data are no names, however long.
        {"a DOCTYPE of a 5,000-byte name in a large part",
         [](const QString &path) { makeZip(path, oneSheet(largeAfter("<!DOCTYPE w" + QByteArray(4999, 'w') + ">\n"))); },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 2 行：文档类型声明中的名称超过 4000 个字节）"_s}, 128},
        {"an entity of a 5,000-byte name declared after a comment holding a quote, in a large part",
         [](const QString &path) {
             makeZip(path, oneSheet(largeAfter("<!DOCTYPE worksheet [\n<!-- it's -->\n<!ENTITY e" + QByteArray(4999, 'e')
                                               + " \"v\">\n]>\n")));
         },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 4 行：文档类型声明中的名称超过 4000 个字节）"_s}, 128},
        {"an instruction of a 5,000-byte target within a DOCTYPE, in a large part",
         [](const QString &path) {
             makeZip(path, oneSheet(largeAfter("<!DOCTYPE worksheet [\n<?p" + QByteArray(4999, 'p') + " x?>\n]>\n")));
         },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 3 行：处理指令的名称超过 4000 个字节）"_s}, 128},
        {"an instruction of a 5,000-byte target in a large part",
         [](const QString &path) { makeZip(path, oneSheet(largeAfter("<?p" + QByteArray(4999, 'p') + " x?>\n"))); },
         {u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 2 行：处理指令的名称超过 4000 个字节）"_s}, 128},
        {"a DOCTYPE of long literals, comments and instruction data in a large part",
         [](const QString &path) {
             const QByteArray run(5000, 'x');
             makeZip(path, oneSheet(largeAfter("<!DOCTYPE worksheet SYSTEM \"" + run + "\" [\n<!-- " + run + " -->\n<?p " + run
                                               + "?>\n<!ENTITY e '" + run + "'>\n]>\n<?q " + run + "?>\n")));
         },
         {u"read S$: 650000 rows, 1 wide, 650000 cells, columns F1"_s}, 128, Read::AsWindows},
        {".xls: one cell moved to row 65,535, column 255", farXlsCell,
         {u"read S$: 65536 rows, 256 wide, 1 cells, last 1 long"_s}, 128}, // padded, 402 MB
        // A sheet's rows come as its records are read: neither the file nor
        // the sheet is held (which took three times the 37 MB file).
        {".xls: 65,536 rows of 40 cells, for their numbers", manyXlsRows, {u"read 65536 numbers"_s}, 32,
         Read::Numbers},
        // Rows reaching the last column cost their cells where a window reads
        // them (7.8 GB held as rows of the sheet's width).
        {"20,000 rows, each with A, B and a cell in XFD",
         [](const QString &path) { writeWideWorkbook(path, 20000, true); },
         {u"read Sheet1$: 20000 rows, 3 wide, 60000 cells, columns F1 F2 F16384"_s}, 100, Read::AsWindows},
        {"20,000 rows, each with A, B and a cell in XFD, for their numbers",
         [](const QString &path) { writeWideWorkbook(path, 20000, true); }, {u"read 20000 numbers"_s}, 100,
         Read::Numbers},
        {"5,000 rows of A, 16,382 empty cells written out and XFD",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead,
                                     "<row><c><v>13800000000</v></c>" + QByteArray("<c/>").repeated(16382)
                                         + "<c r=\"XFD1\" t=\"inlineStr\"><is><t>far</t></is></c></row>",
                                     5000, SheetTail}));
         },
         {u"read S$: 5000 rows, 2 wide, 10000 cells, columns F1 F16384"_s}, 100, Read::AsWindows},
        // A header across every column keeps every column: the rows below
        // still cost their two cells each, not the header's width.
        {"a header in every column over 20,000 rows of A and XFD",
         headerOverFarRows,
         {u"read S$: 20001 rows, 16384 wide, 56384 cells"_s}, 100, Read::AsWindows},
        // A workbook opened as a connection holds its sheets' rows by the
        // cells that hold text too (20,000 rows of 16,384 strings each read
        // as lists). A sheet within SQLite's 2,000 columns keeps every one
        // of them, empty ones too; a wider one only those that hold text.
        {"20,000 rows, each with A, B and a cell in XFD, as a connection",
         [](const QString &path) { writeWideWorkbook(path, 20000, true); },
         {u"read Sheet1$: 20000 rows, fields F1 F2 F16384, first 13800000000 甲 远"_s}, 100, Read::AsConnection},
        {"20,000 rows, each with A and a cell in BXX (column 2,000), as a connection",
         [](const QString &path) {
             makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", SheetHead,
                                     "<row><c><v>13800000000</v></c><c r=\"BXX1\" t=\"inlineStr\"><is><t>far</t></is></c></row>",
                                     20000, SheetTail}));
         },
         {u"read S$: 20000 rows, fields 2000 from F1 to F2000, first 13800000000 far"_s}, 256, Read::AsConnection},
        {"a header in every column over 20,000 rows of A and XFD, as a connection",
         headerOverFarRows,
         {u"表 'S$' 有 16384 列写有文字，最多能读取 2000 列"_s}, 100, Read::AsConnection},
        {"a header in every column over 20,000 rows of A and XFD, for their numbers",
         headerOverFarRows,
         {u"read 1 numbers"_s}, 100, Read::Numbers},
    };
    vq::test::TestProgramFolder folder;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        const QString path = folder.file(QString::fromLatin1(shape.what).contains(u".xls:"_s) ? u"表.xls"_s : u"表.xlsx"_s);
        QFile::remove(path);
        shape.make(path);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const QString outcome = readUnderCap(path, folder.file(u"outcome.txt"_s), shape.capMb << 20, shape.how);
        for (const QString &words : shape.said) {
            EXPECT_TRUE(outcome.contains(words)) << outcome.toStdString() << "\nexpected: " << words.toStdString();
        }
        if (!outcome.startsWith(u"read"_s)) {
            EXPECT_TRUE(outcome.contains(path)) << outcome.toStdString();
        }
        QFile::remove(path);
    }
}

TEST(SheetShapes, ACellHoldsAtMostTheLongestTextACellMayHoldAndTheCutIsSaid)
{
    const QByteArray longText(40000, 'a');
    const QByteArray justFits(32767, 'b');
    // A character of two UTF-16 units across the limit is left out whole.
    const QByteArray straddling = QByteArray(32766, 'c') + "\xF0\x9F\x98\x80" + "ccc";
    const QByteArray cells = "<c t=\"inlineStr\"><is><t>" + longText + "</t></is></c><c t=\"inlineStr\"><is><t>" + justFits
                             + "</t></is></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"str\"><v>" + straddling
                             + "</v></c><c t=\"inlineStr\"><is><r><t>" + justFits + "</t></r><r><t>dd</t></r></is></c>";
    struct Case
    {
        const char *what;
        QString file;
        std::function<void(const QString &)> make;
        QList<qsizetype> lengths; // of the last row's cells
        QString notes;
    };
    const QList<Case> cases{
        {"a text table", u"t.csv"_s,
         [&](const QString &path) { writeBytes(path, longText + "," + justFits + "," + straddling + "\r\n"); },
         {32767, 32767, 32766}, u"2 个单元格的文字超过 32767 个字符，只读入了前 32767 个"_s},
        {"a workbook: inline, shared, cached formula text and runs", u"t.xlsx"_s,
         [&](const QString &path) {
             makeZip(path, workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                         {{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}},
                                         {{"xl/worksheets/sheet1.xml", sheetXml("<row>" + cells + "</row>")},
                                          {"xl/sharedStrings.xml", "<sst " + Ns + "><si><t>" + longText + "</t></si></sst>"}}));
         },
         {32767, 32767, 32767, 32767, 32766, 32767}, u"5 个单元格的文字超过 32767 个字符，只读入了前 32767 个"_s},
        {"a workbook read again whole for a raw control character", u"t.xlsx"_s,
         [&](const QString &path) {
             makeZip(path, workbookParts("<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                                         {{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}},
                                         {{"xl/worksheets/sheet1.xml", sheetXml("<row><c t=\"inlineStr\"><is><t>\x01</t></is></c></row><row>" + cells + "</row>")},
                                          {"xl/sharedStrings.xml", "<sst " + Ns + "><si><t>" + longText + "\x02</t></si></sst>"}}));
         },
         {32767, 32767, 32767, 32767, 32766, 32767}, u"5 个单元格的文字超过 32767 个字符，只读入了前 32767 个"_s},
    };
    vq::test::TestProgramFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(c.file);
        QFile::remove(path);
        c.make(path);
        QString error;
        const auto source = SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        const QList<QStringList> rows = readAll(*source, source->tableNames().value(0));
        ASSERT_FALSE(rows.isEmpty());
        QList<qsizetype> lengths;
        for (const QString &cell : rows.last()) {
            lengths.append(cell.size());
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(source->readNotes(), c.notes);
        EXPECT_EQ(source->cutCells(), c.notes.isEmpty() ? 0 : c.notes.left(1).toInt());
    }
}

// A sheet whose XML is not well-formed, and too broken for the forgiving
// reading, is refused in Chinese words: the file, the part, the line and
// what is wrong, no word of the XML parser's own English. Every fault the
// parser finds is said so (each part below but the first three is also
// broken at its end, so that the forgiving reading refuses it too): the
// table's words for the faults it knows, its own general words for one it
// does not.
TEST(SheetShapes, ASheetThatIsNotWellFormedIsRefusedInChineseWords)
{
    const QByteArray broken = "<row><c><v>1</v></x></row>" + SheetTail;
    struct Case
    {
        const char *what;
        QByteArray part;
        QString said;
    };
    const QList<Case> cases{
        {"an end tag that closes another element", SheetHead + "<row><c><v>1</v></x></row>" + SheetTail,
         u"'xl/worksheets/sheet1.xml' 第 1 行：开始标记与结束标记不匹配）"_s},
        {"an attribute without quotes", SheetHead + "<row><c r=A1><v>1</v></c></row>" + SheetTail,
         u"'xl/worksheets/sheet1.xml' 第 1 行："_s},
        {"a name that starts with a digit", SheetHead + "<row>\n<c r=\"A1\"><v>1</v></c><1c/></row>" + SheetTail,
         u"'xl/worksheets/sheet1.xml' 第 2 行："_s},
        {"a raw control character", SheetHead + "<row><c t=\"inlineStr\"><is><t>\x01</t></is></c></row>" + broken,
         u"出现了意外的字符"_s},
        {"bytes that are no UTF-8", SheetHead + "<row><c t=\"inlineStr\"><is><t>\xff\xfe</t></is></c></row>" + broken,
         u"含有编码不正确的字节"_s},
        {"an undeclared entity", SheetHead + "<row><c t=\"inlineStr\"><is><t>&nope;</t></is></c></row>" + broken,
         u"引用了未声明的实体或前缀"_s},
        {"a character reference to no character", SheetHead + "<row><c t=\"inlineStr\"><is><t>&#1;</t></is></c></row>" + broken,
         u"字符引用无效"_s},
        {"an attribute given twice", SheetHead + "<row><c r=\"A1\" r=\"A1\"><v>1</v></c></row>" + broken,
         u"同一属性出现了两次"_s},
        {"']]>' in a text", SheetHead + "<row><c t=\"inlineStr\"><is><t>a]]>b</t></is></c></row>" + broken,
         u"文字中出现了不允许的 ']]>'"_s},
        {"a declaration not at the start", SheetHead + "<?xml version=\"1.0\"?>" + broken, u"XML 声明不在开头"_s},
        {"an XML version not read", "<?xml version=\"2.0\"?>" + SheetHead + broken, u"XML 版本无效或不受支持"_s},
        {"an encoding not read", "<?xml version=\"1.0\" encoding=\"nope\"?>" + SheetHead + broken, u"编码无效或不受支持"_s},
        {"standalone neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?>" + SheetHead + broken,
         u"XML 声明的 standalone 无效"_s},
        {"content after the root element", SheetHead + "<row/>" + SheetTail + "<x></y>", u"根元素之后还有内容"_s},
        {"an entity that names itself",
         "<!DOCTYPE worksheet [<!ENTITY a \"&a;\">]>" + SheetHead + "<row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>" + broken,
         u"实体递归引用"_s},
        // a fault the table has no words for
        {"a parameter entity declared unparsed",
         "<!DOCTYPE worksheet [<!ENTITY % p SYSTEM \"x\" NDATA n>]>" + SheetHead + broken, u"不是格式正确的 XML"_s},
    };
    vq::test::TestProgramFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(u"表.xlsx"_s);
        QFile::remove(path);
        makeZip(path, oneSheet({"xl/worksheets/sheet1.xml", c.part}));
        QString error;
        const auto source = SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        QList<QStringList> rows;
        EXPECT_FALSE(source->readTable(u"S"_s, &rows, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(u"工作簿已损坏"_s)) << error.toStdString();
        EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
        // Nothing in Latin letters but the file's and the part's names, and
        // the words "XML" and "standalone" of our own messages.
        const QString words = QString(error).remove(path).remove(u"xl/worksheets/sheet1.xml"_s).remove(u"XML"_s)
                                  .remove(u"standalone"_s);
        EXPECT_FALSE(words.contains(QRegularExpression(u"[A-Za-z]"_s))) << error.toStdString();
    }
}

TEST(SheetTable, RowsGivenOutOfOrderOrTwiceReadInOrderTheLaterCellKept)
{
    using vq::db::SheetCells;
    using vq::db::SheetTable;
    struct Given
    {
        qsizetype row;
        QList<std::pair<qsizetype, QString>> cells;
    };
    struct Case
    {
        const char *what;
        QList<Given> given;
        QList<QStringList> rows;
    };
    const QString longText(70000, u'长');
    const QString hugeText(1500000, u'巨');
    QStringList farRow(70001), nearRow(65535);
    farRow[1] = longText;
    farRow[70000] = u"far"_s;
    nearRow[65534] = u"near"_s;
    const QList<Case> cases{
        {"in order, a row left out", {{0, {{0, u"a"_s}}}, {2, {{1, u"b"_s}}}}, {{u"a"_s}, {}, {QString(), u"b"_s}}},
        {"a row's cells out of order, a column twice",
         {{0, {{2, u"c"_s}, {0, u"a"_s}, {2, u"C"_s}}}},
         {{u"a"_s, QString(), u"C"_s}}},
        {"rows out of order", {{1, {{0, u"b"_s}}}, {0, {{1, u"a"_s}}}}, {{QString(), u"a"_s}, {u"b"_s}}},
        {"a row given twice, its later cells over the earlier",
         {{1, {{0, u"x"_s}, {3, u"y"_s}}}, {0, {{0, u"z"_s}}}, {1, {{0, u"X"_s}, {1, u"w"_s}}}},
         {{u"z"_s}, {u"X"_s, u"w"_s, QString(), u"y"_s}}},
        {"empty texts only", {{0, {{0, QString()}}}}, {}},
        {"a row before the first is left out", {{-1, {{0, u"x"_s}}}, {0, {{0, u"a"_s}}}}, {{u"a"_s}}},
        // a cell is held in a few bytes; these are held another way
        {"a column past 65,535 and a text of 70,000 characters",
         {{0, {{70000, u"far"_s}, {1, longText}}}, {1, {{65534, u"near"_s}}}},
         {farRow, nearRow}},
        {"a text longer than a block of texts, between short ones",
         {{0, {{0, u"a"_s}}}, {1, {{0, hugeText}}}, {2, {{0, u"b"_s}}}},
         {{u"a"_s}, {hugeText}, {u"b"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SheetTable::Builder builder;
        for (const Given &g : c.given) {
            SheetCells cells;
            for (const auto &[column, text] : g.cells)
                cells.push_back({column, text});
            builder.add(g.row, cells);
        }
        const SheetTable table = builder.take();
        EXPECT_EQ(table.toList(), c.rows);
        EXPECT_TRUE(table == SheetTable(c.rows));
        EXPECT_TRUE(table.value(table.size()).isEmpty());
        EXPECT_EQ(table.at(0).value(99999), QString());
        if (!table.isEmpty())
            EXPECT_EQ(table.mid(1).toList(), c.rows.mid(1));
    }
}

// A text the reader shares (a shared string, a date) is held once however
// many cells give it; one given again at the same place in memory with
// other characters (the reader freed it and wrote another there) is held as
// it reads now.
TEST(SheetTable, ATextGivenAgainIsHeldOnceAndAChangedOneAsItReads)
{
    using vq::db::SheetCells;
    using vq::db::SheetTable;
    SheetTable::Builder builder;
    QString kept = u"客户12"_s;
    kept.detach(); // in memory of its own, as a reader's text is
    const QChar *place = kept.constData();
    SheetCells cells;
    for (qsizetype row = 0; row < 3; ++row) {
        cells.clear();
        cells.push_back({0, kept});
        builder.add(row, cells);
    }
    // the reader's own text changed where it stands
    kept[0] = u'顾';
    ASSERT_EQ(kept.constData(), place);
    cells.clear();
    cells.push_back({0, kept});
    builder.add(3, cells);
    const SheetTable table = builder.take();
    EXPECT_EQ(table.toList(), (QList<QStringList>{{u"客户12"_s}, {u"客户12"_s}, {u"客户12"_s}, {u"顾户12"_s}}));
    // the three cells of the first text read the same characters
    EXPECT_EQ(table.at(0).view(0).data(), table.at(2).view(0).data());
}

// A table of more cells and text than a few blocks hold, as a large sheet
// gives it: in order, then a row again and rows out of order (a damaged
// sheet), read back cell by cell.
TEST(SheetTable, ALargeTableReadsBackAsGiven)
{
    using vq::db::SheetCells;
    using vq::db::SheetTable;
    constexpr qsizetype Rows = 600000;
    const auto number = [](qsizetype row) { return QString::number(13800000000LL + row); };
    const auto code = [](qsizetype row) { return QString::number(row).rightJustified(7, u'0'); };
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "in order" : "a row again and rows out of order");
        SheetTable::Builder builder;
        SheetCells cells;
        for (qsizetype row = 0; row < Rows; ++row) {
            // out of order: the last rows first
            const qsizetype at = inOrder || row >= 1000 ? row - (inOrder ? 0 : 1000) : Rows - 1000 + row;
            cells.clear();
            cells.push_back({1, number(at)});
            cells.push_back({0, code(at)});
            builder.add(at, cells);
        }
        if (!inOrder) {
            cells.clear();
            cells.push_back({3, u"后"_s});
            builder.add(7, cells);
        }
        const SheetTable table = builder.take();
        ASSERT_EQ(table.size(), Rows);
        EXPECT_EQ(table.filled(), 2 * Rows + (inOrder ? 0 : 1));
        for (const qsizetype row : {qsizetype(0), qsizetype(7), Rows / 2, Rows - 1000, Rows - 1}) {
            SCOPED_TRACE(row);
            EXPECT_EQ(table.at(row).value(0), code(row));
            EXPECT_EQ(table.at(row).value(1), number(row));
        }
        EXPECT_EQ(table.at(7).value(3), inOrder ? QString() : u"后"_s);
        qsizetype wrong = 0;
        for (qsizetype row = 0; row < Rows; ++row)
            wrong += table.at(row).view(1) != number(row) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

// The table's large blocks are mapped apart, and allocated where the system
// will not map them: a table built while mappings are refused at chosen
// points reads back exactly as given, and one that cannot be allocated
// either ends in std::bad_alloc, which a read says in words of memory.
TEST(SheetTable, ATableWhoseMappingsAreRefusedIsAllocatedAndReadsBackAsGiven)
{
    using vq::db::SheetCells;
    using vq::db::SheetTable;
    using Ask = SheetTable::Ask;
    // enough cells (over 4 MB of them) and text (several 2 MB blocks,
    // Latin-1 and UTF-16) that each kind of block is mapped and grown
    constexpr qsizetype Rows = 400000;
    const auto number = [](qsizetype row) { return QString::number(13800000000LL + row); };
    const auto name = [](qsizetype row) { return u"客户"_s + QString::number(row); };
    struct Asked
    {
        int maps = 0, remaps = 0, allocations = 0;
    };
    struct Case
    {
        const char *what;
        // whether the n-th ask of its kind (from 1) is granted
        std::function<bool(Ask, int n, size_t bytes)> grant;
        bool allocated; // whether the table is had at all
    };
    const QList<Case> cases{
        {"every mapping granted", [](Ask, int, size_t) { return true; }, true},
        {"every mapping refused", [](Ask what, int, size_t) { return what == Ask::Allocate; }, true},
        {"the first mapping granted, its growth and the later ones refused",
         [](Ask what, int n, size_t) { return what == Ask::Allocate || (what == Ask::Map && n == 1); }, true},
        // the cells' mapping grows once (4 to 8 MB): refused, it is copied
        // into an allocation
        {"every mapping granted, its growth refused", [](Ask what, int, size_t) { return what != Ask::Remap; }, true},
        {"every second mapping and growth refused",
         [](Ask what, int n, size_t) { return what == Ask::Allocate || n % 2 == 1; }, true},
        {"no mapping, and no allocation of 4 MB or more",
         [](Ask what, int, size_t bytes) { return what == Ask::Allocate && bytes < (size_t(4) << 20); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Asked asked;
        SheetTable::Builder builder([&](Ask what, size_t bytes) {
            int &n = what == Ask::Map ? asked.maps : what == Ask::Remap ? asked.remaps : asked.allocations;
            return c.grant(what, ++n, bytes);
        });
        SheetCells cells;
        const auto build = [&] {
            for (qsizetype row = 0; row < Rows; ++row) {
                cells.clear();
                cells.push_back({0, number(row)});
                cells.push_back({1, name(row)});
                builder.add(row, cells);
            }
            return builder.take();
        };
        if (!c.allocated) {
            try {
                build();
                ADD_FAILURE() << "the table was had without memory";
            } catch (...) {
                EXPECT_EQ(vq::db::FailureNamingFile(u"/tmp/客户.xlsx"_s),
                          u"无法读取文件 '/tmp/客户.xlsx'：文件太大,内存不足,已停止读取。"_s);
            }
            continue;
        }
        const SheetTable table = build();
        // the mappings were asked for: the blocks went the way the case says
        EXPECT_GT(asked.maps, 2);
        EXPECT_GT(asked.remaps + asked.maps, 3);
        ASSERT_EQ(table.size(), Rows);
        EXPECT_EQ(table.filled(), 2 * Rows);
        qsizetype wrong = 0;
        for (qsizetype row = 0; row < Rows; ++row) {
            const SheetTable::Row r = table.at(row);
            wrong += r.filled() != 2 || r.view(0) != number(row) || r.view(1) != name(row) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A text whose characters are all Latin-1 is held a byte a character, any
// other as it is: every kind reads back with its characters as given, a
// shared one (given again from the same memory) held once whichever way,
// and one changed where it stands read as it is now.
TEST(SheetTable, TextsOfEveryKindOfCharacterReadBackAsGiven)
{
    using vq::db::SheetCells;
    using vq::db::SheetTable;
    struct Case
    {
        const char *what;
        QString text;
        bool oneByte; // held a byte a character
    };
    const QList<Case> cases{
        {"digits", u"13800138000"_s, true},
        {"an odd length, before a wide text", u"abc"_s, true},
        {"accents and signs past 0x7F", u"café £5 ×2 ÿ\u0080"_s, true},
        {"the first character past Latin-1", u"\u0100"_s, false},
        {"Chinese", u"北京市客户"_s, false},
        {"a surrogate pair", u"客户😀"_s, false},
        {"Latin-1 with one Chinese character last", u"é1客"_s, false},
        {"a Latin-1 text the longest a cell holds in short", QString(32766, u'é'), true},
        {"a Latin-1 text one longer", QString(32767, u'é'), true},
        {"a Latin-1 text of 40,000", QString(40000, u'ÿ'), true},
        {"a wide text the longest a cell holds in short", QString(32766, u'长'), false},
        {"a wide text one longer", QString(32767, u'长'), false},
    };
    SheetTable::Builder builder;
    QList<QStringList> rows;
    // each text twice from the reader's own memory (held once), then as a
    // text of its own
    std::vector<QString> shared;
    for (const Case &c : cases) {
        shared.push_back(c.text);
        shared.back().detach();
    }
    SheetCells cells;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < shared.size(); ++i) {
            cells.clear();
            QString own = cases.at(qsizetype(i)).text;
            own.detach();
            cells.push_back({0, round < 2 ? shared[i] : own});
            cells.push_back({1, u"客"_s + QString::number(i)});
            builder.add(qsizetype(rows.size()), cells);
            rows.append({cases.at(qsizetype(i)).text, u"客"_s + QString::number(i)});
        }
    }
    // a Latin-1 text changed where it stands, to another Latin-1 text and
    // then to a wide one of the same length
    QString &changed = shared[2];
    const QChar *place = changed.constData();
    for (const QChar now : {QChar(u'è'), QChar(u'客')}) {
        changed[3] = now;
        ASSERT_EQ(changed.constData(), place);
        cells.clear();
        cells.push_back({0, changed});
        builder.add(qsizetype(rows.size()), cells);
        rows.append({QString(changed.constData(), changed.size())}); // a copy of its own
    }
    const SheetTable table = builder.take();
    EXPECT_EQ(table.toList(), rows);
    EXPECT_TRUE(table == SheetTable(rows));
    const qsizetype n = cases.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.what);
        for (const qsizetype row : {i, n + i, 2 * n + i}) {
            const QAnyStringView view = table.at(row).view(0);
            EXPECT_EQ(view, c.text);
            EXPECT_EQ(view.toString(), c.text);
            const bool oneByte =
                view.visit([](auto held) { return std::is_same_v<decltype(held), QLatin1StringView>; });
            EXPECT_EQ(oneByte, c.oneByte);
            // a wide text is read where a character starts
            EXPECT_TRUE(c.oneByte || quintptr(view.data()) % alignof(char16_t) == 0);
            EXPECT_EQ(table.at(row).value(1), u"客"_s + QString::number(i));
        }
        EXPECT_EQ(table.at(i).view(0).data(), table.at(n + i).view(0).data());
    }
}

// A reader that puts its shared strings by their number (UTF-8 in memory
// of its own, which grows, moves and is written over while the table is
// put together): each cell reads the text its number named then, wherever
// the table goes after. Numbers that share the builder's slot come in turn,
// a number is given again with another text, a row is left out and one is
// left unfinished.
TEST(SheetTable, SharedStringsPutByNumberReadBackAsGivenWhereverTheTableGoes)
{
    using vq::db::SheetTable;
    // the reader's strings, by number
    QList<QByteArray> texts{"客户1", "0000001", "café £5", "", "客户😀", QByteArray(40000, 'a'), "x"};
    // the reader's memory: the strings one after the other
    std::string memory;
    QList<std::pair<size_t, size_t>> spans;
    const auto grow = [&](const QByteArray &text) {
        spans.append({memory.size(), size_t(text.size())});
        memory.append(text.constData(), size_t(text.size()));
        memory.shrink_to_fit(); // moved, the old bytes freed
    };
    for (const QByteArray &text : texts)
        grow(text);
    const auto view = [&](qsizetype index) {
        return QByteArrayView(memory.data() + spans.at(index).first, qsizetype(spans.at(index).second));
    };
    SheetTable::Builder builder;
    builder.expectShared(texts.size()); // the fewest slots: numbers 1024 apart share one
    QList<QStringList> rows;
    constexpr qsizetype Rows = 3000;
    for (qsizetype row = 0; row < Rows; ++row) {
        // the reader's table grows: from row 1,000 on, number 1,024 + row
        // is "第<row>" (it shares a slot with 0..6 now and then)
        while (texts.size() <= 1024 + row) {
            texts.append(texts.size() >= 1024 ? u"第%1"_s.arg(texts.size() - 1024).toUtf8() : QByteArray("-"));
            grow(texts.constLast());
        }
        const qsizetype first = row % 7, second = row < 1000 ? (row + 3) % 7 : 1024 + row;
        QStringList cells(4);
        builder.shared(0, first, view(first));
        cells[0] = QString::fromUtf8(texts.at(first));
        builder.latin1(1, "13800138000", 11);
        cells[1] = u"13800138000"_s;
        builder.shared(3, second, view(second));
        cells[3] = QString::fromUtf8(texts.at(second));
        if (row == 500) {
            builder.text(9, u"丢"_s);
            builder.dropRow(); // left out: its cells (and columns) none of the table's
            cells = QStringList();
        }
        builder.endRow(row);
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        rows.append(cells);
        if (row == 1500) {
            // a number given again with another text
            texts[6] = "xyz";
            spans[6] = {memory.size(), 3};
            memory.append("xyz");
        }
    }
    // a row not finished when the table is taken is none of it
    builder.shared(0, 0, view(0));
    builder.latin1(12, "1", 1);
    // the columns listed (as the windows list them) are those of the rows kept
    EXPECT_EQ(builder.filledColumns(), QList<qsizetype>({0, 1, 3}));
    // the reader's memory written over and gone
    std::fill(memory.begin(), memory.end(), '#');
    memory = std::string();
    SheetTable table = builder.take();
    SheetTable moved = std::move(table);
    const SheetTable copy = moved;
    moved = SheetTable();
    ASSERT_EQ(copy.size(), Rows);
    for (qsizetype row = 0; row < Rows; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(copy.at(row).toList(), rows.at(row));
    }
    EXPECT_TRUE(copy.mid(2000) == SheetTable(rows.mid(2000)));
    // a number's text is held once while its slot keeps it
    EXPECT_EQ(copy.at(0).view(0).data(), copy.at(7).view(0).data());
    EXPECT_EQ(copy.at(2).view(0).data(), copy.at(9).view(0).data());
}
