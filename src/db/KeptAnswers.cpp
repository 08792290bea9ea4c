// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptAnswers.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <mutex>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// Layout of the file, all at fixed offsets: the 8-byte mark, a 4-byte count, the logs field at 12,
// the table field at 1036, the answer slots from 1100, then 9 bytes per receiver (a little-endian
// 64-bit id and one kept byte). Each offset is derived from the one before, so a changed field
// size moves everything behind it and files already written no longer parse.
constexpr QByteArrayView KeptMark = "VQKEPT1\n";
constexpr qint64 LogsField = 1024;
constexpr qint64 TableField = 64;
constexpr qint64 AnswerField = 256;
constexpr qint64 CountAt = 8;
constexpr qint64 LogsAt = CountAt + 4;
constexpr qint64 TableAt = LogsAt + LogsField;
constexpr qint64 AnswersAt = TableAt + TableField;
constexpr qint64 ReceiversAt = AnswersAt + KeptAnswers::Slots * AnswerField;
constexpr qint64 ReceiverSize = 9;
// More receivers than a job ever has: a count past it is no such file.
constexpr quint32 MostReceivers = 50'000'000;

// The writes of every job's file and the forgetting of what another thread
// wrote go one at a time.
std::mutex g_keptFileLock;

// `text` as the field holds it; empty when it does not fit.
std::optional<QByteArray> Field(const QString &text, qint64 size)
{
    QByteArray bytes = text.toUtf8();
    // At least one byte stays for the closing NUL, so a 64-byte field takes at most 63 bytes of
    // UTF-8. A NUL inside the text would cut it short when FieldText reads it back.
    if (bytes.size() >= size || bytes.contains('\0'))
        return std::nullopt;
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// A field's text (up to its first NUL); nothing when it is not UTF-8.
std::optional<QString> FieldText(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes = bytes.first(end);
    // Stateless makes a character cut off at the end of the field an error instead of a state kept
    // for a next call.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

QByteArray Id(qint64 id)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(id, bytes.data());
    return bytes;
}

} // namespace

// All or nothing: a wrong mark, a size that does not match the count exactly, or one field that is
// not UTF-8 gives nullopt, never a partly filled result.
std::optional<KeptAnswers> ParseKeptAnswers(const QByteArray &bytes)
{
    if (bytes.size() < ReceiversAt || !bytes.startsWith(KeptMark))
        return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData() + CountAt);
    if (count > MostReceivers || bytes.size() != ReceiversAt + qint64(count) * ReceiverSize)
        return std::nullopt;
    KeptAnswers kept;
    const QByteArrayView view(bytes);
    const std::optional<QString> logs = FieldText(view.sliced(LogsAt, LogsField));
    const std::optional<QString> table = FieldText(view.sliced(TableAt, TableField));
    if (!logs || !table)
        return std::nullopt;
    kept.logs = *logs;
    kept.table = *table;
    for (int slot = 0; slot < KeptAnswers::Slots; ++slot) {
        const std::optional<QString> answer = FieldText(view.sliced(AnswersAt + slot * AnswerField, AnswerField));
        if (!answer)
            return std::nullopt;
        kept.answers.append(*answer);
    }
    kept.ids.reserve(count);
    kept.kept.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const char *at = bytes.constData() + ReceiversAt + qint64(i) * ReceiverSize;
        kept.ids.append(qFromLittleEndian<qint64>(at));
        // The kept byte: 0 for nothing kept, slot + 1 for an answer, or KeptAnswers::Drop.
        kept.kept.append(at[8]);
    }
    return kept;
}

QString TKeptAnswersFile::NameFilter()
{
    return u"发送记录_*.ans"_s;
}

bool TKeptAnswersFile::Create(const QString &path, const QString &logs, const QString &table, int count)
{
    // The path is set again only once the whole file is on disk, so a failed Create leaves it
    // empty.
    m_path.clear();
    const std::optional<QByteArray> logsField = Field(logs, LogsField);
    const std::optional<QByteArray> tableField = Field(table, TableField);
    if (!logsField || !tableField || count < 0)
        return false;
    QByteArray head = KeptMark.toByteArray();
    head.append(4, '\0');
    qToLittleEndian<quint32>(quint32(count), head.data() + CountAt);
    head += *logsField + *tableField;
    head.append(QByteArray(KeptAnswers::Slots * AnswerField, '\0'));
    QFile f(path);
    // NewOnly refuses a path that exists, and returning here keeps the remove below from deleting
    // that older file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    // Real zeros, not a hole: what is written later lands on blocks the
    // file already has.
    bool written = f.write(head) == head.size();
    const QByteArray zeros(64 * 1024, '\0');
    // Written in 64 KiB pieces: 10000 receivers need 90000 bytes, one piece of 65536 and one of
    // 24464.
    for (qint64 left = qint64(count) * ReceiverSize; written && left > 0; left -= zeros.size())
        written = f.write(zeros.constData(), qMin<qint64>(left, zeros.size())) == qMin<qint64>(left, zeros.size());
    // The flush must come first: fdatasync does not see what is still in QFile's own buffer.
    written = written && f.flush() && ::fdatasync(f.handle()) == 0;
    f.close();
    if (!written) {
        QFile::remove(path);
        return false;
    }
    m_path = path;
    m_count = count;
    // An empty string marks a free slot; KeepAnswer searches for it.
    m_answers = QStringList(KeptAnswers::Slots);
    return true;
}

// Writes only inside the size Create gave the file, and never brings back a file that was deleted.
// The caller holds g_keptFileLock.
bool TKeptAnswersFile::WriteAt(qint64 offset, const QByteArray &bytes, bool sync)
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || f.size() < offset + bytes.size()
        || !f.seek(offset))
        return false;
    return f.write(bytes) == bytes.size() && f.flush() && (!sync || ::fdatasync(f.handle()) == 0);
}

// Needs one id per receiver; a negative id is stored as 0. The kept bytes are written along with
// the ids, as 0, so a call after KeepAnswer or KeepDrop would wipe their marks.
bool TKeptAnswersFile::SetIds(const QList<qint64> &ids)
{
    if (!IsOpen() || ids.size() != m_count)
        return false;
    QByteArray bytes;
    bytes.reserve(ids.size() * ReceiverSize);
    for (const qint64 id : ids)
        bytes += Id(qMax<qint64>(id, 0)) + '\0';
    std::lock_guard lock(g_keptFileLock);
    return WriteAt(ReceiversAt, bytes, false);
}

// The caller holds g_keptFileLock, which is not recursive and so must not be taken here. A
// receiver out of range ends the loop with false, though marks set before it may still reach the
// file.
bool TKeptAnswersFile::KeepFor(const QList<int> &receivers, quint8 kept)
{
    if (!IsOpen())
        return false;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    for (const int i : receivers) {
        if (i < 0 || i >= m_count || !f.seek(ReceiversAt + qint64(i) * ReceiverSize + 8)
            || !f.putChar(char(kept)))
            return false;
    }
    return f.flush() && ::fdatasync(f.handle()) == 0;
}

// Equal answers share one slot, and the receivers hold only its number. A new answer fails once
// all slots are taken.
bool TKeptAnswersFile::KeepAnswer(int first, int count, const QString &answer)
{
    if (!IsOpen())
        return false;
    std::lock_guard lock(g_keptFileLock);
    qsizetype slot = m_answers.indexOf(answer);
    if (slot < 0) {
        slot = m_answers.indexOf(QString());
        const std::optional<QByteArray> field = Field(answer, AnswerField);
        // Not synced here: the fdatasync in KeepFor covers the whole file, text and marks
        // together.
        if (slot < 0 || answer.isEmpty() || !field || !WriteAt(AnswersAt + slot * AnswerField, *field, false))
            return false;
        // Noted only after the write succeeded, so a failed one leaves the slot free.
        m_answers[slot] = answer;
    }
    QList<int> receivers;
    // The range is cut to the receivers there are: first -2 with count 5 marks 0, 1 and 2.
    for (int i = qMax(0, first); i < first + count && i < m_count; ++i)
        receivers.append(i);
    return KeepFor(receivers, quint8(slot + 1));
}

bool TKeptAnswersFile::KeepDrop(const QList<int> &receivers)
{
    std::lock_guard lock(g_keptFileLock);
    return KeepFor(receivers, KeptAnswers::Drop);
}

// Works from the path alone, without the object that created the file. With no count at hand, the
// file's size bounds the receivers, and one out of range is skipped rather than ending the loop.
void TKeptAnswersFile::Forget(const QString &path, const QList<int> &receivers, quint8 kept)
{
    std::lock_guard lock(g_keptFileLock);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    for (const int i : receivers) {
        char now = 0;
        const qint64 at = ReceiversAt + qint64(i) * ReceiverSize + 8;
        if (i < 0 || at >= f.size() || !f.seek(at) || !f.getChar(&now))
            continue;
        // Cleared only if the byte still holds `kept`, so a different mark set meanwhile stays.
        // Reading moved the position on by one, hence the second seek.
        if (quint8(now) == kept && f.seek(at))
            f.putChar('\0');
    }
    f.flush();
}

bool TKeptAnswersFile::KeepsAnything(const QString &path)
{
    std::lock_guard lock(g_keptFileLock);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const std::optional<KeptAnswers> kept = ParseKeptAnswers(f.readAll());
    // False as well for a file that does not parse or has no receivers.
    return kept && kept->kept.count('\0') != kept->kept.size();
}

} // namespace vq::db
