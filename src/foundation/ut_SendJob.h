// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the SMS and the MMS job senders share: the table of named job
// sections (each a list of text lines, some of them name=value lines) and
// the five progress keys both write after every batch.

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vq {

struct TJobProgress;

// Named sections in creation order. A section's list stays at the same
// address for the life of the table, so callers may keep the pointer.
//
// While a job runs, its worker replaces the reply, request and progress
// sections after every batch; a page that looks at them from another thread
// meanwhile reads them with SectionCopy, never through the pointer.
class TVqJobSections
{
public:
    explicit TVqJobSections(const QStringList &names);
    TVqJobSections(const TVqJobSections &) = delete;
    TVqJobSections &operator=(const TVqJobSections &) = delete;

    // The section of that name, or nullptr.
    QStringList *GetSection(const QString &name);
    const QStringList *GetSection(const QString &name) const;
    // Stores the lines under the name: replaces the section's lines, or adds
    // a new section.
    void SetSection(const QString &name, const QStringList &lines);
    // The section's lines as they stand (empty when there is no such
    // section); safe while the job's worker writes the section.
    QStringList SectionCopy(const QString &name) const;
    // Writes the five progress keys into the section (see WriteJobProgress).
    void SetProgress(const QString &name, const TJobProgress &progress, int total);
    QStringList SectionNames() const;

    // Appends the number to "号码列表" unless it is there already (exact
    // text); its new index, or -1.
    int AddMobile(const QString &m);
    // The numbers in "号码列表".
    int MobileCount() const;

    // A section the senders create themselves: never missing.
    QStringList &Section(const QString &name);
    const QStringList &Section(const QString &name) const;

private:
    QStringList *FindSection(const QString &name) const;

    std::vector<std::pair<QString, std::unique_ptr<QStringList>>> m_sections;
    mutable std::mutex m_lock; // the sections' lines while they are replaced or copied
};

// What both job senders offer their page: the job's sections.
class TVqJobSender
{
public:
    TVqJobSender(const TVqJobSender &) = delete;
    TVqJobSender &operator=(const TVqJobSender &) = delete;

    // Appends the number to "号码列表" unless it is there; its index, or -1.
    int AddMobile(const QString &m) { return FData.AddMobile(m); }
    QStringList *GetSection(const QString &name) { return FData.GetSection(name); }
    void SetSection(const QString &name, const QStringList &list) { FData.SetSection(name, list); }
    // A section's lines, safe to take from another thread while Send runs.
    QStringList SectionCopy(const QString &name) const { return FData.SectionCopy(name); }
    // Receivers in "号码列表".
    int Count() const { return FData.MobileCount(); }

protected:
    explicit TVqJobSender(const QStringList &sections) : FData(sections) {}
    ~TVqJobSender() = default;

    TVqJobSections FData;
};

// A job stops where a request of it never reached the service although it
// was tried for the whole wait (the reply's ReplyUnreachedName): its text
// is that value. The request's receivers and those after it stay unsent.
class EJobUnreached : public std::runtime_error
{
public:
    explicit EJobUnreached(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The service's answer that refuses a whole job: no further request of it
// goes.
inline const QString JobRefusedDescription = QStringLiteral("系统错误");

// A job stops where the service refused it (JobRefusedDescription): its text
// is the service's. That request's receivers, recorded failed, and those
// after it, never posted, stay unsent.
class EJobRefused : public std::runtime_error
{
public:
    explicit EJobRefused(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// name=value access on a section's lines (names compare case-blind; an empty
// value removes the line).
QString SectionValue(const QStringList &section, const QString &name);
void SetSectionValue(QStringList &section, const QString &name, const QString &value);

// "分批大小" of a job's settings: 50 when missing, not a whole number, or not
// above zero (a batch of none would never end the job).
int JobBatchSize(const QStringList &settings);

// The progress keys "当前批次", "已发数量", "本批数量", "成功数量", "发送进度".
struct TJobProgress
{
    int batches = 0;    // batches done
    int covered = 0;    // receivers covered so far
    int batchCount = 0; // receivers of the last batch
    int successes = 0;  // receivers of batches the service accepted

    // The `count` receivers from `first` on have been answered; `accepted`
    // when the service took them.
    void CountBatch(int first, int count, bool accepted)
    {
        covered = first + count;
        batches += 1;
        batchCount = count;
        if (accepted)
            successes += count;
    }
};
// Reads batches, covered and successes (each 0 when missing).
TJobProgress ReadJobProgress(const QStringList &section);
// Writes the five keys; "发送进度" is covered × 100 ÷ total (integer) + "%".
void WriteJobProgress(QStringList &section, const TJobProgress &progress, int total);

} // namespace vq
