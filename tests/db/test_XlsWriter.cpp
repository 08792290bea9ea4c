// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls writer: what it writes reads back through the .xls reader cell for
// cell, and the file is a compound file with a "Workbook" stream.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include "SheetSource.h"
#include "TestProgramFolder.h"
#include "XlsWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

QList<QList<QStringList>> readAll(const QString &path)
{
    QString error;
    auto source = SheetSource::open(path, &error);
    EXPECT_TRUE(source) << error.toStdString();
    QList<QList<QStringList>> sheets;
    if (!source)
        return sheets;
    for (const QString &table : source->tableNames()) {
        QList<QStringList> rows;
        EXPECT_TRUE(source->readTable(table, &rows, &error)) << error.toStdString();
        sheets.append(rows);
    }
    return sheets;
}


class XlsWriterTest : public vq::test::ProgramFolderTest
{};

// The "Workbook" stream of a compound file, read back through libgsf.
QByteArray workbookStream(const QString &path)
{
    gsf_init();
    GsfInput *file = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!file)
        return {};
    GsfInfile *ole = gsf_infile_msole_new(file, nullptr);
    g_object_unref(file);
    if (!ole)
        return {};
    QByteArray bytes;
    if (GsfInput *stream = gsf_infile_child_by_name(ole, "Workbook")) {
        bytes.resize(qsizetype(gsf_input_size(stream)));
        gsf_input_read(stream, size_t(bytes.size()), reinterpret_cast<guint8 *>(bytes.data()));
        g_object_unref(stream);
    }
    g_object_unref(ole);
    return bytes;
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

TEST_F(XlsWriterTest, TextCellsReadBackUnchangedAndTheContainerIsACompoundFile)
{
    const QString path = folder.file(u"导出.xls"_s);
    const QStringList columns{u"姓名"_s, u"手机号码"_s, u"备注"_s};
    QList<QStringList> rows{
        {u"张三"_s, u"13800138000"_s, u"0755-8888"_s},
        {u"李\"四\"'"_s, u"00123"_s, QString()},
        {u"tab\there\r\nline"_s, u"1.50"_s, u"=1+1"_s},
    };
    ASSERT_TRUE(writeXlsWorkbook(path, u"sheet1"_s, columns, rows, nullptr));

    const auto sheets = readAll(path);
    ASSERT_EQ(sheets.size(), 1);
    QList<QStringList> expected{columns};
    expected += rows;
    expected[2].removeLast(); // a row read back ends at its last cell that holds text
    EXPECT_EQ(sheets.at(0), expected);

    QString error;
    auto source = SheetSource::open(path, &error);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->tableNames(), QStringList{u"sheet1$"_s});

    // compound-file header: signature, version 3 (512-byte sectors), byte order
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), 1024);
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    EXPECT_EQ(quint8(bytes[0x1A]), 3);
    EXPECT_EQ(quint8(bytes[0x1C]), 0xFE);
    EXPECT_EQ(quint8(bytes[0x1E]), 9); // 2^9-byte sectors
    // the directory: its first sector holds the root entry and the "Workbook" stream
    const quint32 dirSector = le32(bytes, 0x30);
    const qsizetype dir = 512 + qsizetype(dirSector) * 512;
    ASSERT_LE(dir + 256, bytes.size());
    auto entryName = [&](qsizetype entry) {
        const qsizetype at = dir + entry * 128;
        const int length = quint8(bytes[at + 64]) | quint8(bytes[at + 65]) << 8;
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + at), length / 2 - 1);
    };
    EXPECT_EQ(entryName(0), u"Root Entry"_s);
    EXPECT_EQ(quint8(bytes[dir + 66]), 5); // root storage
    EXPECT_EQ(entryName(1), u"Workbook"_s);
    EXPECT_EQ(quint8(bytes[dir + 128 + 66]), 2); // stream
    EXPECT_GE(le32(bytes, dir + 128 + 120), 4096u); // in the big-sector area Excel expects

    // the records: the cell formats of the globals, then the sheet in the
    // order spreadsheet programs read it (dimensions, cells, window, end),
    // every cell in a format whose number format is text ("@", 49)
    const QByteArray wb = workbookStream(path);
    QList<quint16> formats; // number format of each cell format
    QList<quint16> sheetRecords;
    int cells = 0;
    bool inSheet = false;
    for (qsizetype at = 0; at + 4 <= wb.size();) {
        const quint16 type = le16(wb, at), size = le16(wb, at + 2);
        if (type == 0x0809)
            inSheet = le16(wb, at + 6) == 0x0010;
        if (!inSheet && type == 0x00E0)
            formats.append(le16(wb, at + 6));
        if (inSheet) {
            if (sheetRecords.isEmpty() || sheetRecords.last() != type)
                sheetRecords.append(type);
            if (type == 0x00FD) {
                ++cells;
                const quint16 xf = le16(wb, at + 8);
                ASSERT_LT(xf, formats.size());
                EXPECT_EQ(formats.at(xf), 49);
            }
        }
        at += 4 + size;
        if (inSheet && type == 0x000A)
            break;
    }
    EXPECT_EQ(sheetRecords, (QList<quint16>{0x0809, 0x0200, 0x00FD, 0x023E, 0x000A}));
    EXPECT_EQ(cells, 3 + 3 + 2 + 3); // the empty value leaves its cell out
}

TEST_F(XlsWriterTest, LongTablesGoOnInFurtherSheetsAndLongStringTablesInContinueRecords)
{
    const QString path = folder.file(u"big.xls"_s);
    QList<QStringList> rows;
    const QString longText(3000, u'长'); // strings straddling the shared-string records
    for (int i = 0; i < XlsMaxRows + 10; ++i)
        rows.append({QString::number(13800000000LL + i), i % 1000 == 0 ? longText + QString::number(i) : u"x"_s});
    ASSERT_TRUE(writeXlsWorkbook(path, u"sheet1"_s, {u"号码"_s, u"内容"_s}, rows, nullptr));
    const auto sheets = readAll(path);
    ASSERT_EQ(sheets.size(), 2);
    ASSERT_EQ(sheets.at(0).size(), XlsMaxRows);
    ASSERT_EQ(sheets.at(1).size(), 12);
    EXPECT_EQ(sheets.at(0).at(0), (QStringList{u"号码"_s, u"内容"_s}));
    EXPECT_EQ(sheets.at(1).at(0), (QStringList{u"号码"_s, u"内容"_s}));
    EXPECT_EQ(sheets.at(0).at(1001), (QStringList{u"13800001000"_s, longText + u"1000"_s}));
    EXPECT_EQ(sheets.at(1).at(11), (QStringList{QString::number(13800000000LL + XlsMaxRows + 9), u"x"_s}));

    // the record walk: every sheet offset lands on a worksheet BOF, every
    // index entry of the shared strings on the string it stands for
    const QByteArray wb = workbookStream(path);
    ASSERT_GT(wb.size(), 100000);
    QList<quint32> sheetOffsets;
    qsizetype sstAt = -1, extsstAt = -1;
    for (qsizetype at = 0; at + 4 <= wb.size();) {
        const quint16 type = le16(wb, at), size = le16(wb, at + 2);
        ASSERT_LE(size, 8224);
        if (type == 0x0085)
            sheetOffsets.append(le32(wb, at + 4));
        if (type == 0x00FC)
            sstAt = at;
        if (type == 0x00FF)
            extsstAt = at;
        at += 4 + size;
        if (type == 0x000A)
            break;
    }
    ASSERT_EQ(sheetOffsets.size(), 2);
    for (quint32 offset : sheetOffsets) {
        EXPECT_EQ(le16(wb, offset), 0x0809);
        EXPECT_EQ(le16(wb, offset + 6), 0x0010);
    }
    ASSERT_GT(sstAt, 0);
    ASSERT_GT(extsstAt, sstAt);
    const quint32 unique = le32(wb, sstAt + 8);
    const quint16 perBucket = le16(wb, extsstAt + 4);
    EXPECT_GE(perBucket, 8);
    const int buckets = (le16(wb, extsstAt + 2) - 2) / 8;
    EXPECT_EQ(buckets, int((unique + perBucket - 1) / perBucket));
    // strings in first-use order: 号码, 内容, then the rows' numbers and texts
    for (int k = 0; k < buckets; k += 37) {
        const quint32 ib = le32(wb, extsstAt + 6 + 8 * k);
        const quint16 cb = le16(wb, extsstAt + 10 + 8 * k);
        const quint16 recordType = le16(wb, ib - cb);
        EXPECT_TRUE(recordType == 0x00FC || recordType == 0x003C);
        const quint16 length = le16(wb, ib);
        EXPECT_EQ(quint8(wb[ib + 2]), 0x01);
        const QString first = QString::fromUtf16(reinterpret_cast<const char16_t *>(wb.constData() + ib + 3),
                                                 std::min<int>(length, 11));
        EXPECT_FALSE(first.isEmpty());
        EXPECT_TRUE(k == 0 ? first == u"号码"_s : (first.startsWith(u"138"_s) || first == u"x"_s || first.startsWith(u'长')))
            << k << " " << first.toStdString();
    }
}

TEST_F(XlsWriterTest, BothFormatsCutATextLongerThanACellHoldsInsteadOfDroppingIt)
{
    const QString longText = QString(40000, u'长');
    const QList<QStringList> rows{{u"0755"_s, longText}};
    const QString xlsx = folder.file(u"long.xlsx"_s);
    ASSERT_TRUE(writeWorkbook(xlsx, u"sheet1"_s, {u"号码"_s, u"内容"_s}, rows, nullptr));
    const auto sheets = readAll(xlsx);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.at(0), (QList<QStringList>{{u"号码"_s, u"内容"_s}, {u"0755"_s, longText.left(32767)}}));

    // the cut shows in the string table itself: 号码, 内容, 0755, then the
    // text, which spans five records and reads back whole
    const QString xls = folder.file(u"long.xls"_s);
    ASSERT_TRUE(writeWorkbook(xls, u"sheet1"_s, {u"号码"_s, u"内容"_s}, rows, nullptr));
    EXPECT_EQ(readAll(xls).value(0), (QList<QStringList>{{u"号码"_s, u"内容"_s}, {u"0755"_s, longText.left(32767)}}));
    const QByteArray wb = workbookStream(xls);
    qsizetype sst = -1;
    for (qsizetype at = 0; at + 4 <= wb.size() && sst < 0; at += 4 + le16(wb, at + 2)) {
        if (le16(wb, at) == 0x00FC)
            sst = at + 4;
    }
    ASSERT_GT(sst, 0);
    EXPECT_EQ(le32(wb, sst + 4), 4u);
    const qsizetype fourth = sst + 8 + (3 + 4) + (3 + 4) + (3 + 8);
    EXPECT_EQ(le16(wb, fourth), 32767);
    EXPECT_EQ(le16(wb, fourth + 3), 0x957F); // 长
}

TEST_F(XlsWriterTest, BothFormatsReplaceAnExistingFileAndRefuseAMissingFolder)
{
    for (const QString &name : {u"a.xls"_s, u"a.xlsx"_s}) {
        const QString path = folder.file(name);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ASSERT_TRUE(writeWorkbook(path, u"sheet1"_s, {u"号码"_s}, {{u"0755"_s}}, nullptr));
        const auto sheets = readAll(path);
        ASSERT_EQ(sheets.size(), 1) << name.toStdString();
        EXPECT_EQ(sheets.at(0), (QList<QStringList>{{u"号码"_s}, {u"0755"_s}}));

        QString error;
        EXPECT_FALSE(writeWorkbook(folder.file(u"missing/"_s + name), u"sheet1"_s, {u"x"_s}, {}, &error));
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
    }
}

} // namespace
