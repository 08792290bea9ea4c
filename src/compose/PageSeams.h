// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows of later libraries that the sending pages open: the
// application registers them at start-up, the pages call through here.

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QWidget;

namespace vq::compose {

// The phrase picker and the phrase editor that the page opens ("短语选择",
// "保存短语"); they come with the phrase library and register here. Without
// them the buttons do nothing.
using PhrasePicker = std::function<bool(QWidget *owner, QString &phrase)>;
using PhraseSaver = std::function<void(QWidget *owner, const QString &text)>;
void SetPhraseHooks(PhrasePicker picker, PhraseSaver saver);
bool PickPhrase(QWidget *owner, QString &phrase);
void SavePhrase(QWidget *owner, const QString &text);

// The list of what a job just sent ("查看本次发送明细", rows of
// "短信发送表" from the job's start time on); it comes with the sent-record
// browser and registers here.
using SentDetailsViewer = std::function<void(QWidget *owner, const QString &filter)>;
void SetSentDetailsViewer(SentDetailsViewer viewer);
void ShowSentDetails(QWidget *owner, const QString &startTime);
// The same for an MMS job (rows of "彩信发送表"), from the MMS sent-record
// browser.
void SetMmsSentDetailsViewer(SentDetailsViewer viewer);
void ShowMmsSentDetails(QWidget *owner, const QString &startTime);

// The contact-group picker of "保存号码到通讯录(&T)": true with the group's
// path when the user chose one.
using GroupPicker = std::function<bool(QWidget *owner, QString &path)>;
void SetGroupPicker(GroupPicker picker);
bool PickGroup(QWidget *owner, QString &path);

// The seams above and the MMS page's (MmsPackageTarget.h), each by the name
// of its setter with whether something fills it: what the application's
// registration must leave filled.
QList<std::pair<QString, bool>> PageSeams();

} // namespace vq::compose
