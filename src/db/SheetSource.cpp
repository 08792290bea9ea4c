// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetSource.h"

#include "SheetSourcePrivate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vq::db {

SheetSource::~SheetSource() = default;

namespace {

enum class Content { Zip, Ole, Other };

Content sniff(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Content::Other;
    }
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04")) {
        return Content::Zip;
    }
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        return Content::Ole;
    }
    return Content::Other;
}

} // namespace

std::unique_ptr<SheetSource> SheetSource::open(const QString &path, QString *error)
{
    const QFileInfo info(path);
    QString reason;
    if (!info.exists()) {
        reason = u"文件不存在"_s;
    } else if (info.isDir()) {
        reason = u"这是一个文件夹，不是文件"_s;
    } else if (!info.isReadable()) {
        reason = u"没有读取权限"_s;
    }
    if (!reason.isEmpty()) {
        if (error) {
            *error = sheets::fileError(path, reason);
        }
        return nullptr;
    }

    const QString ext = info.suffix().toLower();
    if (ext == u"csv"_s || ext == u"txt"_s || ext == u"tab"_s) {
        return sheets::openText(path, error);
    }
    if (ext == u"xls"_s || ext == u"xlsx"_s) {
        // Workbooks are often saved under the other workbook kind's
        // extension; the content decides which reader can take it.
        switch (sniff(path)) {
        case Content::Zip:
            return sheets::openXlsx(path, error);
        case Content::Ole:
            return sheets::openXls(path, error);
        case Content::Other:
            break;
        }
        if (error) {
            *error = sheets::fileError(path, ext == u"xls"_s
                                                 ? u"不是 Excel 97-2003 工作簿（文件已损坏、不完整或是其他格式）"_s
                                                 : u"不是 Excel 工作簿（文件已损坏、不完整或是其他格式）"_s);
        }
        return nullptr;
    }
    if (error) {
        *error = sheets::fileError(path, u"不支持这种文件，请使用 .xls、.xlsx、.csv、.txt 或 .tab 文件"_s);
    }
    return nullptr;
}

bool SheetSource::readTable(const QString &table, QList<QStringList> *rows, QString *error) const
{
    rows->clear();
    const bool read = readRows(
        table,
        [rows](qsizetype row, QStringList &cells) {
            sheets::putRow(rows, row, std::move(cells));
            return true;
        },
        error);
    if (!read) {
        rows->clear();
        return false;
    }
    sheets::normaliseRows(rows);
    return true;
}

bool SheetSource::readTable(const QString &table, SheetTable *rows, QString *error) const
{
    rows->clear();
    SheetTable::Builder built;
    if (!readInto(table, &built, {}, error))
        return false;
    *rows = built.take();
    return true;
}

bool SheetSource::readInto(const QString &table, SheetTable::Builder *built, const RowCheck &each,
                           QString *error) const
{
    return readCells(
        table,
        [&](qsizetype row, SheetCells &cells) {
            if (each && !each(row))
                return false;
            built->add(row, cells);
            return true;
        },
        error);
}

bool SheetSource::readCells(const QString &table, const CellSink &take, QString *error) const
{
    SheetCells filled;
    return readRows(
        table,
        [&](qsizetype row, QStringList &cells) {
            filled.clear();
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (!cells.at(c).isEmpty())
                    filled.push_back({c, std::move(cells[c])});
            }
            return take(row, filled);
        },
        error);
}

qsizetype SheetSource::tableWidth(const QList<QStringList> &rows)
{
    qsizetype width = 0;
    for (const QStringList &row : rows) {
        width = std::max(width, row.size());
    }
    return width;
}

QString SheetSource::readNotes() const
{
    QStringList notes;
    if (m_cutCells > 0) {
        notes.append(u"%1 个单元格的文字超过 %2 个字符，只读入了前 %2 个"_s.arg(m_cutCells).arg(MaxCellText));
    }
    if (m_unknownStrings > 0) {
        notes.append(u"%1 个单元格引用的共享字符串不存在，读作空白"_s.arg(m_unknownStrings));
    }
    return notes.join(u'；');
}

namespace sheets {

QString fileError(const QString &path, const QString &reason)
{
    return u"无法读取文件 '%1'：%2。"_s.arg(QDir::toNativeSeparators(path), reason);
}

QString numberText(double value)
{
    if (std::isnan(value)) {
        return u"#NUM!"_s;
    }
    if (std::isinf(value)) {
        return value > 0 ? u"#NUM!"_s : u"-#NUM!"_s;
    }
    if (value == 0) {
        return u"0"_s; // also for -0
    }
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        return QString::number(qint64(value)); // the common case: whole numbers
    }
    // "d.dddddddddddddde±x": 15 significant digits, rounded once.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const char *p = buf;
    QByteArray out;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    QByteArray digits;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith('0')) {
        digits.chop(1);
    }
    if (exponent >= 0) {
        const qsizetype intDigits = exponent + 1;
        if (digits.size() <= intDigits) {
            out += digits + QByteArray(intDigits - digits.size(), '0');
        } else {
            out += digits.left(intDigits) + '.' + digits.mid(intDigits);
        }
    } else {
        out += "0." + QByteArray(-exponent - 1, '0') + digits;
    }
    return QString::fromLatin1(out);
}

void putCell(QList<QStringList> *rows, qsizetype row, qsizetype column, QString text)
{
    if (text.isEmpty()) {
        return;
    }
    if (rows->size() <= row) {
        rows->resize(row + 1);
    }
    QStringList &cells = (*rows)[row];
    if (cells.size() <= column) {
        cells.resize(column + 1);
    }
    cells[column] = std::move(text);
}

void putRow(QList<QStringList> *rows, qsizetype row, QStringList cells)
{
    if (row < rows->size() && !rows->at(row).isEmpty()) {
        for (qsizetype c = 0; c < cells.size(); ++c) {
            putCell(rows, row, c, std::move(cells[c]));
        }
        return;
    }
    if (std::all_of(cells.cbegin(), cells.cend(), [](const QString &cell) { return cell.isEmpty(); })) {
        return;
    }
    if (rows->size() <= row) {
        rows->resize(row + 1);
    }
    (*rows)[row] = std::move(cells);
}

QStringList packedRow(QStringList &cells)
{
    QStringList row;
    row.reserve(cells.size());
    for (QString &cell : cells) {
        row.append(std::move(cell));
    }
    cells.clear();
    return row;
}

QString shownText(double value, bool date1904, ShownAs how)
{
    if (how == ShownAs::Boolean) {
        return value != 0 ? u"TRUE"_s : u"FALSE"_s;
    }
    if (how == ShownAs::Number || !std::isfinite(value) || value < 0 || value > 2958466) { // past 9999-12-31
        return numberText(value);
    }
    // Rounded to the second, as the spreadsheet displays it.
    const qint64 seconds = std::llround(value * 86400.0);
    const qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    // Zero-padded digits written in place: a column of a million dates is
    // not a million calls of a formatter.
    auto digits = [](QString *text, qsizetype at, int value, int width) {
        for (qsizetype i = at + width - 1; i >= at; --i) {
            (*text)[i] = QChar(u'0' + value % 10);
            value /= 10;
        }
    };
    QString timeText(8, u':');
    digits(&timeText, 0, secondOfDay / 3600, 2);
    digits(&timeText, 3, secondOfDay / 60 % 60, 2);
    digits(&timeText, 6, secondOfDay % 60, 2);
    if (how == ShownAs::Time) {
        return timeText;
    }
    QString dateText;
    if (!date1904 && days == 60) {
        dateText = u"1900-02-29"_s; // the 1900 system's day that never was
    } else {
        const QDate date = date1904 ? QDate(1904, 1, 1).addDays(days)
                                    : QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
        if (date.year() > 9999) {
            return numberText(value); // no date: the spreadsheet shows the number
        }
        dateText = QString(10, u'-');
        digits(&dateText, 0, date.year(), 4);
        digits(&dateText, 5, date.month(), 2);
        digits(&dateText, 8, date.day(), 2);
    }
    return how == ShownAs::Date ? dateText : dateText + u' ' + timeText;
}

ShownAs formatShownAs(const QString &code)
{
    bool date = false, time = false, month = false, digits = false;
    QString literal; // the first section's quoted text
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != u'"';
            if (quoted) {
                literal += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // an escaped or padding character
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inside == u"h"_s || inside == u"hh"_s || inside == u"mm"_s || inside == u"ss"_s) {
                time = true; // elapsed time
            }
            if (end < 0) {
                break;
            }
            i = end;
        } else if (c == u';') {
            break;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            month = true;
        } else if (c == u'0' || c == u'#' || c == u'?' || c == u'@') {
            digits = true;
        }
    }
    if (code.compare(u"General"_s, Qt::CaseInsensitive) == 0) {
        return ShownAs::Number;
    }
    // The boolean format of the other spreadsheet: "TRUE";"TRUE";"FALSE".
    if (!date && !time && !month && !digits && literal == u"true"_s) {
        return ShownAs::Boolean;
    }
    date = date || (month && !time);
    if (date && time) {
        return ShownAs::DateTime;
    }
    return date ? ShownAs::Date : time ? ShownAs::Time : ShownAs::Number;
}

ShownAs builtinShownAs(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58)) {
        return ShownAs::Date;
    }
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) {
        return ShownAs::Time;
    }
    return id == 22 ? ShownAs::DateTime : ShownAs::Number;
}

QString errorText(int code)
{
    static const struct { int code; const char *text; } errors[] = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"}, {0x1D, "#NAME?"}, {0x24, "#NUM!"},
    };
    for (const auto &e : errors) {
        if (e.code == code) {
            return QString::fromLatin1(e.text);
        }
    }
    return u"#N/A"_s;
}

void normaliseRows(QList<QStringList> *rows)
{
    auto emptyRow = [](const QStringList &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
    };
    while (!rows->isEmpty() && emptyRow(rows->constLast())) {
        rows->removeLast();
    }
    for (QStringList &row : *rows) {
        qsizetype used = row.size();
        while (used > 0 && row.at(used - 1).isEmpty()) {
            --used;
        }
        if (used < row.size()) {
            row.resize(used);
        }
    }
}

bool cutText(QString *text)
{
    if (text->size() <= SheetSource::MaxCellText) {
        return false;
    }
    qsizetype keep = SheetSource::MaxCellText;
    if (text->at(keep - 1).isHighSurrogate()) {
        --keep; // never half a character
    }
    text->truncate(keep);
    text->squeeze();
    return true;
}

void appendCut(QString *text, QStringView more, bool *cut)
{
    const qsizetype room = SheetSource::MaxCellText - text->size();
    if (more.size() <= room) {
        text->append(more);
        return;
    }
    *cut = true;
    if (room > 0) {
        text->append(more.first(room));
        if (text->back().isHighSurrogate()) {
            text->chop(1); // never half a character
        }
    }
}

qsizetype findSheet(const QStringList &tableNames, const QString &table)
{
    QString wanted = table.trimmed();
    if (wanted.size() >= 2 && wanted.startsWith(u'\'') && wanted.endsWith(u'\'')) {
        wanted = wanted.mid(1, wanted.size() - 2);
    }
    for (qsizetype i = 0; i < tableNames.size(); ++i) {
        if (tableNames.at(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    if (!wanted.endsWith(u'$')) {
        return findSheet(tableNames, wanted + u'$');
    }
    return -1;
}

} // namespace sheets
} // namespace vq::db
