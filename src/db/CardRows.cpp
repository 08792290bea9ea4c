// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardRows.h"

#include "Gbk.h"
#include "ReadWork.h"
#include "SheetSource.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ut_Info.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq::cards {

int RemoveDuplicateCards(db::TDBDatabaseAccess &access, bool perGroup)
{
    // Sweeps of several windows and workers, each on a connection of its own,
    // are put one after the other by the database's write lock: a lock of the
    // program's own could be held by a worker waiting for the write lock of a
    // transaction whose next sweep would then wait for the worker.
    const QString key = perGroup ? u"手机号码, 类别"_s : u"手机号码"_s;
    return access.ExecuteNonQuery(u"delete from 名片信息表 where 手机号码 <> '' and 记录编号 not in "
                                  u"(select min(记录编号) from 名片信息表 where 手机号码 <> '' group by "_s +
                                  key + u')');
}

SavedNumbers SaveNumbersToGroup(db::TDBDatabaseAccess &access, const QStringList &numbers, const QString &group,
                                const SaveProgress &progress)
{
    // rows are bound, not spliced into the statement: a group or number
    // holding quotes is written as it is
    constexpr int RunLength = 1000;
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    const QStringList columns{u"手机号码"_s, u"录入时间"_s, u"修改时间"_s, u"类别"_s};
    // A row's values are made for its run only: a million rows of four
    // values made up front took 200 MB beside the numbers.
    auto numberOf = [](const QString &written) {
        const QString read = NormalizeMobile(written);
        // a number read as written stays the list's own text, not a copy
        return read.isEmpty() ? written.trimmed() : read == written ? written : read;
    };
    int total = 0;
    SavedNumbers saved;
    QSet<QString> distinct;
    for (const QString &written : numbers) {
        const QString number = numberOf(written);
        if (!number.isEmpty()) {
            ++total;
            distinct.insert(number);
        }
    }
    saved.Read = int(distinct.size());
    distinct = QSet<QString>();
    // the numbers of the group before and after, within the transaction
    // (it holds the write lock from its start): after the sweep the group
    // holds each number once
    const QString inGroup = u" from 名片信息表 where 手机号码 <> '' and 类别 = "_s + db::QuotedStr(group);
    auto groupCount = [&](const QString &sql) {
        QStringList count;
        access.ReadColumns(sql, {&count});
        return count.value(0).toInt();
    };
    db::TDBTransaction transaction(access);
    const int before = groupCount(u"select count(*) from (select distinct 手机号码"_s + inGroup + u')');
    QList<QVariantList> run;
    run.reserve(RunLength);
    for (qsizetype next = 0; next < numbers.size();) {
        run.clear();
        for (; next < numbers.size() && run.size() < RunLength; ++next) {
            const QString number = numberOf(numbers.at(next));
            if (!number.isEmpty())
                run.append({number, now, now, group});
        }
        if (run.isEmpty())
            continue;
        saved.Written += access.InsertRows(u"名片信息表"_s, columns, run);
        if (progress)
            progress(saved.Written, total);
    }
    saved.Removed = RemoveDuplicateCards(access, true);
    saved.Added = groupCount(u"select count(*)"_s + inGroup) - before;
    transaction.Commit();
    if (progress)
        progress(saved.Written, total);
    return saved;
}

QString TextOfFile(const QByteArray &bytes)
{
    if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        return QString::fromLatin1(bytes);
    return gbk::decodeText(bytes);
}

namespace {

// Lines given to the number reader at a time: the figure moves and a stop
// is seen between them, and no text of the whole file is held beside them.
constexpr qsizetype LinesPerPiece = 10000;

MobileReading ReadFileNumbers(const QString &file, db::ReadControl *control)
{
    QString error;
    db::MobileCollector collector;
    auto stopped = [control] { return control && control->Stopped(); };
    QStringList notesOfSheets;
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == u"xls"_s || ext == u"xlsx"_s) {
        auto source = db::SheetSource::open(file, &error);
        if (!source)
            throw std::runtime_error(error.toStdString());
        // from the sheet chosen in the one-to-one sheet dialog on, as the
        // workbook conversion takes them
        const QStringList sheets = source->tableNames();
        // read once: the dialog may store another while this reads
        const qsizetype first = qMax(0, int(db::SheetStartIndex));
        // each row's line as it is read, a piece at a time: the sheet is
        // never held whole
        QString piece;
        qsizetype lines = 0;
        for (qsizetype i = first; i < sheets.size() && !stopped(); ++i) {
            const bool read = source->readCells(
                sheets.at(i),
                [&](qsizetype row, db::SheetCells &cells) {
                    if (stopped())
                        return false;
                    if (db::ReadRowProbe)
                        db::ReadRowProbe(row);
                    // the cells that hold text, parted by tabs: the empty
                    // run of a wide row is no text (entries are parted by
                    // any run of tabs)
                    bool first = true;
                    for (const db::SheetCell &cell : std::as_const(cells)) {
                        if (!first)
                            piece += u'\t';
                        piece += cell.text;
                        first = false;
                    }
                    piece += u'\n';
                    if (++lines == LinesPerPiece) {
                        collector.Add(piece);
                        piece.clear();
                        lines = 0;
                    }
                    if (control)
                        control->rows.fetch_add(1, std::memory_order_relaxed);
                    return true;
                },
                &error);
            if (!read && !stopped())
                throw std::runtime_error(error.toStdString());
            // what the reader took other than the sheet holds, by sheet
            // when more than one is read
            const QString sheetNotes = source->readNotes();
            if (sheetNotes.isEmpty())
                continue;
            if (sheets.size() - first > 1) {
                QString name = sheets.at(i);
                if (name.endsWith(u'$'))
                    name.chop(1);
                notesOfSheets.append(u"表单“%1”：%2"_s.arg(name, sheetNotes));
            } else {
                notesOfSheets.append(sheetNotes);
            }
        }
        collector.Add(piece);
    } else {
        // a file that cannot be opened or read through says why
        QFile f(file);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw std::runtime_error((u"无法读取文件 '"_s + file + u"'："_s + f.errorString() + u"。"_s).toStdString());
        QString text = TextOfFile(bytes);
        bytes = QByteArray();
        qsizetype from = 0, row = 0;
        while (from < text.size() && !stopped()) {
            qsizetype to = from;
            qsizetype lines = 0;
            while (to < text.size() && lines < LinesPerPiece) {
                const qsizetype end = text.indexOf(u'\n', to);
                to = end < 0 ? text.size() : end + 1;
                ++lines;
            }
            if (db::ReadRowProbe)
                db::ReadRowProbe(row);
            row += lines;
            collector.Add(text.mid(from, to - from));
            if (control)
                control->rows.fetch_add(lines, std::memory_order_relaxed);
            from = to;
        }
    }
    if (stopped())
        return {};
    if (control)
        control->notes = notesOfSheets.join(u'\n');
    MobileReading reading = collector.Take();
    reading.numbers.sort();
    return reading;
}

} // namespace

MobileReading FileNumbers(const QString &file)
{
    return ReadFileNumbers(file, nullptr);
}

MobileReading FileNumbers(const QString &file, db::ReadControl *control)
{
    return ReadFileNumbers(file, control);
}

QString SavedNumbers::Summary() const
{
    // the rows of this save the sweep took are the numbers the group held
    return LoadedNumbersText(Read, Added, Read - Added, Removed - (Written - Added));
}

QString LoadedNumbersText(int read, int added, int inGroup, int otherDuplicatesRemoved)
{
    QString text = u"读入%1个号码,新增%2个,%3个已在组中"_s.arg(read).arg(added).arg(inGroup);
    if (otherDuplicatesRemoved > 0)
        text += u",另删除%1个重复号码"_s.arg(otherDuplicatesRemoved);
    return text;
}

} // namespace vq::cards
