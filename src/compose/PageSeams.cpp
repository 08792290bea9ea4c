// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageSeams.h"

#include "MmsPackageTarget.h"
#include "ReceiverTree.h"

using namespace Qt::StringLiterals;
using namespace vq;

namespace {

// Holds the callbacks through which the sending pages open windows of other libraries. Setters
// move a callback in, replacing the earlier one, and the page-side functions call it if it is set.
// The SMS and MMS viewers are kept apart, since each gets a filter for its own table.
compose::PhrasePicker g_pagePhrasePicker;
compose::PhraseSaver g_phraseSaver;
compose::SentDetailsViewer g_sentDetails;
compose::SentDetailsViewer g_mmsSentDetails;
compose::GroupPicker g_groupPicker;

} // namespace

namespace vq::compose {

void SetPhraseHooks(PhrasePicker picker, PhraseSaver saver)
{
    g_pagePhrasePicker = std::move(picker);
    g_phraseSaver = std::move(saver);
}

bool PickPhrase(QWidget *owner, QString &phrase)
{
    // Without a picker this is false and phrase stays as it was.
    return g_pagePhrasePicker && g_pagePhrasePicker(owner, phrase);
}

void SavePhrase(QWidget *owner, const QString &text)
{
    if (g_phraseSaver)
        g_phraseSaver(owner, text);
}

void SetGroupPicker(GroupPicker picker)
{
    g_groupPicker = std::move(picker);
}

bool PickGroup(QWidget *owner, QString &path)
{
    return g_groupPicker && g_groupPicker(owner, path);
}

QList<std::pair<QString, bool>> PageSeams()
{
    // A std::function converts to true when it holds a callable. The list is written by hand, so a
    // new hook shows up here only when an entry is added.
    return {{u"SetPhraseHooks(picker)"_s, bool(g_pagePhrasePicker)},
            {u"SetPhraseHooks(saver)"_s, bool(g_phraseSaver)},
            {u"SetSentDetailsViewer"_s, bool(g_sentDetails)},
            {u"SetMmsSentDetailsViewer"_s, bool(g_mmsSentDetails)},
            {u"SetGroupPicker"_s, bool(g_groupPicker)},
            {u"mms::SetPhrasePicker"_s, bool(mms::GetPhrasePicker())},
            {u"mms::SetPackageEditor"_s, bool(mms::GetPackageEditor())}};
}

void SetSentDetailsViewer(SentDetailsViewer viewer)
{
    g_sentDetails = std::move(viewer);
}

void ShowSentDetails(QWidget *owner, const QString &startTime)
{
    // The viewer gets an SQL condition, not a time; >= keeps rows submitted at the very start
    // time.
    if (g_sentDetails)
        g_sentDetails(owner, u"提交时间 >= "_s + SqlQuoted(startTime));
}

void SetMmsSentDetailsViewer(SentDetailsViewer viewer)
{
    g_mmsSentDetails = std::move(viewer);
}

void ShowMmsSentDetails(QWidget *owner, const QString &startTime)
{
    if (g_mmsSentDetails)
        g_mmsSentDetails(owner, u"提交时间 >= "_s + SqlQuoted(startTime));
}

} // namespace vq::compose
