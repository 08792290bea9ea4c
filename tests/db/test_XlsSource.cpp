// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixtures.h"

#include "SheetSource.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test::sheets;

// FreeXL keeps a few hundred bytes when it refuses a damaged file and hands
// back no handle to free them with; not ours to find in sanitizer builds.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfreexl.so";
}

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
