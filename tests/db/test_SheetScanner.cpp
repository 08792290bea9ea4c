// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner that reads .xlsx sheets over their unpacked bytes must read
// every workbook as the XML parser does: the same rows and cells, the same
// notes, the same refusal. Each workbook here is read both ways and the two
// readings compared; what the scanner does not know it leaves to the parser,
// so damaged and odd sheets must come out the same too.
#include "SheetFixtures.h"
#include "XlsxParts.h"

#include "ReadWork.h"
#include "SheetSource.h"
#include "SheetSourcePrivate.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;
using namespace vq::test::xlsx;
using vq::db::SheetSource;

namespace {

// Every table of the file as its rows come (readRows), with the reader's
// notes, or its message: all a reader says of the file, in one text. Of a
// table it refuses only the message counts: the rows given before the
// refusal are where the reader happened to find the fault (the XML parser
// decodes ahead), and are never kept.
QString reading(const QString &path, vq::db::sheets::XlsxReading how)
{
    QString error;
    const auto source = vq::db::sheets::openXlsx(path, &error, how);
    if (!source) {
        return u"refused: "_s + error;
    }
    QString out;
    for (const QString &table : source->tableNames()) {
        out += table + u":\n"_s;
        QString rows;
        const bool read = source->readRows(table, [&](qsizetype row, QStringList &cells) {
            rows += QString::number(row) + u" ["_s + cells.join(u'|') + u"]\n"_s;
            return true;
        }, &error);
        out += read ? rows + u"read; "_s + source->readNotes() : u"failed: "_s + error;
        out += u'\n';
    }
    return out;
}

// The file read by the scanner, then by the XML parser alone, and how many
// parts the scanner gave up on.
struct Readings
{
    QString scanned, parsed;
    qint64 giveUps = 0;
};
Readings bothWays(const QString &path)
{
    Readings readings;
    readings.scanned = reading(path, {.giveUps = &readings.giveUps});
    readings.parsed = reading(path, {.scanner = false});
    return readings;
}

// A workbook of one sheet part (and shared strings and styles that cells
// may name: string 0 "共享", style 1 a date, style 2 a time).
const QByteArray Strings = "<sst " + Ns + "><si><t>共享</t></si><si><r><t>富</t></r><r><t>文本</t></r></si></sst>";
const QByteArray Styles = "<styleSheet " + Ns + "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                          "<xf numFmtId=\"21\"/></cellXfs></styleSheet>";
const QByteArray Workbook = "<workbook " + Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";

void oneSheetFile(const QString &path, const QByteArray &sheet, const QByteArray &strings = Strings,
              const QByteArray &styles = Styles, const QByteArray &workbook = Workbook)
{
    makeZip(path, workbookParts(workbook,
                                {{"worksheet", "worksheets/sheet1.xml"},
                                 {"sharedStrings", "sharedStrings.xml"},
                                 {"styles", "styles.xml"}},
                                {{"xl/worksheets/sheet1.xml", sheet},
                                 {"xl/sharedStrings.xml", strings},
                                 {"xl/styles.xml", styles}}));
}

const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet " + Ns + "><sheetData>";
const QByteArray Tail = "</sheetData></worksheet>";

struct Case
{
    const char *what;
    QByteArray sheet;
    // A row the reading holds, in reading()'s words ("" when only the two
    // readings are compared).
    QString holds = {};
    // Whether the scanner reads every part itself, not giving any up to
    // the XML parser (the common shapes must be read fast).
    bool scanned = false;
    QByteArray strings = Strings;
};

// Rows of three cells (a shared string, a date, a number), `count` of them:
// a sheet part of many chunks as it unpacks.
QByteArray manyRows(int count)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(i % 2) + "</v></c><c r=\"B" + n
                + "\" s=\"1\"><v>" + QByteArray::number(45000 + i % 100) + "</v></c><c><v>" + QByteArray::number(i)
                + ".25</v></c></row>\n";
    }
    return Head + rows + Tail;
}

// A shared-string table of `count` strings, each named by its number.
QByteArray manyStrings(int count)
{
    QByteArray items;
    for (int i = 0; i < count; ++i) {
        items += "<si><t>第" + QByteArray::number(i) + "个</t></si>";
    }
    return "<sst " + Ns + ">" + items + "</sst>";
}

const QList<Case> &cases()
{
    static const QList<Case> list{
        {"numbers, shared strings, a date and a time", Head + "<row r=\"1\"><c r=\"A1\"><v>13800138000</v></c>"
                                                          "<c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"1\"><v>45001</v></c>"
                                                          "<c r=\"D1\" s=\"2\"><v>0.5</v></c><c r=\"E1\"><v>1.50</v></c></row>" + Tail,
         u"0 [13800138000|共享|2023-03-16|12:00:00|1.5]"_s, true},
        {"inline strings and rich text runs", Head + "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>内联</t></is></c>"
                                                    "<c t=\"inlineStr\"><is><r><rPr><b/></rPr><t>粗</t></r><r><t xml:space=\"preserve\"> 体 </t></r>"
                                                    "<rPh><t>ignored</t></rPh></is></c><c t=\"s\"><v>1</v></c></row>" + Tail,
         u"1 [|内联|粗 体 |富文本]"_s, true},
        {"entities and character references",
         Head + "<row><c t=\"inlineStr\"><is><t>a&amp;b&lt;c&gt;d&quot;e&apos;f&#x4E2D;&#25991;&#x1F600;</t></is></c>"
                "<c t=\"str\"><v>x&#13;y\r\nz\rw</v></c></row>" + Tail, {}, true},
        {"a reference to a character XML does not carry", Head + "<row><c r=\"C1&#x0;\"><v>1</v></c></row>" + Tail},
        {"entities in attributes", Head + "<row r=\"&#51;\"><c r=\"&#x42;3\" t=\"&#x73;\"><v>0</v></c></row>" + Tail,
         u"2 [|共享]"_s, true},
        {"_xHHHH_ escapes", Head + "<row><c t=\"inlineStr\"><is><t>a_x000D_b_x0009_c_xZZZZ_</t></is></c></row>" + Tail, {}, true},
        {"rows and cells without r", Head + "<row><c><v>1</v></c><c><v>2</v></c></row><row><c/><c><v>3</v></c></row>"
                                     "<row r=\"5\"><c r=\"C5\"><v>4</v></c><c><v>5</v></c></row><row><c><v>6</v></c></row>" + Tail,
         u"5 [6]"_s, true},
        {"a namespace prefix", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c><c><v>2</v></c></row>", "x"), {}, true},
        {"CDATA", Head + "<row><c t=\"inlineStr\"><is><t><![CDATA[<b>&amp;</b>]]></t></is></c></row>" + Tail},
        {"a comment and an instruction", Head + "<row><!-- a note --><c><v>1</v></c><?pi x?></row>" + Tail},
        {"whitespace kept", Head + "<row>\n  <c t=\"inlineStr\">\n <is><t xml:space=\"preserve\">  two  </t></is>\n</c>\n"
                                   "  <c t=\"str\"><v> 7 </v></c>\n</row>\n" + Tail + "\n\n", {}, true},
        {"booleans, errors, formulas with cached values",
         Head + "<row><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
                "<c><f>1+1</f><v>2</v></c><c t=\"str\"><f>A1&amp;\"x\"</f><v>2x</v></c><c t=\"b\"><f>TRUE()</f><v>true</v></c></row>" + Tail,
         u"0 [TRUE|FALSE|#DIV/0!|2|2x|TRUE]"_s, true},
        {"ISO dates", Head + "<row><c t=\"d\"><v>2023-03-16T00:00:00</v></c><c t=\"d\" s=\"2\"><v>2023-03-16T08:30:00</v></c>"
                             "<c t=\"d\"><v>2023-03-16T08:30:00</v></c><c t=\"d\"><v>not a date</v></c></row>" + Tail, {}, true},
        {"numbers written otherwise", Head + "<row><c><v>1E3</v></c><c><v>-0</v></c><c><v>007</v></c><c><v>1.2.3</v></c>"
                                            "<c><v> 5</v></c><c><v>123456789012345678</v></c><c s=\"1\"><v>abc</v></c></row>" + Tail, {}, true},
        {"a value of two texts and an element", Head + "<row><c><v>1<x/>2</v><v>9</v></c></row>" + Tail, {}, true},
        {"empty elements and attributes in single quotes", Head + "<row r='3'/><row r='4' spans='1:2'><c r='B4' s='1' t='n'><v>45001</v></c></row>"
                                                                "<row r=\"6\"></row>" + Tail, {}, true},
        {"a shared string beyond the table", Head + "<row><c t=\"s\"><v>7</v></c><c t=\"s\"><v></v></c></row>" + Tail, {}, true},
        {"blanks around = and in end tags", Head + "<row r = \"1\" ><c r=\"A1\" ><v >1</v ></c ></row >" + Tail, {}, true},
        {"a second sheetData and cells outside rows", Head + "<row><c><v>1</v></c></row></sheetData><sheetData><row><c><v>2</v></c></row>"
                                                       "</sheetData><c><v>3</v></c></worksheet>", {}, true},
        {"no XML declaration, parts after the data", "<worksheet " + Ns + "><dimension ref=\"A1\"/><sheetData><row><c><v>1</v></c></row>"
                                                     "</sheetData><mergeCells count=\"0\"/><pageMargins left=\"0.7\"/></worksheet>", {}, true},
        {"an undeclared prefix", "<worksheet><y:sheetData><y:row><y:c><y:v>1</y:v></y:c></y:row></y:sheetData></worksheet>"},
        {"a byte order mark", "\xEF\xBB\xBF" + Head + "<row><c><v>1</v></c></row>" + Tail},
        {"a name of two prefixes", Head + "<row><a:b:c/><c><v>1</v></c></row>" + Tail},
        {"a declaration the scanner does not take", "<?xml version='1.0' encoding='GBK'?><worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"},
        {"a DOCTYPE with an entity", "<!DOCTYPE worksheet [<!ENTITY e \"实体\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row></sheetData></worksheet>"},
        {"a text past a cell's longest", Head + "<row><c t=\"inlineStr\"><is><t>" + QByteArray(40000, 'a') + "</t></is></c>"
                                              "<c t=\"str\"><v>" + QByteArray(32766, 'c') + "\xF0\x9F\x98\x80" + "</v></c></row>" + Tail, {}, true},
        // Names the XML parser is not given: a small part holding one is
        // read whole, a large one refused for its names, both ways alike
        // (the scanner leaves long names to the parser).
        {"an element name past the XML parser's longest", Head + "<row><c><v>1</v></c><x" + QByteArray(5000, 'x') + "/></row>" + Tail,
         u"0 [1]"_s},
        {"an attribute name past the XML parser's longest",
         Head + "<row><c a" + QByteArray(5000, 'a') + "=\"1\"><v>2</v></c></row>" + Tail, u"0 [2]"_s},
        {"an attribute name past the XML parser's longest on each of 4,000 rows: a part too large to read whole",
         Head + ("<row><c a" + QByteArray(5000, 'a') + "=\"1\"><v>2</v></c></row>\n").repeated(4000) + Tail,
         u"工作簿中的名称过长（'xl/worksheets/sheet1.xml' 第 2 行：元素或属性的名称超过 4000 个字节）。"_s},
        {"a text past a text run's bound", Head + "<row><c t=\"inlineStr\"><is><t>" + QByteArray(300000, 'a') + "</t></is></c></row>" + Tail},
        {"one cell in column XFD", Head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\" t=\"inlineStr\"><is><t>far</t></is></c></row>"
                                           + QByteArray("<row><c><v>2</v></c></row>").repeated(200) + Tail, {}, true},
        {"a bad character at the end", Head + QByteArray("<row><c><v>1</v></c></row>").repeated(50) + "<row><c><v>\x01</v></c></row>" + Tail},
        {"rows with notes before bytes that are not UTF-8",
         Head + QByteArray("<row><c t=\"s\"><v>7</v></c></row>").repeated(20)
             + "<row><c t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>" + Tail,
         u"read; 20 个单元格引用的共享字符串不存在，读作空白"_s},
        {"a byte order mark leading a value", Head + "<row r=\"\xEF\xBB\xBF" "4\"><c><v>1</v></c></row>" + Tail},
        {"a byte order mark leading a text", Head + "<row><c t=\"str\"><v>\xEF\xBB\xBF" "a&amp;b</v></c></row>" + Tail,
         u"0 [\uFEFFa&b]"_s, true},
        {"a byte order mark leading a shared string", Head + "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>" + Tail,
         u"0 [\uFEFF号码|\uFEFF]"_s, true,
         "<sst " + Ns + "><si><t>\xEF\xBB\xBF号码</t></si><si><t>\xEF\xBB\xBF</t></si></sst>"},
        {"a byte order mark leading a value and a row number read again whole",
         Head + "<row><c t=\"str\"><v>\xEF\xBB\xBF" "a</v></c></row><row r=\"\xEF\xBB\xBF" "9\"><c><v>1</v></c></row>"
                "<row><c t=\"inlineStr\"><is><t>\xE4&amp;</t></is></c></row>" + Tail},
        // Read again whole by the forgiving parser: every text within the
        // value counts, as when streamed.
        {"texts around an element before bytes that are not UTF-8",
         Head + "<row><c><v>45<x/>001</v></c><c t=\"inlineStr\"><is><t>a<x/>b</t><r><t>c<!-- -->d</t></r></is></c></row>"
                "<row><c t=\"inlineStr\"><is><t>\xE4&amp;</t></is></c></row>" + Tail,
         u"0 [45001|abcd]"_s},
        // The parser decodes ahead: the bytes are its fault before the row.
        {"a row beyond a sheet's first before bytes that are not UTF-8",
         Head + "<row r=\"-\"><c><v>1</v></c></row><row><c><1s/></c></row><row><c\xED\xA0\x80><v>1</v></c></row>" + Tail},
        {"bytes that are not UTF-8", Head + "<row><c t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>" + Tail},
        {"an undeclared entity", Head + "<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>" + Tail},
        {"nesting past the bound", Head + "<row><c t=\"inlineStr\"><is><t>" + QByteArray("<b>").repeated(300) + "</t></is></c></row>" + Tail},
        {"a row beyond a sheet's last", Head + "<row r=\"2\"><c><v>1</v></c></row><row r=\"1048577\"><c><v>1</v></c></row>" + Tail},
        {"a column beyond a sheet's last", Head + "<row><c><v>1</v></c><c r=\"XFE1\"><v>1</v></c></row>" + Tail},
        {"a tag left open", Head + "<row><c><v>1</v></c></row><row><c><v>2</v></c>" + Tail},
        {"an attribute given twice", Head + "<row><c r=\"A1\"><v>1</v></c></row><row><c r=\"A2\" r=\"B2\"><v>2</v></c></row>" + Tail},
        {"the part cut short", Head + "<row><c><v>1</v></c></row><row><c><v>2</v>"},
        {"text after the root", Head + "<row><c><v>1</v></c></row>" + Tail + "x"},
        {"\"]]>\" in a text", Head + "<row><c t=\"str\"><v>a]]>b</v></c></row>" + Tail},
        {"a raw tab in an attribute", Head + "<row><c r=\"A1\t\"><v>1</v></c></row>" + Tail},
        {"cells of every form, plain and not",
         Head + "<row r=\"1\"><c r='A1' s='1'/><c r=\"B1\"></c><c r=\"C1\"><v></v></c><c r=\"D1\" x=\"a>b\"><v>4</v></c>"
                "<c r=\"E1\" v=\"9\"/><c r=\"F1\" t=\"s\" s=\"1\"><v>0</v></c><c r=\"G1\"> <v>7</v></c>"
                "<c r=\"H1\"><v>1&#48;</v></c><c\tr=\"I1\"><v>9</v></c><cc><v>5</v></cc><c r=\"K1\" s=\"1\" ><v>45001</v></c>"
                "</row>\n<row r=\"2\">\n <c r=\"A2\" t=\"n\"><v>-0.50</v></c>\n <c r=\"B2\" t=\"s\"><v>1</v></c></row>" + Tail,
         u"0 [|||4||共享|7|10|9||2023-03-16]"_s, true},
        {"shared strings of every form, plain and not",
         Head + "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c>"
                "<c t=\"s\"><v>5</v></c><c t=\"s\"><v>6</v></c><c t=\"s\"><v>7</v></c><c t=\"s\"><v>8</v></c></row>" + Tail,
         u"0 [plain| sp |中文|aAb|a&b||c d|x]"_s, true,
         "<sst " + Ns + ">\n <si><t>plain</t></si><si><t xml:space=\"preserve\"> sp </t></si><si><t>中文</t></si>"
             "<si><t>a_x0041_b</t></si><si><t>a\nb</t></si><si><t>a&amp;b</t></si><si><t/></si><si><t>c d</t></si>"
             "<si><t>x</t><phoneticPr fontId=\"1\"/></si></sst>"},
        {"rows of every form, plain and not",
         Head + "<row r=\"3\" spans=\"1:2\" ht=\"20\" customHeight=\"1\"><c r=\"A3\"><v>1</v></c></row>"
                "<row><c><v>2</v></c><c><f>1+1</f><v>2</v></c></row><row  r='6' ><c><v>3</v></c><extLst/></row>"
                "<row r=\"7\" a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\"><c><v>4</v></c></row>\n"
                "<row r=\"8\"><c t=\"inlineStr\"><is><t>x</t></is></c></row ><row r=\"9\"/><row r=\"10\">\n</row>"
                "<x:row xmlns:x=\"" + QByteArray("http://schemas.openxmlformats.org/spreadsheetml/2006/main") + "\" r=\"11\">"
                "<c><v>5</v></c></x:row>" + Tail,
         u"10 [5]"_s, true},
        {"element names of a megabyte", Head + "<row><c><v>1</v></c><n" + QByteArray(1000000, 'a') + "><m" + QByteArray(1000000, 'a') + "/></n" + QByteArray(1000000, 'a') + "></row>" + Tail},
        {"a long text across the end of the first chunk unpacked",
         Head + QByteArray("<row><c><v>1</v></c></row>").repeated(6000) + "<row><c t=\"inlineStr\"><is><t>"
             + QByteArray(150000, 'x') + "</t></is></c><c><v>2</v></c></row><row><c><v>3</v></c></row>" + Tail,
         u"6001 [3]"_s, true},
        {"a sheet and shared strings of many chunks", manyRows(30000), u"29999 [第1个|2023-06-22|29999.25]"_s, true,
         manyStrings(40000)},
        {"plain cells and rows with every blank around their attributes",
         Head + "<row\r\nr=\"1\"\n>\r\n<c\r\nr=\"A1\"\ts=\"1\"\n t='n'\r><v>45001</v></c>\t<c r=\"B1\"\n/>"
                "<c r=\"C1\" t=\"s\"\n><v> 0 </v></c><c r=\"D1\" t=\"s\"><v>1 </v></c></row\n>"
                "<row r=\" 3\" x14ac:dyDescent=\"0.25\"><c r=\"E3\" s=\" 1\"><v>45001</v></c></row>" + Tail,
         u"0 [2023-03-16||共享|富文本]"_s, true},
        {"values of the last ASCII characters", Head + "<row><c t=\"str\"><v>a\x7F~}|{`^]\\[@?</v></c><c t=\"e\"><v>#N/A</v></c>"
                                                     "<c t=\"b\"><v>true</v></c><c t=\"n\"><v>.5</v></c></row>" + Tail, {}, true},
        {"a cell's value given in a form the plain reading leaves", Head + "<row><c><v>1</v><x/></c><c><v>2</v ></c><c><v>3</v></c >"
                                                                  "<c ><v>4</v></c><c><v >5</v></c><c><x/><v>6</v></c></row>" + Tail,
         u"0 [1|2|3|4|5|6]"_s, true},
        {"elements whose names start as a row's or a cell's",
         Head + "<rowx><c><v>1</v></c></rowx><row><cx><v>2</v></cx><c-><v>3</v></c-><c><v>4</v></c></row>" + Tail,
         u"0 [4]"_s, true},
        {"a row started with a prefix and ended without",
         Head + "<x:row xmlns:x=\"" + QByteArray("http://schemas.openxmlformats.org/spreadsheetml/2006/main") + "\">"
                "<c><v>1</v></c></row>" + Tail},
        {"an attribute name of two prefixes", Head + "<row><c a:b:c=\"1\"><v>1</v></c></row>" + Tail},
        {"an attribute name ending in a prefix", Head + "<row><c a:=\"1\"><v>1</v></c></row>" + Tail},
        {"entities in a cell's attributes", Head + "<row r=\"2\"><c r=\"&#x42;2\" t=\"&#x73;\" s=\"&#49;\"><v>0</v></c>"
                                                 "<c r=\"C2\" s=\"&#49;\"><v>45001</v></c></row>" + Tail,
         u"1 [|共享|2023-03-16]"_s, true},
        // Each tag is copied out of the chunks it crosses: every chunk is
        // given back all the same, or the unpacking runs out of them.
        {"tags longer than the room before a chunk across many chunk ends",
         Head + QByteArray("<row><c r=\"B1\" x=\"" + QByteArray(240000, 'x') + "\"><v>1</v></c></row>").repeated(12)
             + "<row><c><v>2</v></c></row>" + Tail,
         u"12 [2]"_s, true},
        {"attributes run together", Head + "<row><c r=\"A1\"t=\"s\"><v>0</v></c></row>" + Tail},
        {"an attribute without quotes", Head + "<row r=1><c><v>0</v></c></row>" + Tail},
        {"a row's number given twice", Head + "<row r=\"4\" r=\"5\"><c><v>0</v></c></row>" + Tail},
        {"a cell ended by another name", Head + "<row><c r=\"A1\"><v>1</v></d></row>" + Tail},
        {"a row ended by another name", Head + "<row><c r=\"A1\"><v>1</v></c></rows>" + Tail},
        {"a value ended by another name", Head + "<row><c r=\"A1\"><v>1</w></c></row>" + Tail},
        {"a value holding a raw tab", Head + "<row><c t=\"str\"><v>a\tb</v></c></row>" + Tail},
        {"shared strings with blanks, tabs, non-ASCII and an upper-case escape",
         Head + "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c>"
                "<c t=\"s\"><v>4</v></c><c t=\"s\"><v>5</v></c></row>" + Tail,
         u"0 [ sp |a\tb|_X0041_|\U0001F600中| q|c\nd]"_s, true,
         "<sst " + Ns + ">\r\n<si><t> sp </t></si>\n<si><t>a\tb</t></si >\t<si><t>_X0041_</t></si><si><t >\xF0\x9F\x98\x80中</t></si>"
             "<si><t xml:space='preserve'> q</t></si><si><t>c\r\nd</t></si></sst>"},
        {"a shared string of a cell's longest", Head + "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>" + Tail, {}, true,
         "<sst " + Ns + "><si><t>" + QByteArray(32767, 'a') + "</t></si><si><t>" + QByteArray(32768, 'b') + "</t></si></sst>"},
        {"a shared string of a character XML does not carry", Head + "<row><c t=\"s\"><v>0</v></c></row>" + Tail, {}, false,
         "<sst " + Ns + "><si><t>a\xEF\xBF\xBE</t></si></sst>"},
        {"a shared string of an overlong byte sequence", Head + "<row><c t=\"s\"><v>0</v></c></row>" + Tail, {}, false,
         "<sst " + Ns + "><si><t>a\xC0\x80</t></si></sst>"},
        {"a shared string of a surrogate", Head + "<row><c t=\"s\"><v>0</v></c></row>" + Tail, {}, false,
         "<sst " + Ns + "><si><t>a\xED\xA0\x80</t></si></sst>"},
        {"a shared string cut short", Head + "<row><c t=\"s\"><v>0</v></c></row>" + Tail, {}, false,
         "<sst " + Ns + "><si><t>a\xE4\xB8</t></si></sst>"},
        {"a shared string ended by another name", Head + "<row><c t=\"s\"><v>0</v></c></row>" + Tail, {}, false,
         "<sst " + Ns + "><si><t>a</t></s></sst>"},
    };
    return list;
}

} // namespace

TEST(SheetScanner, ReadsEveryTrickySheetAsTheXmlParserDoes)
{
    vq::test::TestProgramFolder folder;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(u"表.xlsx"_s);
        QFile::remove(path);
        oneSheetFile(path, c.sheet, c.strings);
        const auto [scanned, parsed, giveUps] = bothWays(path);
        EXPECT_EQ(scanned.toStdString(), parsed.toStdString());
        if (c.scanned) {
            EXPECT_EQ(giveUps, 0);
        }
        if (!c.holds.isEmpty()) {
            EXPECT_TRUE(scanned.contains(c.holds + u'\n')) << scanned.toStdString();
        }
    }
}

// Each byte of a sheet's XML in turn changed to one of the characters its
// markup turns on, or left out: whatever the change makes of the sheet, the
// two readings agree.
TEST(SheetScanner, ReadsEveryDamagedSheetAsTheXmlParserDoes)
{
    const QByteArray sheet = Head + "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45001</v></c>"
                             "<c t=\"inlineStr\"><is><r><t>a&amp;b</t></r></is></c></row><row><c><f>1</f><v>2</v></c></row>" + Tail;
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"表.xlsx"_s);
    const QByteArray changes[] = {"<", ">", "/", "\"", "&", "=", " ", "\x01", "\xE4", ""};
    for (qsizetype at = Head.size() - Ns.size() - 20; at < sheet.size(); ++at) {
        for (const QByteArray &change : changes) {
            SCOPED_TRACE(std::string("at ") + std::to_string(at) + " '" + change.toStdString() + "'");
            QByteArray damaged = sheet;
            damaged.replace(at, 1, change);
            QFile::remove(path);
            oneSheetFile(path, damaged);
            const auto [scanned, parsed, giveUps] = bothWays(path);
            ASSERT_EQ(scanned.toStdString(), parsed.toStdString());
        }
    }
}

// The plain forms of rows, cells and shared strings split at each of their
// bytes in turn by the end of a chunk as the part unpacks: read where it
// was unpacked, and (after a tag longer than the room before a chunk
// crossed the chunk's end before) read from a copy. Every split reads as
// the XML parser reads it, and the scanner reads it all.
TEST(SheetScanner, ReadsPlainFormsSplitAtEveryByteByAChunkEndAsTheXmlParserDoes)
{
    constexpr qsizetype ChunkSize = 1 << 18; // the bytes unpacked at a time
    const QByteArray fillerRow = "<row><c><v>1</v></c></row>";
    const QByteArray fillerString = "<si><t>" + QByteArray(1000, 'f') + "</t></si>";
    const QByteArray longRow = "<row><c r=\"A1\" x=\"" + QByteArray(200000, 'x') + "\"><v>1</v></c></row>";
    const QByteArray sampleStrings = "<si><t>中文abc</t></si><si><t xml:space=\"preserve\"> x </t></si>";
    const auto sampleRow = [](qsizetype first) {
        const QByteArray n = QByteArray::number(first), m = QByteArray::number(first + 1);
        return "<row><c t=\"s\"><v>" + n + "</v></c><c r=\"B9\" s=\"1\"/><c t=\"s\"><v>" + m
               + "</v></c><c s=\"1\"><v>45001</v></c><c><v>-12.5</v></c></row>";
    };
    // `part` filled with `filler` and blanks up to `at` bytes before `end`.
    const auto fillTo = [](QByteArray part, const QByteArray &filler, qsizetype end, qsizetype at, qsizetype *count = nullptr) {
        for (; part.size() + filler.size() <= end - at; part += filler) {
            if (count) {
                ++*count;
            }
        }
        return part + QByteArray(end - at - part.size(), ' ');
    };
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"表.xlsx"_s);
    for (const bool copied : {false, true}) {
        for (qsizetype at = 0; at <= sampleRow(1000).size(); ++at) {
            SCOPED_TRACE(std::string(copied ? "after a copy, " : "") + "split at " + std::to_string(at));
            qsizetype strings = 0;
            const QByteArray sst = fillTo("<sst " + Ns + ">", fillerString, ChunkSize, std::min(at, sampleStrings.size()), &strings)
                                   + sampleStrings + "</sst>";
            QByteArray sheet = Head;
            qsizetype end = ChunkSize;
            if (copied) {
                sheet = fillTo(sheet, fillerRow, ChunkSize, 150000) + longRow; // more than the room left
                end = 2 * ChunkSize;
            }
            sheet = fillTo(sheet, fillerRow, end, at) + sampleRow(strings) + fillerRow + Tail;
            QFile::remove(path);
            oneSheetFile(path, sheet, sst);
            const auto [scanned, parsed, giveUps] = bothWays(path);
            EXPECT_EQ(giveUps, 0);
            ASSERT_EQ(scanned.toStdString(), parsed.toStdString());
            ASSERT_TRUE(scanned.contains(u" [中文abc|| x |2023-03-16|-12.5]\n"_s)) << scanned.right(200).toStdString();
        }
    }
}

// A read its sink stops early ends there, while the sheet is still being
// unpacked ahead of it; the next read of the same source reads it all.
TEST(SheetScanner, AReadStoppedEarlyEndsThereAndTheNextReadsItAll)
{
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"表.xlsx"_s);
    oneSheetFile(path, manyRows(30000), manyStrings(40000));
    QString error;
    const auto source = SheetSource::open(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    qsizetype given = 0;
    EXPECT_TRUE(source->readRows(u"S$"_s, [&](qsizetype, QStringList &) { return ++given < 2; }, &error));
    EXPECT_EQ(given, 2);
    QList<QStringList> rows;
    ASSERT_TRUE(source->readTable(u"S$"_s, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 30000);
    EXPECT_EQ(rows.last(), (QStringList{u"第1个"_s, u"2023-06-22"_s, u"29999.25"_s}));
}

TEST(SheetScanner, ReadsTheFixtureWorkbookAsTheXmlParserDoes)
{
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"fixture.xlsx"_s);
    writeBytes(path, fixtureBytes(u"fixture.xlsx"_s));
    const auto [scanned, parsed, giveUps] = bothWays(path);
    EXPECT_EQ(giveUps, 0); // the scanner reads it all
    EXPECT_EQ(scanned.toStdString(), parsed.toStdString());
    EXPECT_TRUE(scanned.contains(u"数据$:"_s)) << scanned.toStdString();
}

// The shared strings, the styles and the workbook part are read by the
// scanner too, and given to the XML parser when it does not know them.
TEST(SheetScanner, ReadsTheOtherPartsAsTheXmlParserDoes)
{
    const QByteArray sheet = Head + "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c s=\"1\"><v>45001</v></c></row>" + Tail;
    struct Other
    {
        const char *what;
        QByteArray strings = Strings, styles = Styles, workbook = Workbook;
        QString holds = {};
    };
    const QList<Other> others{
        {"a string led by a byte order mark", "<sst " + Ns + "><si><t>\xEF\xBB\xBF" "a</t></si><si><t>b</t></si></sst>",
         Styles, Workbook, u"0 [\uFEFFa|b|2023-03-16]"_s},
        {"strings of runs, entities and escapes",
         "<sst " + Ns + "><si><t>a&amp;b_x0041_</t></si><si><r><t>x</t></r><r><rPr/><t xml:space=\"preserve\"> y</t></r><rPh><t>p</t></rPh></si></sst>",
         Styles, Workbook, u"0 [a&bA|x y|2023-03-16]"_s},
        {"a raw control character in the strings", "<sst " + Ns + "><si><t>a\x02</t></si><si><t>b</t></si></sst>"},
        {"a comment in the strings", "<sst " + Ns + "><!-- c --><si><t>a</t></si><si><t>b</t></si></sst>"},
        {"strings broken", "<sst " + Ns + "><si><t>a</t></si><si><t>b</x></si></sst>"},
        {"a raw control character in the styles", Strings,
         "<styleSheet " + Ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\x01\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
         "<xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
        {"custom formats", Strings,
         "<styleSheet " + Ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>",
         Workbook, u"0 [共享|富文本|2023-03-16]"_s},
        {"a 1904 workbook with a raw control character after its sheets", Strings, Styles,
         "<workbook " + Ns + "><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets><x>\x01</x></workbook>"},
        {"a workbook with a DOCTYPE", Strings, Styles,
         "<!DOCTYPE workbook><workbook " + Ns + "><sheets><sheet name=\"S&amp;T\" r:id=\"rId1\"/></sheets></workbook>"},
    };
    vq::test::TestProgramFolder folder;
    for (const Other &o : others) {
        SCOPED_TRACE(o.what);
        const QString path = folder.file(u"表.xlsx"_s);
        QFile::remove(path);
        oneSheetFile(path, sheet, o.strings, o.styles, o.workbook);
        const auto [scanned, parsed, giveUps] = bothWays(path);
        EXPECT_EQ(scanned.toStdString(), parsed.toStdString());
        if (!o.holds.isEmpty()) {
            EXPECT_TRUE(scanned.contains(o.holds + u'\n')) << scanned.toStdString();
        }
    }
}

// Sheets and shared strings of a few rows, cells and items, each in one of
// the forms the spreadsheet writes or one near it (blanks, quotes,
// attributes in any order, values the plain reading takes or leaves), drawn
// by a fixed seed: every sheet reads as the XML parser reads it, whatever
// forms follow one another; most are read by the scanner alone.
TEST(SheetScanner, ReadsRowsCellsAndStringsOfMixedFormsAsTheXmlParserDoes)
{
    std::mt19937 random(777);
    const auto pick = [&](std::initializer_list<const char *> list) { return QByteArray(list.begin()[random() % list.size()]); };
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"表.xlsx"_s);
    int scannedAlone = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        QByteArray body;
        const int rows = int(random() % 4);
        for (int r = 0; r < rows; ++r) {
            body += pick({"<row>", "<row r=\"3\">", "<row r='2' spans=\"1:2\">", "<row\r\nr=\"4\" >", "<row r=\"5\" x:y=\"1\">", "<row r=\" 6\">", "<row r=\"\">", "<row r=\"7\" r=\"8\">", "<row r=\"9\"\t>"});
            body += pick({"", " ", "\n", "\r\n", "\t"});
            const int cells = int(random() % 4);
            for (int c = 0; c < cells; ++c) {
                QByteArray open = "<c";
                const int attrs = int(random() % 4);
                for (int a = 0; a < attrs; ++a) {
                    open += pick({" ", "\n", "\r", "\t", "  "});
                    open += pick({"r=\"B2\"", "r='C3'", "t=\"s\"", "t=\"str\"", "t=\"n\"", "t=\"b\"", "t=\"e\"", "t=\"d\"", "t=\"inlineStr\"", "s=\"1\"", "s=\"2\"", "s=\"9\"", "s=\" 1\"", "r=\"\"", "t=\"\"", "x=\"a>b\"", "x=\"/>\"", "r=\"A&#49;\"", "y:z=\"1\"", "r=\"AB1\""});
                }
                open += pick({"", "", " ", "\n"});
                const int form = int(random() % 6);
                if (form == 0) {
                    body += open + "/>";
                } else if (form == 1) {
                    body += open + ">" + pick({"", " ", "\n"}) + "</c>";
                } else {
                    QByteArray text;
                    const int atoms = int(random() % 4);
                    for (int t = 0; t < atoms; ++t) {
                        text += pick({"1", "0", "45001", "0.5", "-1.50", "1E3", " ", "\t", "\r\n", "&amp;", "&#49;", "\xE4\xB8\xAD", "abc", "true", "#N/A", "\x7F", "2023-03-16T08:30:00", "_x0041_"});
                    }
                    body += open + ">" + pick({"", "", " "}) + pick({"<v>", "<v >", "<f>1</f><v>"}) + text + pick({"</v>", "</v >"}) + pick({"", "", " ", "<x/>"}) + pick({"</c>", "</c>", "</c >"});
                }
                body += pick({"", "", " ", "\n"});
            }
            body += pick({"</row>", "</row>", "</row >", "</row\n>"});
            body += pick({"", "\n", "\r\n"});
        }
        QByteArray strings = "<sst " + Ns + ">";
        const int items = 2 + int(random() % 3);
        for (int k = 0; k < items; ++k) {
            strings += pick({"", " ", "\n", "\r\n"});
            strings += pick({"<si><t>", "<si><t xml:space=\"preserve\">", "<si><t >", "<si ><t>"});
            const int atoms = int(random() % 4);
            for (int t = 0; t < atoms; ++t) {
                strings += pick({"a", " ", "\r", "\n", "\r\n", "\t", "&amp;", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "_x0041_", "_x", "_X0041_", "\x7F", "\xC2\x80", "\xEF\xBF\xBD", "]]"});
            }
            strings += pick({"</t></si>", "</t></si>", "</t></si >", "</t><phoneticPr/></si>"});
        }
        strings += "</sst>";
        const QByteArray sheet = Head + body + Tail;
        SCOPED_TRACE(sheet.toStdString() + "\n" + strings.toStdString());
        QFile::remove(path);
        oneSheetFile(path, sheet, strings);
        const auto [scanned, parsed, giveUps] = bothWays(path);
        scannedAlone += giveUps == 0 ? 1 : 0;
        ASSERT_EQ(scanned.toStdString(), parsed.toStdString());
    }
    EXPECT_GT(scannedAlone, 1000);
}

namespace {

// Every table of the file as the windows hold it (readTable into a
// SheetTable, whose reader puts cells straight in, shared strings by their
// number) set beside the same table gathered from its rows (readTable into
// lists), with each reading's notes; empty when the two agree, else both.
QString tableAgainstRows(const QString &path, vq::db::sheets::XlsxReading how)
{
    QString error;
    const auto source = vq::db::sheets::openXlsx(path, &error, how);
    if (!source) {
        return {};
    }
    QString differences;
    for (const QString &table : source->tableNames()) {
        QList<QStringList> listed;
        QString listedError;
        const bool listedRead = source->readTable(table, &listed, &listedError);
        const QString listedNotes = source->readNotes();
        vq::db::SheetTable held;
        QString heldError;
        const bool heldRead = source->readTable(table, &held, &heldError);
        const QString heldNotes = source->readNotes();
        // the columns the windows list: those that hold text in some row
        // (all up to the last where there are few)
        QList<qsizetype> filled, listedColumns, heldColumns;
        for (const QStringList &row : listed) {
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (!row.at(c).isEmpty() && !filled.contains(c)) {
                    filled.append(c);
                }
            }
        }
        std::sort(filled.begin(), filled.end());
        if (filled.isEmpty() || filled.constLast() < 256) {
            for (qsizetype c = 0; c < (filled.isEmpty() ? 0 : filled.constLast() + 1); ++c) {
                listedColumns.append(c);
            }
        } else {
            listedColumns = filled;
        }
        vq::db::SheetTable windows;
        QString windowsError;
        const bool windowsRead = vq::db::ReadTableRows(*source, table, &windows, &windowsError, nullptr, &heldColumns);
        if (listedRead != heldRead || listedError != heldError || (listedRead && listedNotes != heldNotes)
            || held.toList() != listed || windowsRead != heldRead || (windowsRead && heldColumns != listedColumns)) {
            const auto said = [](const QList<QStringList> &rows, const QString &notes, const QString &error) {
                QString out;
                for (const QStringList &row : rows) {
                    out += u'[' + row.join(u'|') + u"]\n"_s;
                }
                return out + notes + u' ' + error;
            };
            const auto numbers = [](const QList<qsizetype> &columns) {
                QStringList out;
                for (const qsizetype c : columns) {
                    out.append(QString::number(c));
                }
                return out.join(u',');
            };
            differences += table + u":\nas lists:\n"_s + said(listed, listedNotes, listedError) + u"\nas a table:\n"_s
                           + said(held.toList(), heldNotes, heldError) + u"\ncolumns "_s + numbers(listedColumns)
                           + u" listed as "_s + numbers(heldColumns) + u'\n';
        }
    }
    return differences;
}

} // namespace

// The table the windows hold is put together by its own road (each cell
// straight into the table, a shared string by its number): every tricky or
// damaged sheet, read by the scanner or by the XML parser alone, reads as
// its rows read, with the same notes and the same refusal.
TEST(SheetScanner, TheTableOfEverySheetReadsAsItsRowsDo)
{
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"表.xlsx"_s);
    const auto check = [&path](const QByteArray &sheet, const QByteArray &strings) {
        QFile::remove(path);
        oneSheetFile(path, sheet, strings);
        for (const bool scanner : {true, false}) {
            SCOPED_TRACE(scanner ? "scanner" : "parser");
            const QString differences = tableAgainstRows(path, {.scanner = scanner});
            EXPECT_TRUE(differences.isEmpty()) << differences.toStdString();
        }
    };
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        check(c.sheet, c.strings);
    }
    // a damaged sheet whose scanner gives up within a row, the parser
    // reading that row again
    const QByteArray sheet = Head + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45001</v></c>"
                             "<c><v>12</v></c></row><row r=\"2\"><c t=\"s\"><v>1</v></c><c><v>3</v></c></row>" + Tail;
    const QByteArray changes[] = {"<", ">", "/", "\"", "&", ""};
    for (qsizetype at = Head.size(); at < sheet.size() - Tail.size(); ++at) {
        for (const QByteArray &change : changes) {
            SCOPED_TRACE(std::string("at ") + std::to_string(at) + " '" + change.toStdString() + "'");
            QByteArray damaged = sheet;
            check(damaged.replace(at, 1, change), Strings);
        }
    }
}
