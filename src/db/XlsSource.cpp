// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 97-2003 workbooks (.xls), read from their BIFF8 records
// (XlsRecords.cpp).

#include "SheetSourcePrivate.h"

using namespace Qt::StringLiterals;

namespace vq::db::sheets {
namespace {

// Presents a parsed .xls workbook as tables. openXls reads the workbook first and builds the
// source only on success, so a constructed object holds its workbook. readRows then finds a
// table's position and streams that sheet's rows to the caller's sink.
class XlsSource final : public SheetSource
{
public:
    XlsSource(QString path, XlsWorkbook book) : m_path(std::move(path)), m_book(std::move(book))
    {
        // Reads the member, since the parameter has been moved from by now.
        for (const QString &name : std::as_const(m_book.sheetNames)) {
            // Order matters: readRows uses a position in this list as the sheet index, so "Data"
            // at index 2 must stay "Data$" at index 2.
            m_tables.append(name + u'$');
        }
    }

    QStringList tableNames() const override { return m_tables; }

    // A sheet's rows are given as its records are read from the file.
    bool readRows(const QString &table, const RowSink &take, QString *error) const override
    {
        const qsizetype index = findSheet(m_tables, table);
        QString reason;
        // Reset before the lookup, so even an unknown table leaves no counts from an earlier read.
        m_cutCells = m_unknownStrings = 0;
        if (index < 0) {
            reason = u"其中没有工作表 '%1'"_s.arg(table);
        } else if (readXlsSheet(m_book, index, take, &reason, &m_cutCells)) {
            return true;
        }
        if (error) {
            *error = fileError(m_path, reason);
        }
        return false;
    }

private:
    QString m_path;
    XlsWorkbook m_book;
    QStringList m_tables;
};

} // namespace

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error)
{
    XlsWorkbook book;
    QString reason;
    if (!readXlsWorkbook(path, &book, &reason)) {
        if (error) {
            *error = fileError(path, reason);
        }
        return nullptr;
    }
    return std::make_unique<XlsSource>(path, std::move(book));
}

} // namespace vq::db::sheets
