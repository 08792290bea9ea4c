// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 97-2003 workbooks (.xls), through FreeXL.

#include "SheetSourcePrivate.h"

#include <QFile>

#include <freexl.h>

using namespace Qt::StringLiterals;

namespace vq::db::sheets {
namespace {

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return u"无法打开文件"_s;
    case FREEXL_INSUFFICIENT_MEMORY:
        return u"内存不足，无法读取"_s;
    case FREEXL_UNSUPPORTED_CHARSET:
        return u"不支持它的字符集"_s;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return u"其中没有 Excel 97-2003 工作簿（可能是其他 Office 文档，或受密码保护）"_s;
    default:
        return u"不是有效的 Excel 97-2003 工作簿（文件已损坏或不完整；FreeXL 错误 %1）"_s.arg(code);
    }
}

struct HandleCloser
{
    void operator()(const void *handle) const { freexl_close(handle); }
};
using Handle = std::unique_ptr<const void, HandleCloser>;

class XlsSource final : public SheetSource
{
public:
    XlsSource(QString path, Handle handle, QStringList tables)
        : m_path(std::move(path)), m_handle(std::move(handle)), m_tables(std::move(tables)),
          m_extraCells(xlsFormulaAndBooleanCells(m_path))
    {
    }

    QStringList tableNames() const override { return m_tables; }

    bool readTable(const QString &table, QList<QStringList> *rows, QString *error) const override
    {
        rows->clear();
        auto fail = [&](const QString &reason) {
            rows->clear();
            if (error) {
                *error = fileError(m_path, reason);
            }
            return false;
        };
        const qsizetype index = findSheet(m_tables, table);
        if (index < 0) {
            return fail(u"其中没有工作表 '%1'"_s.arg(table));
        }
        unsigned int rowCount = 0;
        unsigned short columnCount = 0;
        int rc = freexl_select_active_worksheet(m_handle.get(), (unsigned short)index);
        if (rc == FREEXL_OK) {
            rc = freexl_worksheet_dimensions(m_handle.get(), &rowCount, &columnCount);
        }
        if (rc != FREEXL_OK) {
            return fail(freexlReason(rc));
        }
        if (rowCount > 65536 || columnCount > 256) { // past what the format can hold
            return fail(freexlReason(FREEXL_CRAFTED_FILE));
        }
        for (unsigned int r = 0; r < rowCount; ++r) {
            QStringList cells;
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue value;
                rc = freexl_get_cell_value(m_handle.get(), r, c, &value);
                if (rc != FREEXL_OK) {
                    return fail(freexlReason(rc));
                }
                QString text = cellText(value);
                if (!text.isEmpty()) {
                    cells.resize(c);
                    cells.append(std::move(text));
                }
            }
            rows->append(std::move(cells));
        }
        const QHash<quint32, QString> extra = m_extraCells.value(m_tables.at(index).chopped(1));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            const qsizetype r = it.key() >> 16, c = it.key() & 0xFFFF;
            if (rows->size() <= r) {
                rows->resize(r + 1);
            }
            QStringList &cells = (*rows)[r];
            if (cells.size() <= c) {
                cells.resize(c + 1);
            }
            cells[c] = it.value();
        }
        normaliseRows(rows);
        return true;
    }

private:
    static QString cellText(const FreeXL_CellValue &value)
    {
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE: // FreeXL gives dates and times in our forms already
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
        default:
            return {};
        }
    }

    QString m_path;
    Handle m_handle;
    QStringList m_tables;
    XlsCellTexts m_extraCells;
};

} // namespace

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) -> std::unique_ptr<SheetSource> {
        if (error) {
            *error = fileError(path, reason);
        }
        return nullptr;
    };
    if (!xlsStructureSound(path)) {
        return fail(freexlReason(FREEXL_CRAFTED_FILE));
    }
    const void *raw = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &raw);
    Handle handle(raw);
    if (rc != FREEXL_OK) {
        return fail(freexlReason(rc));
    }
    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN) {
        return fail(u"受密码保护"_s);
    }
    unsigned int count = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        return fail(freexlReason(FREEXL_CRAFTED_FILE));
    }
    QStringList tables;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(raw, (unsigned short)i, &name) != FREEXL_OK || !name) {
            return fail(freexlReason(FREEXL_CRAFTED_FILE));
        }
        tables.append(QString::fromUtf8(name) + u'$');
    }
    return std::make_unique<XlsSource>(path, std::move(handle), std::move(tables));
}

} // namespace vq::db::sheets
