// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a send job learnt but could not write into its rows of the log
// database (a full disk): the answer of a request the service took or
// refused, or the removal of the rows of receivers it never posted. It is
// kept beside the jobs' resume data ("backup/skt/", one file per job), so that
// it is written once the database takes it, in the same run or at the next
// start. The file is made whole when the job writes its rows (the disk had
// room for them then) and afterwards only overwritten in place, which a full
// disk still takes.
//
// Layout, little endian: the mark "VQKEPT1\n"; the receivers n (uint32); the
// log database's file (1024 bytes) and the table (64 bytes), UTF-8 padded
// with NULs; 32 answer texts of 256 bytes each, likewise; then for each
// receiver its row's 记录编号 (int64; 0 none) and one byte of what is kept for
// it: 0 nothing, 1 to 32 the answer of that slot, 255 its row goes (never
// posted).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vq::db {

struct KeptAnswers
{
    static constexpr int Slots = 32;
    static constexpr quint8 Drop = 255;

    QString logs;        // the log database's file
    QString table;       // "短信发送表" or "彩信发送表"
    QList<qint64> ids;   // each receiver's row
    QByteArray kept;     // each receiver's byte
    QStringList answers; // Slots texts, empty where unused
};

// The file's contents, or nothing when they are not such a file (a wrong
// mark, a size that does not fit its count, a name that is no text).
std::optional<KeptAnswers> ParseKeptAnswers(const QByteArray &bytes);

// The file of one job, written by the job's worker.
class TKeptAnswersFile
{
public:
    // Makes the file whole (synced) for `count` receivers, their rows not
    // yet numbered. False when it cannot be written: nothing is kept then.
    bool Create(const QString &path, const QString &logs, const QString &table, int count);
    bool IsOpen() const { return !m_path.isEmpty(); }
    const QString &Path() const { return m_path; }
    // The receivers' rows, once numbered (not synced: the first thing kept
    // syncs them with it).
    bool SetIds(const QList<qint64> &ids);
    // Receivers `first` … `first + count - 1` got `answer`; false when it
    // could not be kept (the file refused it, or holds 32 other answers).
    bool KeepAnswer(int first, int count, const QString &answer);
    // The rows of `receivers` go.
    bool KeepDrop(const QList<int> &receivers);

    // What is kept for `receivers` is done: their bytes read 0 again where
    // they still read `kept` (a job may have kept something newer meanwhile).
    static void Forget(const QString &path, const QList<int> &receivers, quint8 kept);
    // Whether the file still keeps anything.
    static bool KeepsAnything(const QString &path);

    // The files' name: "发送记录_" + the time + ".ans".
    static QString NameFilter();

private:
    bool WriteAt(qint64 offset, const QByteArray &bytes, bool sync);
    bool KeepFor(const QList<int> &receivers, quint8 kept);

    QString m_path;
    int m_count = 0;
    QStringList m_answers;
};

} // namespace vq::db
