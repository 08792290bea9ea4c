// SPDX-License-Identifier: GPL-3.0-or-later
// Text files as one-table sources, and the text table writer.

#include "SheetSource.h"
#include "SheetSourcePrivate.h"

#include "Gbk.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vq::db {
namespace sheets {
namespace {

// A text table holds no control characters but tabs, line ends and form
// feeds; anything else (a NUL above all) means the bytes are no text, and
// reading them as one would give rows of noise. The line of the first such
// character, from 1; 0 when there is none.
qsizetype firstBinaryLine(const QString &text)
{
    qsizetype line = 1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            ++line;
        } else if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\f' && u != u'\v') {
            return line;
        }
    }
    return 0;
}

// Delimited text with '"' as the text qualifier, as the Jet text driver reads
// it: a quoted value may hold delimiters, line breaks and doubled quotes.
// Each line goes to `take` as it is read (a value and a row hold no room
// beyond their text). A quote that is never closed would swallow the rest
// of the file into one value; `unclosedLine` then gets the line it opened
// on (from 1), else 0.
void parseDelimited(const QString &text, QChar delimiter, const SheetSource::RowSink &take,
                    qsizetype *unclosedLine, qsizetype *cutCells)
{
    if (unclosedLine) {
        *unclosedLine = 0;
    }
    qsizetype line = 1;
    qsizetype rowIndex = 0;
    bool stopped = false;
    QStringList row;
    QString field;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool lineOpen = false; // something of the current line was read
    auto endField = [&] {
        // The longest a cell holds, and one more to see it cut.
        QString cell = QStringView(field).first(std::min(field.size(), SheetSource::MaxCellText + 1)).toString();
        if (cutText(&cell)) {
            ++*cutCells;
        }
        row.append(std::move(cell));
        field.truncate(0);
    };
    auto endLine = [&] {
        endField();
        QStringList cells = packedRow(row);
        stopped = !take(rowIndex++, cells);
        lineOpen = false;
    };
    while (i < n && !stopped) {
        lineOpen = true;
        QChar c = text.at(i);
        if (c == u'"' && field.isEmpty()) {
            // Quoted value; whatever follows the closing quote up to the
            // delimiter is kept as it stands.
            const qsizetype openedOn = line;
            bool closed = false;
            ++i;
            while (i < n) {
                c = text.at(i);
                if (c == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (c == u'\n') {
                    ++line;
                }
                field += c;
                ++i;
            }
            if (!closed && unclosedLine && *unclosedLine == 0) {
                *unclosedLine = openedOn;
            }
            continue;
        }
        if (c == delimiter) {
            endField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            endLine();
            ++line;
            i += (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ? 2 : 1;
        } else {
            field += c;
            ++i;
        }
    }
    if (lineOpen && !stopped) {
        endLine();
    }
}

// Tab-separated unless the text has the shape of the comma-separated tables
// that the text writer makes (a first line without a tab that starts with a
// quoted value followed by a comma), so such a table reads back whatever its
// extension.
QChar delimiterFor(const QString &suffix, const QString &text)
{
    if (suffix == u"csv"_s) {
        return u',';
    }
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QStringView firstLine = QStringView(text).left(lineEnd < 0 ? text.size() : lineEnd);
    if (!firstLine.contains(u'\t') && firstLine.startsWith(u'"') && firstLine.contains(u"\","_s)) {
        return u',';
    }
    return u'\t';
}

class TextSource final : public SheetSource
{
public:
    explicit TextSource(QString path)
        : m_path(std::move(path))
    {
        const QFileInfo info(m_path);
        QString name = info.fileName();
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0) {
            name[dot] = u'#';
        }
        m_table = name;
    }

    QStringList tableNames() const override { return {m_table}; }

    bool readRows(const QString &table, const RowSink &take, QString *error) const override
    {
        const QString wanted = table.trimmed();
        if (wanted.compare(m_table, Qt::CaseInsensitive) != 0
            && wanted.compare(QFileInfo(m_path).fileName(), Qt::CaseInsensitive) != 0) {
            if (error) {
                *error = fileError(m_path, u"其中没有表 '%1'（它的表是 '%2'）"_s.arg(table, m_table));
            }
            return false;
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) {
                *error = fileError(m_path, file.errorString());
            }
            return false;
        }
        const QString text = gbk::decodeText(file.readAll());
        if (file.error() != QFileDevice::NoError) {
            if (error) {
                *error = fileError(m_path, file.errorString());
            }
            return false;
        }
        if (const qsizetype binary = firstBinaryLine(text)) {
            if (error) {
                *error = fileError(m_path, u"不是文本表格（第 %1 行起含有二进制数据），请选择以逗号或制表符分隔的文本文件"_s
                                               .arg(binary));
            }
            return false;
        }
        qsizetype unclosed = 0;
        m_cutCells = m_unknownStrings = 0;
        parseDelimited(text, delimiterFor(QFileInfo(m_path).suffix().toLower(), text), take, &unclosed, &m_cutCells);
        if (unclosed > 0) {
            if (error) {
                *error = fileError(m_path, u"第 %1 行的引号（\"）没有结束，其后的内容无法分成行和列"_s.arg(unclosed));
            }
            return false;
        }
        return true;
    }

private:
    QString m_path;
    QString m_table;
};

void appendQuoted(QString *out, const QString &value)
{
    if (value.isEmpty()) {
        return;
    }
    *out += u'"';
    if (value.contains(u'"')) {
        *out += QString(value).replace(u'"', u"\"\""_s);
    } else {
        *out += value;
    }
    *out += u'"';
}

} // namespace

std::unique_ptr<SheetSource> openText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = fileError(path, file.errorString());
        }
        return nullptr;
    }
    return std::make_unique<TextSource>(path);
}

} // namespace sheets

bool writeTextTable(const QString &path, const QStringList &columns, const QList<QStringList> &rows, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error) {
            *error = u"无法写入文件 '%1'：%2。"_s.arg(QDir::toNativeSeparators(path), reason);
        }
        return false;
    };
    if (columns.isEmpty()) {
        return fail(u"表至少需要一列"_s);
    }
    QString text;
    auto writeLine = [&](const QStringList &values) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                text += u',';
            }
            if (c < values.size()) {
                sheets::appendQuoted(&text, values.at(c));
            }
        }
        text += u"\r\n"_s;
    };
    writeLine(columns);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows.at(r).size() > columns.size()) {
            return fail(u"第 %1 行有 %2 个值，但表只有 %3 列"_s.arg(r + 1).arg(rows.at(r).size()).arg(columns.size()));
        }
        writeLine(rows.at(r));
    }
    const QByteArray bytes = gbk::encode(text);
    if (const QString cause = platform::ReplaceFileWhole(path, bytes); !cause.isEmpty())
        return fail(cause);
    return true;
}

} // namespace vq::db
