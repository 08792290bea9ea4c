// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A contact list as users bring it, written by libxlsxwriter: a header, then
// rows of a name from the shared strings, an 11-digit number stored as a
// number, a code with leading zeros stored as text, an amount and a date.
// Row r (from 1) reads "客户<r % 5000>", 13800000000 + r, r with leading
// zeros to `codeDigits`, r * 0.25, the day 45000 + r % 1000 ("2023-03-16"
// for row 1). Used by the benchmarks of the sheet readers and by the
// hand-run loads of the windows that read sheets, which print their peak
// memory.

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace vq::test {

inline bool writeContactWorkbook(const QString &path, int rows, int codeDigits = 6)
{
    using namespace Qt::StringLiterals;
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) {
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *headers[] = {"姓名", "手机号码", "编号", "金额", "日期"};
    for (int c = 0; c < 5; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    }
    for (int r = 1; r <= rows; ++r) {
        const QByteArray name = u"客户%1"_s.arg(r % 5000).toUtf8();
        const QByteArray code = QByteArray::number(r).rightJustified(codeDigits, '0');
        worksheet_write_string(sheet, lxw_row_t(r), 0, name.constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 1, 13800000000.0 + r, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 2, code.constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 3, r * 0.25, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, 45000 + r % 1000, date);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// The same written by a child process, so that what the writer holds (all
// of the sheet until it closes) never counts in this process's peak memory.
inline bool writeContactWorkbookApart(const QString &path, int rows, int codeDigits = 6)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(writeContactWorkbook(path, rows, codeDigits) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// This process's peak memory so far (max RSS), in MB.
inline long peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// This process's memory now (resident), in kB; -1 without /proc.
inline long residentMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The same in MB.
inline long residentMemoryMb()
{
    const long kb = residentMemoryKb();
    return kb < 0 ? -1 : kb / 1024;
}

// A hand-run load of a contact workbook: the workbook written apart, then
// this process's peak memory before the load and a timer started.
struct WorkbookLoad
{
    explicit WorkbookLoad(const QString &path, int rows = 1000000)
        : path(path), written(writeContactWorkbookApart(path, rows)), before(peakMemoryMb())
    {
        timer.start();
    }
    QString path;
    bool written;
    long before;
    QElapsedTimer timer;
};

} // namespace vq::test
