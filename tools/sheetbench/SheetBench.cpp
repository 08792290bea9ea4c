// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run benchmark of the workbook reader: writes contact lists as users
// bring them (a header, then rows of a name from the shared strings, an
// 11-digit number, a code with leading zeros, an amount and a date; written
// by libxlsxwriter) and reads the first sheet of each through
// SheetSource::open + readTable into a SheetTable (the table form the
// windows hold), every size in a process of its own so that
// each peak memory (getrusage's max RSS) is its own. Where python3 has
// openpyxl, the same workbooks are read by its read-only mode
// (tools/sheetbench/openpyxl-read.py) in the same run, for the ratio. The
// workbooks are those of tests/support/ContactWorkbook.h, codes of 7 digits.
// Each read is set beside the time it takes only to unpack the sheet's XML
// (the bytes the reader must at least go through), for the goal of a read
// within 4 times that; and so is a walk through the same rows that keeps
// none of them (readRows, as the senders and the loads read): the reader's
// own cost, without the memory of a table held whole, which on a machine
// whose fresh memory is dear costs more than the reading.
// Usage: vq-sheetbench [rows...] (default 100000 1000000).
//   VQ_SHEETBENCH_DIR=<folder> keeps the workbooks there (made once).
//   VQ_SHEETBENCH_PARSER=1 reads the sheets with the XML parser alone, not
//   the scanner made for them (the figure before the scanner).
// vq-sheetbench file <workbook> reads the first sheet of any workbook and
// prints "rows ms peak-MB", or the reader's message; vq-sheetbench windows
// <workbook> the same as the windows read it (ReadTableRows keeping the
// columns that hold text), with the columns kept; vq-sheetbench numbers
// <file> reads the numbers of any file as 载入号码 reads them and prints
// "numbers ms peak-MB".
#include "AdoHelper.h"
#include "CardRows.h"
#include "ContactWorkbook.h"
#include "ReadWork.h"
#include "SheetSource.h"
#include "SheetSourcePrivate.h"
#include "db_Base.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>


#include <unzip.h>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The workbook as the program opens it, or with VQ_SHEETBENCH_PARSER=1 an
// .xlsx one read by the XML parser alone.
std::unique_ptr<vq::db::SheetSource> openSheet(const QString &path, QString *error)
{
    if (qEnvironmentVariableIntValue("VQ_SHEETBENCH_PARSER") != 0 && path.endsWith(u".xlsx"_s, Qt::CaseInsensitive)) {
        return vq::db::sheets::openXlsx(path, error, {.scanner = false});
    }
    return vq::db::SheetSource::open(path, error);
}

// Prints "rows ms peak-MB" of one read.
int readWorkbook(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const auto source = openSheet(path, &error);
    vq::db::SheetTable rows;
    if (!source || !source->readTable(source->tableNames().value(0), &rows, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 ms = timer.elapsed();
    // What the rows hold, so that a reader that got them wrong is seen.
    if (rows.size() < 2 || rows.at(1).value(2) != u"0000001"_s || rows.at(1).value(4) != u"2023-03-16"_s) {
        std::fprintf(stderr, "unexpected cells: %s\n", qPrintable(rows.value(1).toList().join(u" | "_s)));
        return 1;
    }
    std::printf("%lld %lld %ld\n", qint64(rows.size()), ms, vq::test::peakMemoryMb());
    return 0;
}

// Prints "rows ms peak-MB" of walking the rows once (readRows), keeping
// none of them: the reader's own cost, without the table's memory.
int walkWorkbook(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const auto source = openSheet(path, &error);
    qsizetype rows = 0;
    QString second;
    const bool read = source && source->readRows(source->tableNames().value(0), [&](qsizetype row, QStringList &cells) {
        if (row == 1) {
            second = cells.join(u" | "_s);
        }
        ++rows;
        return true;
    }, &error);
    if (!read) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 ms = timer.elapsed();
    if (!second.contains(u"0000001 |"_s) || !second.endsWith(u"2023-03-16"_s)) {
        std::fprintf(stderr, "unexpected cells: %s\n", qPrintable(second));
        return 1;
    }
    std::printf("%lld %lld %ld\n", qint64(rows), ms, vq::test::peakMemoryMb());
    return 0;
}

// Prints "bytes ms" of unpacking the first sheet's part alone.
int unpackSheet(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip || unzLocateFile(zip, "xl/worksheets/sheet1.xml", 2) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        std::fprintf(stderr, "no sheet part\n");
        return 1;
    }
    std::vector<char> buffer(1 << 18);
    qint64 bytes = 0;
    int got = 0;
    while ((got = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        bytes += got;
    }
    unzCloseCurrentFile(zip);
    unzClose(zip);
    std::printf("%lld %lld\n", bytes, timer.elapsed());
    return got < 0 ? 1 : 0;
}

// Runs this program (or python3) in a process of its own; its output.
bool runChild(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return false;
    }
    *output = child.readAllStandardOutput();
    return true;
}

// The first python3 that has openpyxl (another one may stand first on the
// path); empty when none has.
QString pythonWithOpenpyxl()
{
    for (const QString &python : {u"python3"_s, u"/usr/bin/python3"_s}) {
        QProcess probe;
        probe.start(python, {u"-c"_s, u"import openpyxl"_s});
        if (probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            return python;
        }
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == u"write"_s) {
        return vq::test::writeContactWorkbook(args.at(1), args.at(2).toInt(), 7) ? 0 : 1;
    }
    if (args.size() == 2 && args.at(0) == u"read"_s) {
        return readWorkbook(args.at(1));
    }
    if (args.size() == 2 && args.at(0) == u"walk"_s) {
        return walkWorkbook(args.at(1));
    }
    if (args.size() == 2 && args.at(0) == u"file"_s) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto source = openSheet(args.at(1), &error);
        vq::db::SheetTable rows;
        if (!source || !source->readTable(source->tableNames().value(0), &rows, &error)) {
            std::printf("%s\n", qPrintable(error));
        }
        std::printf("%lld %lld %ld\n", qint64(rows.size()), timer.elapsed(), vq::test::peakMemoryMb());
        return 0;
    }
    if (args.size() == 2 && args.at(0) == u"windows"_s) {
        // as the sheet sender, the one-to-one dialog and the import read a
        // sheet: a wide table keeps only the columns that hold text
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto source = vq::db::SheetSource::open(args.at(1), &error);
        vq::db::SheetTable rows;
        QList<qsizetype> columns;
        if (!source || !vq::db::ReadTableRows(*source, source->tableNames().value(0), &rows, &error, nullptr, &columns)) {
            std::printf("%s\n", qPrintable(error));
        }
        std::printf("%lld %lld %ld (%lld columns kept)\n", qint64(rows.size()), timer.elapsed(),
                    vq::test::peakMemoryMb(), qint64(columns.size()));
        return 0;
    }
    if (args.size() == 2 && args.at(0) == u"numbers"_s) {
        QElapsedTimer timer;
        timer.start();
        try {
            const qsizetype numbers = vq::cards::FileNumbers(args.at(1)).numbers.size();
            std::printf("%lld %lld %ld\n", qint64(numbers), timer.elapsed(), vq::test::peakMemoryMb());
        } catch (const std::exception &e) {
            std::printf("%s\n", e.what());
        }
        return 0;
    }
    if (args.size() == 2 && args.at(0) == u"unpack"_s) {
        return unpackSheet(args.at(1));
    }
    // vq-sheetbench connection <workbook>: the first sheet as a workbook
    // opened as a connection of the data layer holds it (its table loaded,
    // its rows counted); prints "rows ms peak-MB (fields)" or the message.
    if (args.size() == 2 && args.at(0) == u"connection"_s) {
        QElapsedTimer timer;
        timer.start();
        try {
            vq::db::AdoConnection data;
            data.Open(u"Provider=Microsoft.Ace.Oledb.12.0; Data Source=\"%1\"; Extended Properties=\"Excel 12.0 "
                      u"Xml;HDR=NO;IMEX=1\";"_s.arg(args.at(1)));
            QString error;
            const auto source = vq::db::SheetSource::open(args.at(1), &error);
            const QString from = u" from ["_s + source->tableNames().value(0) + u']';
            const auto count = data.Execute(u"select count(*)"_s + from);
            const auto fields = data.Execute(u"select *"_s + from + u" where 1 = 0"_s);
            std::printf("%s %lld %ld (%d fields)\n", qPrintable(count->Text(0)), timer.elapsed(),
                        vq::test::peakMemoryMb(), fields->FieldCount());
        } catch (const vq::db::EDBError &e) {
            std::printf("%s\n", qPrintable(e.message()));
        }
        return 0;
    }

    QList<int> sizes;
    for (const QString &a : args) {
        sizes.append(a.toInt());
    }
    if (sizes.isEmpty()) {
        sizes = {100000, 1000000};
    }
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("VQ_SHEETBENCH_DIR") ? qEnvironmentVariable("VQ_SHEETBENCH_DIR")
                                                                           : temporary.path();
    QDir().mkpath(folder);
    const QString script = QFileInfo(QString::fromUtf8(VQ_SOURCE_DIR "/tools/sheetbench/openpyxl-read.py")).filePath();
    const QString python = pythonWithOpenpyxl();
    if (python.isEmpty()) {
        std::printf("openpyxl is not installed: no ratio\n");
    }
    const QString self = app.applicationFilePath();
    for (const int size : sizes) {
        const QString book = folder + u"/contacts-%1.xlsx"_s.arg(size);
        QByteArray out;
        if (!QFileInfo::exists(book) && !runChild(self, {u"write"_s, book, QString::number(size)}, &out)) {
            std::printf("%d rows: the workbook could not be written\n", size);
            return 1;
        }
        if (!runChild(self, {u"read"_s, book}, &out)) {
            std::printf("%d rows: the read failed\n", size);
            return 1;
        }
        const QList<QByteArray> ours = out.trimmed().split(' ');
        std::printf("%d rows x 5 (%lld KB file): read in %s ms, peak memory %s MB", size,
                    QFileInfo(book).size() / 1024, ours.value(1).constData(), ours.value(2).constData());
        QByteArray walked;
        const bool walkedOk = runChild(self, {u"walk"_s, book}, &walked);
        const QList<QByteArray> walk = walked.trimmed().split(' ');
        if (walkedOk) {
            std::printf("; walked (rows given, none kept) in %s ms, peak %s MB", walk.value(1).constData(),
                        walk.value(2).constData());
        }
        if (runChild(self, {u"unpack"_s, book}, &out)) {
            const QList<QByteArray> unpacked = out.trimmed().split(' ');
            const double unpackMs = std::max(1.0, unpacked.value(1).toDouble());
            std::printf("; unpacking the sheet's %lld MB alone %s ms, ratio %.2f (walk %.2f)",
                        unpacked.value(0).toLongLong() >> 20, unpacked.value(1).constData(),
                        ours.value(1).toDouble() / unpackMs, walkedOk ? walk.value(1).toDouble() / unpackMs : 0.0);
        }
        if (!python.isEmpty() && runChild(python, {script, book}, &out)) {
            const QList<QByteArray> theirs = out.trimmed().split(' ');
            std::printf("; openpyxl read-only %s ms, peak %lld MB; ratio %.2f", theirs.value(1).constData(),
                        theirs.value(2).toLongLong() / 1024,
                        ours.value(1).toDouble() / std::max(1.0, theirs.value(1).toDouble()));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
