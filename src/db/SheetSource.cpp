// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetSource.h"

#include "SheetSourcePrivate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        reason = u"the file does not exist"_s;
    } else if (info.isDir()) {
        reason = u"it is a folder, not a file"_s;
    } else if (!info.isReadable()) {
        reason = u"the file cannot be read (no permission)"_s;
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
                                                 ? u"it is not an Excel 97-2003 workbook (damaged, truncated or of another kind)"_s
                                                 : u"it is not an Excel workbook (damaged, truncated or of another kind)"_s);
        }
        return nullptr;
    }
    if (error) {
        *error = sheets::fileError(path, u"files of this kind cannot be read; use .xls, .xlsx, .csv, .txt or .tab"_s);
    }
    return nullptr;
}

namespace sheets {

QString fileError(const QString &path, const QString &reason)
{
    return u"Cannot read \"%1\": %2."_s.arg(QDir::toNativeSeparators(path), reason);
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

QString serialDateText(double serial, bool date1904, DateKind kind)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) { // past 9999-12-31
        return numberText(serial);
    }
    // Rounded to the second, as the spreadsheet displays it.
    const qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days == 60) {
        // The 1900 system's 29 February 1900, a day that never was.
        date = QDate(1900, 3, 1);
    } else {
        date = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
    }
    const QTime time = QTime(0, 0).addSecs(secondOfDay);
    const QString dateText = days == 60 && !date1904 ? u"1900-02-29"_s : date.toString(u"yyyy-MM-dd"_s);
    switch (kind) {
    case DateKind::Date:
        return dateText;
    case DateKind::Time:
        return time.toString(u"HH:mm:ss"_s);
    case DateKind::DateTime:
        return dateText + u' ' + time.toString(u"HH:mm:ss"_s);
    case DateKind::None:
        break;
    }
    return numberText(serial);
}

void normaliseRows(QList<QStringList> *rows)
{
    auto emptyRow = [](const QStringList &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
    };
    while (!rows->isEmpty() && emptyRow(rows->constLast())) {
        rows->removeLast();
    }
    qsizetype width = 0;
    for (const QStringList &row : std::as_const(*rows)) {
        for (qsizetype c = row.size(); c > width; --c) {
            if (!row.at(c - 1).isEmpty()) {
                width = c;
                break;
            }
        }
    }
    for (QStringList &row : *rows) {
        if (row.size() > width) {
            row.resize(width);
        }
        while (row.size() < width) {
            row.append(QString());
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
