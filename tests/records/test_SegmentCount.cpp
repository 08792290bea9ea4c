// SPDX-License-Identifier: GPL-3.0-or-later
// The segment count of a text through every place that counts it: the SMS
// page's counter, the sheet sender's preview, the history's count of an
// archive (its SQL on the log file) and the schema builder's back-fill of
// "段数". Each must give the same count for every text, account limit and
// signature around the single-message and long-message boundaries.
#include "HistoryFixture.h"

#include "TestFiles.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_History.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <map>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

struct Case
{
    int normal, longPart; // the account's limits
    bool signature;       // the service appends "【ABCD】" (6 characters)
    int length;           // of the text typed
    int segments;
};

// Around one message (N, N+1), two long parts (2M, 2M+1), 140 and the
// longest text; with the signature the same boundaries 6 characters earlier.
const Case Cases[] = {
    {70, 67, false, 0, 0},    {70, 67, false, 1, 1},     {70, 67, false, 70, 1},   {70, 67, false, 71, 2},
    {70, 67, false, 134, 2},  {70, 67, false, 135, 3},   {70, 67, false, 140, 3},  {70, 67, false, 141, 3},
    {70, 67, false, 201, 3},  {70, 67, false, 202, 4},   {70, 67, false, 300, 5},  {70, 67, true, 64, 1},
    {70, 67, true, 65, 2},    {70, 67, true, 128, 2},    {70, 67, true, 129, 3},   {70, 67, true, 134, 3},
    {70, 67, true, 196, 4},   {20, 15, false, 1, 1},     {20, 15, false, 20, 1},   {20, 15, false, 21, 2},
    {20, 15, false, 30, 2},   {20, 15, false, 31, 3},    {20, 15, false, 45, 3},   {20, 15, false, 46, 4},
    {20, 15, true, 14, 1},    {20, 15, true, 15, 2},     {20, 15, true, 24, 2},    {20, 15, true, 25, 3},
};

const QString Signature = u"【ABCD】"_s;

// The text of a case: its own characters for each length, so that every
// text of the log is a line of its own.
QString TextOf(int length)
{
    return QString(length, QChar(u'一' + length));
}

class SegmentCount : public HistoryTest
{
protected:
    void TearDown() override
    {
        ShowShortName = u"否"_s;
        UserInfo = vq::NameValueList();
        NormalSmsLength = u"70"_s;
        LongSmsLength = u"67"_s;
        HistoryTest::TearDown();
    }

    static void setAccount(int normal, int longPart, bool signature)
    {
        NormalSmsLength = QString::number(normal);
        LongSmsLength = QString::number(longPart);
        ShowShortName = signature ? u"是"_s : u"否"_s;
        UserInfo.setValue(u"公司简称"_s, u"ABCD"_s);
    }

    // The page's counter ("分N段发送") for each text.
    static QList<int> pageCounts(const QStringList &texts)
    {
        TVqSmsSender page;
        auto *memo = page.findChild<QPlainTextEdit *>(u"m_Content"_s);
        auto *label = page.findChild<QLabel *>(u"lb_content"_s);
        static const QRegularExpression counted(u"分(\\d+)段发送"_s);
        QList<int> counts;
        for (const QString &text : texts) {
            memo->setPlainText(text);
            counts.append(counted.match(label->text()).captured(1).toInt());
        }
        return counts;
    }

    // The sheet sender's preview ("N字/S条") of a sheet of these texts.
    QList<int> sheetCounts(const QStringList &texts)
    {
        QStringList lines;
        for (qsizetype i = 0; i < texts.size(); ++i)
            lines.append(QString::number(13900000000LL + i) + u',' + texts[i]);
        const QString path = folder.path() + u"src/段数.csv"_s;
        QDir().mkpath(folder.path() + u"src"_s);
        writeFile(path, lines.join(u"\r\n"_s).toUtf8());
        TVqFormExcel form;
        PushFileDialogAnswer(path);
        form.findChild<QPushButton *>(u"b_Select"_s)->click();
        EXPECT_TRUE(waitFor([&] { return !form.Reading(); }));
        form.findChild<QComboBox *>(u"cb_ColumnMobiles"_s)->setCurrentText(u"F1"_s);
        form.findChild<QComboBox *>(u"cb_ColumConents"_s)->setCurrentText(u"F2"_s);
        static const QRegularExpression counted(u"字/(\\d+)条$"_s);
        QList<int> counts;
        for (const QString &length : form.SrcLength())
            counts.append(counted.match(length).captured(1).toInt());
        return counts;
    }

    // The log's rows of these texts, written by a version without "段数":
    // the schema builder adds the column and counts every row; the history
    // counts an archive of them by its own SQL. Each by text.
    std::pair<std::map<QString, int>, std::map<QString, int>> logCounts(const QStringList &texts)
    {
        execute(*logs, u"delete from 短信发送表"_s);
        execute(*logs, u"alter table 短信发送表 drop 段数"_s);
        for (const QString &text : texts)
            execute(*logs, u"insert into 短信发送表(发送内容, 提交时间) values('%1', '2014-12-30 10:00:00')"_s.arg(text));
        logs.reset();
        db::TVqDBHelper::Create()->Start();
        logs = open(userFile(u"logs.mdb"_s));
        std::map<QString, int> filled, archived;
        for (auto rs = logs->Execute(u"select 发送内容, 段数 from 短信发送表"_s); !rs->Eof(); rs->MoveNext())
            filled[rs->Text(0)] = rs->Text(1).toInt();
        const QString history = u"select "_s + TUIHistory::ArchiveFields() + u" from 短信发送表 group by 发送内容"_s;
        for (auto rs = logs->Execute(history); !rs->Eof(); rs->MoveNext())
            archived[rs->Text(u"发送内容"_s)] = rs->Text(u"分段数"_s).toInt();
        return {filled, archived};
    }
};

TEST_F(SegmentCount, EveryCallerCountsByTheSameRule)
{
    for (const auto &limits : {std::pair{70, 67}, std::pair{20, 15}}) {
        // What the log keeps is the text as sent: with the signature when
        // the service appended it.
        QStringList logged;
        QList<int> expected;
        for (const bool signature : {false, true}) {
            QStringList texts;
            QList<int> segments;
            for (const Case &c : Cases) {
                if (c.normal == limits.first && c.longPart == limits.second && c.signature == signature) {
                    texts.append(TextOf(c.length));
                    segments.append(c.segments);
                }
            }
            setAccount(limits.first, limits.second, signature);
            SCOPED_TRACE(u"%1/%2 %3"_s.arg(limits.first).arg(limits.second).arg(signature).toStdString());
            EXPECT_EQ(pageCounts(texts), segments);
            EXPECT_EQ(sheetCounts(texts), segments);
            for (const QString &text : texts)
                logged.append(signature ? text + Signature : text);
            expected += segments;
        }
        setAccount(limits.first, limits.second, false);
        const auto [filled, archived] = logCounts(logged);
        for (qsizetype i = 0; i < logged.size(); ++i) {
            SCOPED_TRACE(u"%1/%2 length %3"_s.arg(limits.first).arg(limits.second).arg(logged[i].size()).toStdString());
            EXPECT_EQ(filled.at(logged[i]), expected[i]) << "builder back-fill";
            EXPECT_EQ(archived.at(logged[i]), expected[i]) << "history of an archive";
        }
    }
}

} // namespace
