// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_SendJob.h"

#include "ut_Consts.h"
#include "ut_SmsClient.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq {

// Keeps a job's named line lists and edits the name=value lines inside them. The constructor
// creates the listed sections empty, and SetSection later replaces their lines under the same lock
// that SectionCopy takes, while the pointer and reference lookups take none. Progress makes a
// round trip: WriteJobProgress turns the counters into text lines, and ReadJobProgress turns three
// of them back into numbers.
TVqJobSections::TVqJobSections(const QStringList &names)
{
    for (const QString &name : names)
        SetSection(name, {});
}

// Takes no lock itself: SetSection and SectionCopy call it with m_lock held, and locking the
// non-recursive mutex again here would deadlock.
QStringList *TVqJobSections::FindSection(const QString &name) const
{
    for (const auto &[n, list] : m_sections)
        if (n == name)
            return list.get();
    return nullptr;
}

QStringList *TVqJobSections::GetSection(const QString &name)
{
    return FindSection(name);
}

const QStringList *TVqJobSections::GetSection(const QString &name) const
{
    return FindSection(name);
}

void TVqJobSections::SetSection(const QString &name, const QStringList &lines)
{
    std::lock_guard lock(m_lock);
    // An existing list is assigned in place, not reallocated, so pointers handed out by GetSection
    // stay valid.
    if (QStringList *list = FindSection(name))
        *list = lines;
    else
        m_sections.emplace_back(name, std::make_unique<QStringList>(lines));
}

QStringList TVqJobSections::SectionCopy(const QString &name) const
{
    std::lock_guard lock(m_lock);
    const QStringList *list = FindSection(name);
    return list ? *list : QStringList();
}

void TVqJobSections::SetProgress(const QString &name, const TJobProgress &progress, int total)
{
    // Only the worker writes the section, so it may read it unlocked.
    QStringList lines = Section(name);
    // The keys are edited in a local copy, so a SectionCopy meanwhile gets either the old lines or
    // the complete new ones.
    WriteJobProgress(lines, progress, total);
    SetSection(name, lines);
}

QStringList TVqJobSections::SectionNames() const
{
    QStringList names;
    for (const auto &section : m_sections)
        names.append(section.first);
    return names;
}

int TVqJobSections::AddMobile(const QString &m)
{
    QStringList &mobiles = Section(SSmsMobiles);
    if (mobiles.contains(m))
        return -1;
    mobiles.append(m);
    return int(mobiles.size() - 1);
}

int TVqJobSections::MobileCount() const
{
    return int(Section(SSmsMobiles).size());
}

QStringList &TVqJobSections::Section(const QString &name)
{
    if (QStringList *list = GetSection(name))
        return *list;
    throw std::logic_error("job section missing: " + name.toStdString());
}

const QStringList &TVqJobSections::Section(const QString &name) const
{
    return const_cast<TVqJobSections *>(this)->Section(name);
}

QString SectionValue(const QStringList &section, const QString &name)
{
    return NameValueList::fromLines(section).value(name);
}

void SetSectionValue(QStringList &section, const QString &name, const QString &value)
{
    NameValueList list = NameValueList::fromLines(section);
    list.setValue(name, value);
    section = list.lines();
}

int JobBatchSize(const QStringList &settings)
{
    const int size = NameValueList::fromLines(settings).intValue(SSmsBatchSize, 50);
    // Text such as "0" or "-5" parses as a number and so gets past the default above.
    return size > 0 ? size : 50;
}

// batchCount is not read back and stays 0; CountBatch sets it anew with the next batch.
TJobProgress ReadJobProgress(const QStringList &section)
{
    const NameValueList list = NameValueList::fromLines(section);
    TJobProgress p;
    p.batches = list.intValue(SSmsBatchIndex, 0);
    p.covered = list.intValue(SSmsSentCount, 0);
    p.successes = list.intValue(SSmsSuccessCount, 0);
    return p;
}

void WriteJobProgress(QStringList &section, const TJobProgress &progress, int total)
{
    NameValueList list = NameValueList::fromLines(section);
    list.setValue(SSmsBatchIndex, QString::number(progress.batches));
    list.setValue(SSmsSentCount, QString::number(progress.covered));
    list.setValue(SSmsBatchCount, QString::number(progress.batchCount));
    list.setValue(SSmsSuccessCount, QString::number(progress.successes));
    // Widened before multiplying, as 30000000 × 100 would overflow an int. The division truncates,
    // so 50 of 120 gives 41; a total of 0 counts as 100.
    const int percent = total > 0 ? int(qint64(progress.covered) * 100 / total) : 100;
    list.setValue(SSmsProgress, QString::number(percent) + u'%');
    section = list.lines();
}

} // namespace vq
