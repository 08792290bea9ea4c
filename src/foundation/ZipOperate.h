// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace vq {

// A packing failure (missing source, unwritable container).
class EZipError : public std::runtime_error
{
public:
    explicit EZipError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The one-file container: a single zlib stream holding the payload, then the
// INI text of section "file1" (filename, password, filesize, fileDate, isjm),
// then that text's length as 4 bytes little-endian.
class Tmyzip
{
public:
    // Compression levels of ys_file; any other value means fastest.
    enum Level { None = 1, Fastest = 2, Default = 3, Maximum = 4 };

    // Packs `sourceFile` into `containerFile`. The container is written
    // through a temporary file, so a failure leaves an existing one intact.
    // Throws EZipError.
    void ys_file(const QString &sourceFile, const QString &containerFile, int ysbz, bool isjm,
                 const QString &password);

    // Unpacks into the target folder under the stored file name (its base
    // name only). False, writing nothing, on a password mismatch or any
    // damage; lastError() then says why.
    bool jy_file(const QString &containerFile, const QString &password);

    // Where jy_file writes: the program folder's "data" folder unless set.
    void setTargetFolder(const QString &folder) { m_targetFolder = folder; }
    QString targetFolder() const;

    // The file written by the last successful jy_file.
    const QString &unpackedFile() const { return m_unpackedFile; }
    const QString &lastError() const { return m_lastError; }

    static constexpr int MaxPasswordLength = 20;

    // jy_file refuses a container whose content inflates past this size: a
    // few hundred bytes of input can claim gigabytes. Address books are far
    // smaller than the default.
    void setMaxUnpackedSize(qsizetype bytes) { m_maxUnpackedSize = bytes; }

private:
    bool fail(const QString &message);

    qsizetype m_maxUnpackedSize = qsizetype(1) << 30;
    QString m_targetFolder;
    QString m_unpackedFile;
    QString m_lastError;
};

} // namespace vq
