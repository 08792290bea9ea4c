// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Workbooks (.xlsx) made part by part for the readers' tests.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

namespace vq::test::xlsx {

// A part of a made workbook: `data`, then `body` repeated `times` times,
// then `tail` (a part of gigabytes is so written without being held).
struct Part
{
    const char *name;
    QByteArray data;
    QByteArray body = {};
    // With 0 no body is written, only `data` and `tail`.
    qint64 times = 0;
    QByteArray tail = {};
};

// Writes the parts in list order through minizip. The ASSERT macros return from this void function
// at the first failure, so the calling test is marked failed but its own code goes on.
inline void makeZip(const QString &path, const QList<Part> &parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const Part &part : parts) {
        // A part with a repeated body may pass 4 GiB, so it gets the zip64 flag, and compression
        // level 1, the fastest; other parts use the default level.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, part.name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        part.times > 0 ? 1 : Z_DEFAULT_COMPRESSION, part.times > 0 ? 1 : 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, part.data.constData(), unsigned(part.data.size())), ZIP_OK);
        // The body in chunks of about a megabyte.
        const QByteArray chunk = part.body.repeated(part.body.isEmpty() ? 0 : std::max<qsizetype>(1, (1 << 20) / part.body.size()));
        // Copies of the body in one chunk: a 100-byte body gives 1048576 / 100 = 10485. An empty
        // body counts as 1, which avoids a division by zero and still lets the loop end.
        const qint64 perChunk = part.body.isEmpty() ? 1 : chunk.size() / part.body.size();
        for (qint64 left = part.times; left > 0; left -= perChunk) {
            // The last piece may be shorter: 25000 copies at 10485 a chunk go out as 10485, 10485
            // and 4030. A body over a megabyte is written one copy at a time.
            const QByteArray &piece = left >= perChunk ? chunk : part.body.repeated(qsizetype(left));
            ASSERT_EQ(zipWriteInFileInZip(zip, piece.constData(), unsigned(piece.size())), ZIP_OK);
        }
        ASSERT_EQ(zipWriteInFileInZip(zip, part.tail.constData(), unsigned(part.tail.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

inline const QByteArray Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
inline const QByteArray RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook as another producer might write it: the given workbook.xml
// (sheets listed with r:id rId1, rId2, …), the relationships, and the parts.
inline QList<Part> workbookParts(const QByteArray &workbook, const QList<QPair<QByteArray, QByteArray>> &relationships,
                          const QList<Part> &more)
{
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (qsizetype i = 0; i < relationships.size(); ++i) {
        // Ids follow the list position from rId1, so the order must match the r:id values in
        // workbook.xml. Targets are relative to xl/: "worksheets/sheet1.xml" needs a part named
        // "xl/worksheets/sheet1.xml".
        rels += "<Relationship Id=\"rId" + QByteArray::number(i + 1) + "\" Type=\"" + RelNs
                + relationships.at(i).first + "\" Target=\"" + relationships.at(i).second + "\"/>";
    }
    rels += "</Relationships>";
    QList<Part> parts{
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + RelNs + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels},
    };
    parts += more;
    return parts;
}

inline QByteArray sheetXml(const QByteArray &rows, const QByteArray &prefix = {})
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ':';
    const QByteArray ns = prefix.isEmpty() ? Ns : "xmlns:" + prefix + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QByteArray body = rows;
    if (!prefix.isEmpty()) {
        // Two passes put the prefix on opening and closing tags: with "x", "<c></c>" becomes
        // "<x:c><x:/c>" and then "<x:c></x:c>". Each "<" in `rows` is taken as the start of a tag,
        // so comments or CDATA cannot be passed with a prefix.
        body.replace("<", "<" + p).replace("<" + p + "/", "</" + p);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet " + ns + "><" + p + "sheetData>" + body
           + "</" + p + "sheetData></" + p + "worksheet>";
}

} // namespace vq::test::xlsx
