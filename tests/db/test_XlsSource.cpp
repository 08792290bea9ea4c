// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixtures.h"

#include "SheetSource.h"
#include "SheetSourcePrivate.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;

TEST(XlsSource, ReadsTheSpreadsheetsWorkbook)
{
    // The spreadsheet program keeps no text result of a formula in this format
    // (the cached value it writes is the number 0), so that cell reads "0".
    QList<QStringList> formulas = formulaSheet();
    formulas[0][0] = u"0"_s;
    expectFixtureWorkbook(u"fixture.xls"_s, u"renamed.xlsx"_s, formulas);
}

TEST(XlsSource, ReadsTheSameWorkbookFromAnotherProducer)
{
    expectFixtureWorkbook(u"fixture-gnumeric.xls"_s, u"renamed.xlsx"_s);
}

TEST(XlsSource, AWorkbookCutShortIsNamedDamaged)
{
    const QByteArray good = fixtureBytes(u"fixture.xls"_s);
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"cut.xls"_s);
    for (const qsizetype keep : {good.size() / 2, good.size() * 3 / 4, good.size() - 512}) {
        SCOPED_TRACE(keep);
        writeBytes(path, good.left(keep));
        QString error;
        auto source = vq::db::SheetSource::open(path, &error);
        if (source) { // the cut may lie in a sheet, found when it is read
            QList<QStringList> rows;
            for (const QString &table : source->tableNames()) {
                if (!source->readTable(table, &rows, &error)) {
                    break;
                }
            }
        }
        EXPECT_EQ(error, u"无法读取文件 '%1'：不是有效的 Excel 97-2003 工作簿（文件已损坏或不完整）。"_s
                             .arg(QDir::toNativeSeparators(path)));
    }
}

TEST(XlsSource, DamagedWorkbooksGiveAnErrorNamingTheFile)
{
    const QByteArray good = fixtureBytes(u"fixture.xls"_s);
    QByteArray flipped = good;
    for (qsizetype i = 512; i < flipped.size(); i += 61) {
        flipped[i] = char(flipped[i] ^ 0xA5);
    }
    QByteArray zeroed = good;
    zeroed.replace(512, good.size() - 512, QByteArray(good.size() - 512, '\0'));
    expectDamagedFilesFail(u"bad.xls"_s,
                           {
                               {"truncated", good.left(good.size() / 2)},
                               {"header only", good.left(512)},
                               {"signature only", good.left(8)},
                               {"empty", QByteArray()},
                               {"web page saved as .xls", "<html><body><table><tr><td>13800138000</td></tr></table></body></html>"},
                               {"streams wiped", zeroed},
                           });
    // A directory entry whose name claims more than its 64-byte field (once
    // read far past the entry by the workbook library).
    QByteArray longName = good;
    const qsizetype directory = (qsizetype(qFromLittleEndian<quint32>(good.constData() + 0x30)) + 1) * 512;
    qToLittleEndian<quint16>(19251, longName.data() + directory + 128 + 0x40);
    // A record longer than a record may be: the second record of the workbook
    // stream (after the BOF record), which the directory's second entry starts.
    QByteArray longRecord = good;
    const qsizetype stream =
        (qsizetype(qFromLittleEndian<quint32>(good.constData() + directory + 128 + 0x74)) + 1) * 512;
    const qsizetype second = stream + 4 + qFromLittleEndian<quint16>(good.constData() + stream + 2);
    qToLittleEndian<quint16>(0xFFFF, longRecord.data() + second + 2);
    // A run of number cells (MULRK) whose last column lies beyond its cells.
    QByteArray longRun = good;
    for (qsizetype at = stream; at + 4 <= good.size();) {
        const quint16 type = qFromLittleEndian<quint16>(good.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(good.constData() + at + 2);
        if (type == 0x00BD) {
            qToLittleEndian<quint16>(0xFF00, longRun.data() + at + 4 + size - 2);
            break;
        }
        at += 4 + size;
    }
    ASSERT_NE(longRun, good) << "the workbook has a run of number cells";
    expectDamagedFilesFail(u"bad.xls"_s, {{"directory name too long", longName},
                                          {"in a directory sector cut short", longName.left(directory + 200)},
                                          {"behind a header of impossible sector sizes",
                                           QByteArray(longName).replace(0x20, 2, QByteArray("\x05\xFF", 2))},
                                          {"record too long", longRecord},
                                          {"run of cells too long", longRun}});
    // Table counts far beyond the file with a list sector chained to itself
    // (once read until the counts ran out: minutes and gigabytes).
    QByteArray looped = good;
    const quint32 last = quint32(good.size() / 512 - 2);
    qToLittleEndian<quint32>(0xFFFFFFFF, looped.data() + 0x2C);
    qToLittleEndian<quint32>(last, looped.data() + 0x44);
    qToLittleEndian<quint32>(0xFFFFFFFF, looped.data() + 0x48);
    qToLittleEndian<quint32>(last, looped.data() + (last + 2) * 512 - 4);
    expectDamagedFilesFail(u"bad.xls"_s, {{"table counts beyond the file", looped}});
    // Scattered damage may hit only cell values; what matters is no crash.
    expectDamagedFilesFail(u"bad.xls"_s, {{"damaged inside", flipped}}, true);
    expectDamagedFilesFail(u"bad.xls"_s, oneByteDamaged(good, 400), true);
}

namespace {

// The workbook stream of a fixture starts at the sector its directory's
// second entry names, and runs on in the sectors after it.
qsizetype workbookStreamStart(const QByteArray &file)
{
    const qsizetype directory = (qsizetype(qFromLittleEndian<quint32>(file.constData() + 0x30)) + 1) * 512;
    return (qsizetype(qFromLittleEndian<quint32>(file.constData() + directory + 128 + 0x74)) + 1) * 512;
}

// Where the first record of `type` in the workbook stream starts.
qsizetype findRecord(const QByteArray &file, quint16 type)
{
    for (qsizetype at = workbookStreamStart(file); at + 4 <= file.size();) {
        if (qFromLittleEndian<quint16>(file.constData() + at) == type) {
            return at;
        }
        at += 4 + qFromLittleEndian<quint16>(file.constData() + at + 2);
    }
    return -1;
}

} // namespace

TEST(XlsSource, ReadsDatesOfThe1904SystemAndRefusesAWorkbookWithAPassword)
{
    const QByteArray good = fixtureBytes(u"fixture.xls"_s);
    const qsizetype dateMode = findRecord(good, 0x0022);
    ASSERT_GT(dateMode, 0);
    vq::test::TestProgramFolder folder;
    const QString path = folder.file(u"1904.xls"_s);

    QByteArray from1904 = good;
    qToLittleEndian<quint16>(1, from1904.data() + dateMode + 4);
    writeBytes(path, from1904);
    QString error;
    auto source = vq::db::SheetSource::open(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows = readAll(*source, u"Sheet1$"_s);
    QList<QStringList> expected = firstSheet(false);
    expected[1][4] = u"2028-01-03"_s; // the same serial counts from 1904-01-01
    expected[2][4] = u"2029-01-01 14:30:05"_s;
    expected[5][4] = u"2027-05-07"_s;
    EXPECT_EQ(rows, expected) << show(rows);

    QByteArray protectedBook = good;
    qToLittleEndian<quint16>(0x002F, protectedBook.data() + dateMode); // FILEPASS in its place
    writeBytes(path, protectedBook);
    EXPECT_FALSE(vq::db::SheetSource::open(path, &error));
    EXPECT_TRUE(error.contains(path) && error.contains(u"受密码保护"_s)) << error.toStdString();
}

TEST(XlsSource, SharedStringsRunOnAcrossContinueRecords)
{
    // The table's header: cells using it, then the number of strings.
    auto header = [](quint32 count) { return QByteArray("\x09\0\0\0", 4) + char(count) + QByteArray(3, '\0'); };
    const QByteArray wideChang("\x7F\x95", 2); // 长
    struct Case
    {
        const char *what;
        QList<QByteArray> pieces;
        QStringList strings; // empty: refused
    };
    const QList<Case> cases{
        {"one piece, 8- and 16-bit characters",
         {header(2) + QByteArray("\x02\0\0ab", 5) + QByteArray("\x01\0\x01", 3) + wideChang},
         {u"ab"_s, u"长"_s}},
        {"characters cut, going on 16-bit after the options byte",
         {header(1) + QByteArray("\x04\0\0ab", 5), QByteArray("\x01" "c\0", 3) + wideChang},
         {u"abc长"_s}},
        {"16-bit characters going on 8-bit",
         {header(1) + QByteArray("\x03\0\x01", 3) + wideChang, QByteArray("\x00xy", 3)},
         {u"长xy"_s}},
        {"a string's header starting the next piece, without an options byte",
         {header(2) + QByteArray("\x01\0\0a", 4), QByteArray("\x01\0\0b", 4)},
         {u"a"_s, u"b"_s}},
        {"rich-text runs and a phonetic block skipped, across pieces",
         {header(3) + QByteArray("\x02\0\x08\x01\0xy", 7) + QByteArray("\1\0\2\0", 4) + QByteArray("\x01\0\x04\x05\0\0\0z", 8) + "123",
          QByteArray("45\x01\0\0w", 6)},
         {u"xy"_s, u"z"_s, u"w"_s}},
        {"fewer strings than counted", {header(3) + QByteArray("\x01\0\0a", 4)}, {u"a"_s}},
        {"a string cut short", {header(1) + QByteArray("\x05\0\0ab", 5)}, {}},
        {"half a 16-bit character at a piece's end", {header(1) + QByteArray("\x02\0\x01\x7F", 4), wideChang}, {}},
        {"characters going on in an empty piece", {header(1) + QByteArray("\x02\0\0a", 4), QByteArray()}, {}},
        {"a phonetic block past the end", {header(1) + QByteArray("\x01\0\x04\xFF\0\0\0a", 8)}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList strings;
        EXPECT_EQ(vq::db::sheets::readXlsSharedStrings(c.pieces, &strings), !c.strings.isEmpty());
        if (!c.strings.isEmpty()) {
            EXPECT_EQ(strings, c.strings);
        }
    }
}
