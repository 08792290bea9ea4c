// SPDX-License-Identifier: GPL-3.0-or-later
// The segment count of a text through every place that counts it: the SMS
// page's counter and its send job, the sheet sender's preview and its send,
// the history's count of an archive (its SQL on the log file) and the schema
// builder's back-fill of "段数". Each gives the same count for every text,
// account limit and signature around the single-message and long-message
// boundaries; the two SQL counts see the logged text only, without the
// signature the service appends.
#include "HistoryFixture.h"

#include "FakeService.h"
#include "TestFiles.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_History.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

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
    void SetUp() override
    {
        HistoryTest::SetUp();
        ASSERT_TRUE(service.isRunning());
        service.addAccount(u"tester"_s, u"secret"_s, 1000000);
        TskNetProxy target;
        target.Host = u"127.0.0.1"_s;
        target.Port = service.port();
        SetNetProxy(target);
        UseIP = true;
        CurrentUser = u"tester"_s;
        CurrentPassword = u"secret"_s;
        ConnectState = u"联机"_s;
        MaxSmsLength = u"300"_s;
        m_config = SystemConfig;
        SystemConfig.bSetSpeed = false;
        SystemConfig.bAutoClearMobile = false;
    }
    void TearDown() override
    {
        SystemConfig = m_config;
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

    // The page's counter ("分N段发送") for each text; with `send`, each text
    // that is not empty is also sent by the page's job, one-to-many to one
    // receiver, and logged as the job logs it.
    static QList<int> pageCounts(const QStringList &texts, bool send = false)
    {
        TVqSmsSender page;
        page.resize(760, 260);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
        auto *memo = page.findChild<QPlainTextEdit *>(u"m_Content"_s);
        auto *label = page.findChild<QLabel *>(u"lb_content"_s);
        auto *sendButton = page.findChild<QPushButton *>(u"b_Send"_s);
        if (send) {
            // a number of its own for each send: the same text to the same
            // number would be asked about before it goes again
            static int sends = 0;
            QApplication::clipboard()->setText(QString::number(13900000000LL + ++sends));
            page.findChild<QAction *>(u"N8"_s)->trigger();
            auto *loading = page.findChild<QWidget *>(u"p_Stats"_s);
            EXPECT_TRUE(waitFor([&] { return !loading->isVisibleTo(&page); }));
        }
        static const QRegularExpression counted(u"分(\\d+)段发送"_s);
        QList<int> counts;
        for (const QString &text : texts) {
            memo->setPlainText(text);
            counts.append(counted.match(label->text()).captured(1).toInt());
            if (send && !text.isEmpty()) {
                PushMessageBoxAnswer(QMessageBox::Yes); // send it
                PushMessageBoxAnswer(QMessageBox::No);  // no details after
                sendButton->click();
                EXPECT_TRUE(waitFor([&] { return sendButton->isEnabled() && !page.JobRunning(); }));
            }
        }
        TakeShownMessageBoxes();
        return counts;
    }

    // The sheet sender's preview ("N字/S条") of a sheet of these texts; with
    // `send`, the sheet is sent, a message and a row per text.
    QList<int> sheetCounts(const QStringList &texts, bool send = false)
    {
        // numbers of their own for each sheet: the same text to the same
        // number would be asked about before it goes again
        static int sheets = 0;
        const qint64 first = 13700000000LL + 1000 * ++sheets;
        QStringList lines;
        for (qsizetype i = 0; i < texts.size(); ++i)
            lines.append(QString::number(first + i) + u',' + texts[i]);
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
        if (send) {
            auto *sendButton = form.findChild<QPushButton *>(u"b_Send"_s);
            PushMessageBoxAnswer(QMessageBox::No); // no details after
            sendButton->click();
            EXPECT_TRUE(waitFor([&] { return sendButton->isEnabled() && !form.Sending(); }));
            TakeShownMessageBoxes();
        }
        return counts;
    }

    // The log's rows as the senders wrote them: 段数 by 短信模式 ("一对多"
    // the page, "一对一" the sheet) and text.
    std::map<std::pair<QString, QString>, int> loggedCounts()
    {
        std::map<std::pair<QString, QString>, int> counts;
        for (auto rs = logs->Execute(u"select 短信模式, 发送内容, 段数 from 短信发送表"_s); !rs->Eof(); rs->MoveNext())
            counts[{rs->Text(0), rs->Text(1)}] = rs->Text(2).toInt();
        return counts;
    }

    // The same rows as a version without "段数" left them: the schema
    // builder adds the column and counts every row; the history counts an
    // archive of them by its own SQL. Each by text.
    std::pair<std::map<QString, int>, std::map<QString, int>> logCounts()
    {
        execute(*logs, u"alter table 短信发送表 drop 段数"_s);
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

    FakeService service;
    TSystem m_config;
};

// The page's counter, its send job and the sheet sender count by the rule,
// and log the text as typed (the service appends the signature) with the
// count of what goes out. The back-fill and the history's SQL see only the
// logged text: for a row sent with the service's signature they give the
// count of the text alone, one segment short where the signature crossed a
// boundary.
TEST_F(SegmentCount, EveryCallerCountsByTheSameRule)
{
    for (const auto &limits : {std::pair{70, 67}, std::pair{20, 15}}) {
        execute(*logs, u"delete from 短信发送表"_s);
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
            SCOPED_TRACE(u"%1/%2 %3"_s.arg(limits.first).arg(limits.second).arg(signature).toStdString());
            setAccount(limits.first, limits.second, signature);
            EXPECT_EQ(pageCounts(texts, true), segments);
            EXPECT_EQ(sheetCounts(texts, true), segments);
            const auto rows = loggedCounts();
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (texts[i].isEmpty())
                    continue;
                SCOPED_TRACE(u"length %1"_s.arg(texts[i].size()).toStdString());
                for (const QString &mode : {u"一对多"_s, u"一对一"_s}) {
                    const auto row = rows.find({mode, texts[i]});
                    ASSERT_NE(row, rows.end()) << mode.toStdString() << ": the text as typed";
                    EXPECT_EQ(row->second, segments[i]) << mode.toStdString();
                }
            }
            // What the SQL counts: the text alone, as the counter does
            // without the service's signature.
            setAccount(limits.first, limits.second, false);
            const QList<int> alone = signature ? pageCounts(texts) : segments;
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (!texts[i].isEmpty()) {
                    logged.append(texts[i]);
                    expected.append(alone[i]);
                }
            }
        }
        setAccount(limits.first, limits.second, false);
        const auto [filled, archived] = logCounts();
        for (qsizetype i = 0; i < logged.size(); ++i) {
            SCOPED_TRACE(u"%1/%2 length %3"_s.arg(limits.first).arg(limits.second).arg(logged[i].size()).toStdString());
            EXPECT_EQ(filled.at(logged[i]), expected[i]) << "builder back-fill";
            EXPECT_EQ(archived.at(logged[i]), expected[i]) << "history of an archive";
        }
    }
}

} // namespace
