// SPDX-License-Identifier: GPL-3.0-or-later
// Every message reaches the person it was written for. The program, started
// with its own registration against the fake service, is driven through its
// windows along each road that fills, empties or changes a sending page: a
// one-to-one re-send from the history followed by "清空号码", Ctrl+D, a
// one-to-many "重发", the sheet dialog, a receiver deleted or added; the
// sent-record searches' "重发" of one text and of many, SMS and MMS; a job
// whose page changes while it runs; a re-send over a draft (the page keeps
// it unless the user lets it go); a re-send of a text the service may have
// had already, as it stands. Each road ends in a send, and the service
// must receive exactly the text the page showed for each number, every
// number once, nothing of the rows the page held before.
//
// The roads are rows of one table: a new road is a new row.
#include "ProgramWindowsFixture.h"

#include "../compose/MmsTestUtil.h"
#include "ReceiverTree.h"
#include "StringTree.h"
#include "ui_MmsSender.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_Onetoone.h"
#include "ui_SentListBrowser.h"
#include "SentResult.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "Named.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QAction>
#include <QComboBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

// A number with what it got: the text of an SMS, the subject of an MMS.
using Message = std::pair<QString, QString>;

QList<Message> sorted(QList<Message> messages)
{
    std::sort(messages.begin(), messages.end());
    return messages;
}

std::string describe(const QList<Message> &messages)
{
    QStringList lines;
    for (const auto &[number, text] : messages)
        lines << number + u' ' + text;
    return lines.join(u" | "_s).toStdString();
}

class MessagesReachTheirReceivers;

struct Road
{
    const char *name;
    // Drives the windows up to the send, as a user leaves the page.
    std::function<void(MessagesReachTheirReceivers &)> act;
    // What the page shows and the service must receive; none: nothing is
    // sent, and the page holds no receiver.
    QList<Message> expected;
    bool mms = false;
    // Once the job's first request is at the service (held there when the
    // row asks for it): what the user does to the page meanwhile.
    std::function<void(MessagesReachTheirReceivers &)> whileSending = {};
    // The end's summary, when the row looks at it.
    QString summary = {};
};

class MessagesReachTheirReceivers : public vq::test::ProgramWindowsFixture
{
public:
    vq::test::FakeService &fake() { return service; }

    // ---- the logs the history shows ----------------------------------------
    static void sentSms(const QString &number, const QString &name, const QString &text,
                        const QString &result = u"发送失败:余额不足"_s, const QString &mode = u"一对一"_s)
    {
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values(%1, %2, %3, %4, %5, %6, 1)"_s.arg(q(number), q(name), q(text), q(now()), q(result), q(mode)));
    }
    static void sentMms(const QString &number, const QString &subject, const QString &package,
                        const QString &result = u"发送失败:余额不足"_s)
    {
        logs(u"insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 提交时间, 彩信路径, 发送结果) "
             "values(%1, %2, '客户', %3, %4, %5)"_s.arg(q(subject), q(number), q(now()), q(package), q(result)));
    }
    // A package in the send archive, as "彩信发送表" names it.
    static QString archivedPackage(const QString &stored, const QString &text)
    {
        const QString file = AppPath + u"senderLog/"_s + QString(stored).replace(u'\\', u'/');
        QDir().mkpath(QFileInfo(file).absolutePath());
        vq::test::makePackage(file, {{3, Qt::blue, text}});
        return stored;
    }

    // ---- what the user does ------------------------------------------------
    // "一对一重发" of today's one-to-one records: all of them.
    static void oneToOneReSend()
    {
        named<QAction>(main(), "ActionRepeatSend")->trigger();
        auto *records = dynamic_cast<TUIListBrowser *>(currentPage());
        ASSERT_NE(records, nullptr);
        ASSERT_TRUE(loaded(records));
        named<QAction>(records, "mi_ListSelectAll")->trigger();
        // where rows read sent the re-send asks first, and 是 sends them all
        // again, as the road means to; a road whose rows do not is not asked,
        // and any other box is answered as before
        auto outer = std::make_shared<vq::MessageBoxWatcher>();
        *outer = vq::SetMessageBoxWatcher([outer](QMessageBox &box) {
            if (box.text().contains(u"已发送成功同一内容"_s))
                return QMessageBox::Yes;
            return *outer ? (*outer)(box) : box.standardButton(box.defaultButton());
        });
        QTest::mouseClick(named<QToolButton>(records, "tb_Buttons2"), Qt::LeftButton);
        vq::SetMessageBoxWatcher(*outer);
        // the records go once the click is over, as the event loop hands out
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(currentPage(), book());
        EXPECT_TRUE(smsPage()->IsReSend());
    }
    // The sent-record search of the main window (every record), its failed
    // rows ticked and sent again.
    static void searchFailedAndReSend(bool mms)
    {
        whenModal<QDialog>(u"SearchDialog"_s, [](QDialog *dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(u"OKButton"_s), Qt::LeftButton);
        });
        whenModal<QDialog>(u"SentSearchResult"_s, [](QDialog *window) {
            auto *list = window->findChild<TVqSentListBrowser *>(u"SentListBrowser"_s);
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(loaded(list));
            QTest::mouseClick(named<QCheckBox>(list, "cb_failure"), Qt::LeftButton);
            QTest::mouseClick(named<QPushButton>(list, "r_Send"), Qt::LeftButton);
            if (window->isVisible())
                window->reject();
        });
        (mms ? named<QAction>(main(), "mi_MmsSerarch") : named<QAction>(main(), "mi_SmsHistorySearch"))->trigger();
    }
    // A number typed into the new-receiver box, key by key, and Enter: a
    // digit typed right after an automatic add would take the number back.
    static void type(const QString &number)
    {
        QLineEdit *box = named<QComboBox>(smsPage(), "cb_NewReceiver")->lineEdit();
        box->clear();
        QTest::keyClicks(box, number);
        QTest::keyClick(box, Qt::Key_Return);
    }
    static void write(const QString &text) { named<QPlainTextEdit>(smsPage(), "m_Content")->setPlainText(text); }
    // The receiver menu's "删除号码(&D)" on the node of the number (the one
    // showing `text`, when given).
    static void deleteReceiver(const QString &number, const QString &text = {})
    {
        vq::TStringTree *tree = smsPage()->rcvtree;
        vq::PNode node = nullptr;
        for (vq::PNode n = tree->GetFirst(); n && !node; n = tree->GetNext(n)) {
            const TMyRec *rec = tree->GetNodeData<TMyRec>(n);
            if (rec->ImageIndex == 0 && rec->Id == number && (text.isEmpty() || rec->Content == text))
                node = n;
        }
        ASSERT_NE(node, nullptr) << number.toStdString() << " among "
                                 << smsPage()->MsgSender()->GetSection(SSmsMobiles)->join(u',').toStdString();
        tree->ClearSelection();
        tree->SetSelected(node, true);
        named<QAction>(smsPage(), "mi_ReceiversDelete")->trigger();
    }
    // "一对一短信文件发送" with a sheet whose first column holds the numbers:
    // "尊敬的{F2}您好" for each row.
    void sheetJob(const QList<QStringList> &rows)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramWindowsFixture::sheetJob(u"客户.csv"_s, rows, u"尊敬的"_s, u"您好"_s));
        ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    }
    // Runs `act` answering the boxes whose text holds one of `answers`'
    // texts as given and any other box with No: an answer whose box does not
    // show is not left over for a later one.
    static void answering(const QList<std::pair<QString, QMessageBox::StandardButton>> &answers,
                          const std::function<void()> &act)
    {
        const vq::MessageBoxWatcher previous = vq::SetMessageBoxWatcher([answers](QMessageBox &box) {
            for (const auto &[text, answer] : answers) {
                if (box.text().contains(text))
                    return answer;
            }
            return QMessageBox::No;
        });
        act();
        vq::SetMessageBoxWatcher(previous);
    }
    // "发送短信" with the question answered, and the end of the job.
    void sendNow()
    {
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(smsPage(), "b_Send"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return named<QPushButton>(smsPage(), "b_Send")->isEnabled() && !smsPage()->JobRunning(); }));
    }
    // "发送短信" with the question answered, where the page refuses: its word.
    QString refusedSend()
    {
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(smsPage(), "b_Send"), Qt::LeftButton);
        if (smsPage()->JobRunning()) {
            ADD_FAILURE() << "the page sent";
            waitUntil([] { return !smsPage()->JobRunning(); });
        }
        EXPECT_TRUE(named<QPushButton>(smsPage(), "b_Send")->isEnabled());
        const QStringList boxes = shownTexts();
        EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty()) << boxes.join(u'|').toStdString();
        return boxes.value(1);
    }

    // ---- the road's end ----------------------------------------------------
    // What the SMS page shows each receiver will get: its own text after its
    // caption, else the page's text; one-to-many: the page's text.
    static QList<Message> smsPageShows()
    {
        TVqSmsSender *page = smsPage();
        const bool oneToMany = named<QRadioButton>(page, "rb_OneToMore")->isChecked();
        const QString text = named<QPlainTextEdit>(page, "m_Content")->toPlainText();
        QList<Message> shown;
        for (vq::PNode n = page->rcvtree->GetFirst(); n; n = page->rcvtree->GetNext(n)) {
            const TMyRec *rec = page->rcvtree->GetNodeData<TMyRec>(n);
            if (rec->ImageIndex != 0)
                continue;
            // the caption shows what goes: the own text in the one-to-one mode only
            const QString caption = page->rcvtree->Text(n);
            if (!oneToMany && !rec->Content.isEmpty()) {
                EXPECT_TRUE(caption.endsWith(u"："_s + rec->Content)) << caption.toStdString();
            } else {
                // the number, with its name in brackets when it has one
                EXPECT_TRUE(caption == rec->Id
                            || (caption.startsWith(rec->Id + u'(') && caption.endsWith(u')')
                                && !caption.endsWith(u"()"_s)))
                    << caption.toStdString();
            }
            shown.append({rec->Id, oneToMany || rec->Content.isEmpty() ? text : rec->Content});
        }
        return shown;
    }
    // The MMS page: its numbers with its subject; its package's bytes.
    static QList<Message> mmsPageShows(QByteArray &package)
    {
        TVqMmsSender *page = smsPage()->MmsPage();
        QList<Message> shown;
        for (const QString &number : *page->MmsSender()->GetSection(SMmsMobiles))
            shown.append({number, named<QLineEdit>(page, "edt_MmsTitle")->text()});
        QFile f(named<QLineEdit>(page, "edt_SrcPath")->text());
        if (f.open(QIODevice::ReadOnly))
            package = f.readAll();
        return shown;
    }

    // A page as the program shows it at start: empty, one-to-many, no
    // records, nothing at the service.
    void reset()
    {
        SystemConfig.bSetSpeed = false;
        TVqSmsSender *sms = smsPage();
        named<QAction>(sms, "mi_ClearAll")->trigger();
        named<QRadioButton>(sms, "rb_OneToMore")->click();
        named<QPushButton>(sms->MmsPage(), "b_ClearMobile")->click();
        named<QTabWidget>(sms, "pg_Main")->setCurrentWidget(named<QWidget>(sms, "tab_Sms"));
        logs(u"delete from 短信发送表"_s);
        logs(u"delete from 彩信发送表"_s);
        service.clearFailures();
        service.clearRequests();
        m_mmsBefore = service.sentMms().size();
        vq::TakeShownMessageBoxes();
    }

    void travel(const Road &road)
    {
        reset();
        road.act(*this);
        if (::testing::Test::HasFatalFailure())
            return;
        if (road.mms)
            mmsPage(); // its tab in front
        QByteArray package;
        const QList<Message> shown = road.mms ? mmsPageShows(package) : smsPageShows();
        EXPECT_EQ(sorted(shown), sorted(road.expected)) << "the page shows " << describe(sorted(shown));
        if (road.expected.isEmpty()) {
            EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
            EXPECT_EQ(service.sentMms().size(), m_mmsBefore);
            return;
        }
        vq::TakeShownMessageBoxes();
        QAbstractButton *send = road.mms ? static_cast<QAbstractButton *>(named<QPushButton>(smsPage()->MmsPage(), "b_MmsSender"))
                                         : named<QPushButton>(smsPage(), "b_Send");
        ASSERT_TRUE(send->isEnabled());
        // the question answered; the end's offer of details, unanswered, is declined
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(send, Qt::LeftButton);
        if (road.whileSending) {
            ASSERT_TRUE(waitUntil([this] { return !service.requests(u"api/send.aspx"_s).isEmpty(); }));
            road.whileSending(*this);
            service.releaseHangs();
        }
        const auto ended = [&] {
            return send->isEnabled()
                   && !(road.mms ? smsPage()->MmsPage()->JobRunning() : smsPage()->JobRunning());
        };
        ASSERT_TRUE(waitUntil(ended));
        const QStringList boxes = shownTexts();

        QList<Message> received;
        if (road.mms) {
            const QList<vq::test::FakeSentMms> sent = service.sentMms().mid(m_mmsBefore);
            for (const auto &mms : sent) {
                EXPECT_EQ(mms.content, package) << "the package the page showed";
                for (const QString &number : mms.mobiles)
                    received.append({number, mms.subject});
            }
        } else {
            for (const auto &request : service.requests(u"api/send.aspx"_s))
                for (const QString &number : request.field(u"mobiles"_s).split(u',', Qt::SkipEmptyParts))
                    received.append({number, request.field(u"content"_s)});
        }
        EXPECT_EQ(sorted(received), sorted(road.expected))
            << "the service received " << describe(sorted(received)) << "; boxes: " << boxes.join(u'|').toStdString();
        if (!road.summary.isEmpty()) {
            EXPECT_EQ(boxes.value(boxes.size() - 1), road.summary) << boxes.join(u'|').toStdString();
        }
    }

private:
    static QString q(const QString &v) { return vq::db::QuotedStr(v); }

    qsizetype m_mmsBefore = 0;
};

const QString A = u"13900000001"_s, B = u"13900000002"_s, C = u"13900000003"_s, D = u"13900000004"_s,
              N = u"13900000009"_s;

// Two one-to-one records of today, each with a text for its receiver only:
// what an unsent re-send leaves on the page.
void earlierReSend(MessagesReachTheirReceivers &)
{
    // sent, so a search for the failed ones leaves them out
    MessagesReachTheirReceivers::sentSms(A, u"甲"_s, u"给甲的私密内容A"_s, u"发送短信成功"_s);
    MessagesReachTheirReceivers::sentSms(B, u"乙"_s, u"给乙的私密内容B"_s, u"发送短信成功"_s);
    MessagesReachTheirReceivers::oneToOneReSend();
}

// What a re-send asks before it replaces a draft of the page.
const QString ReplaceText = u"短信页中已有短信内容和%1个接收号码，重发将替换它们。\n是否清空并重发？选“否”保留原样，不重发。"_s;
const QString ReplaceReceivers = u"短信页中已有%1个接收号码，重发将替换它们。\n是否清空并重发？选“否”保留原样，不重发。"_s;
const QString ReplaceMmsReceivers = u"彩信页中已有%1个接收号码，重发将替换它们。\n是否清空并重发？选“否”保留原样，不重发。"_s;
const QString ReplaceAsked = u"重发将替换"_s;

// After an earlier re-send left on the page: records (number, name, text,
// result) of today, the search's failed ones sent again, in place of the
// receivers the page held (asked first).
void searchReSendAfterAnother(MessagesReachTheirReceivers &t, const QList<QStringList> &records)
{
    earlierReSend(t);
    for (const QStringList &r : records)
        MessagesReachTheirReceivers::sentSms(r[0], r[1], r[2], r[3]);
    MessagesReachTheirReceivers::shownTexts();
    MessagesReachTheirReceivers::answering({{ReplaceAsked, QMessageBox::Yes}},
                                           [] { MessagesReachTheirReceivers::searchFailedAndReSend(false); });
    EXPECT_EQ(MessagesReachTheirReceivers::shownTexts(), QStringList{ReplaceReceivers.arg(2)});
}

// A draft on the page: a receiver typed and a text written.
const QString Draft = u"草稿二：下周一升旗仪式改在室内。"_s;
void draft(MessagesReachTheirReceivers &)
{
    MessagesReachTheirReceivers::type(N);
    MessagesReachTheirReceivers::write(Draft);
    MessagesReachTheirReceivers::shownTexts();
}

// A draft, then the search's "重发" of a failed row of one text, the
// question before replacing the draft answered `answer`.
void draftThenSearchReSend(MessagesReachTheirReceivers &t, QMessageBox::StandardButton answer)
{
    draft(t);
    MessagesReachTheirReceivers::sentSms(C, u"丙"_s, u"月底前请缴费"_s, vq::FailedResult(u"余额不足"_s));
    MessagesReachTheirReceivers::answering({{ReplaceAsked, answer}},
                                           [] { MessagesReachTheirReceivers::searchFailedAndReSend(false); });
    EXPECT_EQ(MessagesReachTheirReceivers::shownTexts(), QStringList{ReplaceText.arg(1)});
}

const QString ReSendRefused = u"号码%1没有自己的重发内容，请写下要发给它的短信"_s;

QList<Road> roads()
{
    using T = MessagesReachTheirReceivers;
    return {
        {"re-send, then 清空号码, one-to-many",
         [](T &t) {
             earlierReSend(t);
             QTest::mouseClick(named<QPushButton>(T::smsPage(), "b_ClearMobile"), Qt::LeftButton);
             T::type(N);
             named<QRadioButton>(T::smsPage(), "rb_OneToMore")->click();
             QTest::mouseClick(named<QPushButton>(T::smsPage(), "b_clear"), Qt::LeftButton);
             T::write(u"Hello all"_s);
         },
         {{N, u"Hello all"_s}}},
        {"re-send, then 一对多短信 with a text for all",
         [](T &t) {
             earlierReSend(t);
             named<QRadioButton>(T::smsPage(), "rb_OneToMore")->click();
             // "{多内容发送}" is no text for one-to-many
             EXPECT_EQ(t.refusedSend(), u"“{多内容发送}”只用于一对一重发，请写下要发送的短信"_s);
             T::write(u"大家好"_s);
         },
         {{A, u"大家好"_s}, {B, u"大家好"_s}}},
        {"re-send, then 一对多短信 and back to 一对一短信",
         [](T &t) {
             earlierReSend(t);
             named<QRadioButton>(T::smsPage(), "rb_OneToMore")->click();
             named<QRadioButton>(T::smsPage(), "rb_OneToOne")->click();
         },
         {{A, u"给甲的私密内容A"_s}, {B, u"给乙的私密内容B"_s}}},
        {"re-send, then 清空号码 of the receiver menu, one-to-one",
         [](T &t) {
             earlierReSend(t);
             named<QAction>(T::smsPage(), "mi_ReceiversEmpty")->trigger();
             EXPECT_FALSE(T::smsPage()->IsReSend());
             T::type(N);
             // the page's text still stands for texts that went with their receivers
             EXPECT_EQ(t.refusedSend(), ReSendRefused.arg(N));
             T::write(u"您好"_s);
         },
         {{N, u"您好"_s}}},
        {"re-send, then Ctrl+D",
         [](T &t) {
             earlierReSend(t);
             QApplication::setActiveWindow(T::main());
             QTest::keyClick(named<QPlainTextEdit>(T::smsPage(), "m_Content"), Qt::Key_D, Qt::ControlModifier);
             EXPECT_TRUE(T::smsPage()->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
             T::type(N);
             T::write(u"明天上午九点开会"_s);
         },
         {{N, u"明天上午九点开会"_s}}},
        {"re-send, then a one-to-many 重发 of one text",
         [](T &t) {
             searchReSendAfterAnother(t, {{C, u"丙"_s, u"月底前请缴费"_s, u"发送失败:余额不足"_s},
                                          {D, u"丁"_s, u"月底前请缴费"_s, u"发送失败:余额不足"_s},
                                          {D, u"丁"_s, u"月底前请缴费"_s, u"发送失败:超时"_s}});
             EXPECT_TRUE(named<QRadioButton>(T::smsPage(), "rb_OneToMore")->isChecked());
         },
         {{C, u"月底前请缴费"_s}, {D, u"月底前请缴费"_s}}},
        {"re-send, then the sheet dialog",
         [](T &t) {
             earlierReSend(t);
             t.sheetJob({{C, u"张一"_s}, {D, u"张二"_s}});
         },
         {{C, u"尊敬的张一您好"_s}, {D, u"尊敬的张二您好"_s}}},
        {"re-send D, D, C, B, A, then C deleted",
         [](T &) {
             T::sentSms(D, u"丁"_s, u"给丁的第一条"_s);
             T::sentSms(D, u"丁"_s, u"给丁的第二条"_s);
             T::sentSms(C, u"丙"_s, u"给丙的内容"_s);
             T::sentSms(B, u"乙"_s, u"给乙的内容"_s);
             T::sentSms(A, u"甲"_s, u"给甲的内容"_s);
             T::oneToOneReSend();
             T::deleteReceiver(C);
         },
         {{D, u"给丁的第一条"_s}, {D, u"给丁的第二条"_s}, {B, u"给乙的内容"_s}, {A, u"给甲的内容"_s}}},
        {"re-send of a number with two texts, then one of them deleted",
         [](T &) {
             T::sentSms(D, u"丁"_s, u"给丁的第一条"_s);
             T::sentSms(D, u"丁"_s, u"给丁的第二条"_s);
             T::sentSms(A, u"甲"_s, u"给甲的内容"_s);
             T::oneToOneReSend();
             T::deleteReceiver(D, u"给丁的第一条"_s);
         },
         {{D, u"给丁的第二条"_s}, {A, u"给甲的内容"_s}}},
        {"re-send, then a receiver added",
         [](T &t) {
             earlierReSend(t);
             T::type(N);
             // "{多内容发送}" is no text for the new number
             EXPECT_EQ(t.refusedSend(), ReSendRefused.arg(N));
             T::write(u"给新号码的内容"_s);
         },
         {{A, u"给甲的私密内容A"_s}, {B, u"给乙的私密内容B"_s}, {N, u"给新号码的内容"_s}}},
        {"search 重发 of rows with different texts",
         [](T &t) {
             searchReSendAfterAnother(t, {{C, u"552"_s, u"客户552的账单:100元"_s, u"发送失败:余额不足"_s},
                                          {D, u"553"_s, u"客户553的账单:200元"_s, u"发送失败:余额不足"_s},
                                          {D, u"553"_s, u"客户553的账单:200元"_s, u"发送失败:超时"_s},
                                          {N, u"554"_s, u"客户554的账单:300元"_s, u"发送短信成功"_s}});
             EXPECT_TRUE(named<QRadioButton>(T::smsPage(), "rb_OneToOne")->isChecked());
         },
         {{C, u"客户552的账单:100元"_s}, {D, u"客户553的账单:200元"_s}}},
        {"a draft, then search 重发 of one text, 否: the draft stays",
         [](T &t) { draftThenSearchReSend(t, QMessageBox::No); },
         {{N, Draft}}},
        {"a draft, then search 重发 of one text, 是: replaced",
         [](T &t) { draftThenSearchReSend(t, QMessageBox::Yes); },
         {{C, u"月底前请缴费"_s}}},
        {"a draft, then 一对一重发, 是: replaced",
         [](T &t) {
             draft(t);
             T::sentSms(A, u"甲"_s, u"给甲的内容"_s);
             T::sentSms(B, u"乙"_s, u"给乙的内容"_s);
             T::answering({{ReplaceAsked, QMessageBox::Yes}}, [] { T::oneToOneReSend(); });
             EXPECT_EQ(T::shownTexts(), QStringList{ReplaceText.arg(1)});
         },
         {{A, u"给甲的内容"_s}, {B, u"给乙的内容"_s}}},
        {"a draft, then 一对一重发, 否: the draft stays",
         [](T &t) {
             draft(t);
             T::sentSms(A, u"甲"_s, u"给甲的内容"_s);
             named<QAction>(T::main(), "ActionRepeatSend")->trigger();
             QPointer<TUIListBrowser> records(dynamic_cast<TUIListBrowser *>(T::currentPage()));
             ASSERT_NE(records, nullptr);
             ASSERT_TRUE(T::loaded(records));
             named<QAction>(records, "mi_ListSelectAll")->trigger();
             T::answering({{ReplaceAsked, QMessageBox::No}}, [&records] {
                 QTest::mouseClick(named<QToolButton>(records, "tb_Buttons2"), Qt::LeftButton);
             });
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_EQ(T::shownTexts(), QStringList{ReplaceText.arg(1)});
             ASSERT_FALSE(records.isNull()) << "the records stay open";
             EXPECT_EQ(T::currentPage(), records.data());
             EXPECT_FALSE(T::smsPage()->IsReSend());
             // the user closes them and goes back to the page
             QTest::mouseClick(named<QToolButton>(records, "tb_Close"), Qt::LeftButton);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             named<QStackedWidget>(T::main(), "p_Pages")->setCurrentWidget(T::book());
         },
         {{N, Draft}}},
        {"a lost reply of a text with quotes, then search 重发, 是: sent as it stands",
         [](T &t) {
             // the sheet's name holds quotes, which a typed text may not
             named<QRadioButton>(T::smsPage(), "rb_OneToOne")->click();
             t.sheetJob({{A, u"'陈１２５'"_s}});
             t.fake().failNext(u"api/send.aspx"_s, vq::test::FakeFailure::cutReply());
             t.sendNow();
             QStringList results, texts;
             vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
                 u"select 发送结果, 发送内容 from 短信发送表"_s, {&results, &texts});
             ASSERT_EQ(results.size(), 1);
             ASSERT_TRUE(vq::ResultMayHaveArrived(results[0])) << results[0].toStdString();
             ASSERT_EQ(texts[0], u"尊敬的'陈１２５'您好"_s);
             named<QAction>(T::smsPage(), "mi_ClearAll")->trigger();
             t.fake().clearRequests();
             T::shownTexts();
             T::answering({{u"可能已经送达"_s, QMessageBox::Yes}}, [] { T::searchFailedAndReSend(false); });
             const QStringList asked = T::shownTexts();
             ASSERT_EQ(asked.size(), 1);
             EXPECT_TRUE(asked[0].startsWith(u"选中的记录中有1个号码的短信已提交而未收到应答"_s)) << asked[0].toStdString();
         },
         {{A, u"尊敬的'陈１２５'您好"_s}}},
        {"MMS search 重发 of one package",
         [](T &) {
             const QString package = T::archivedPackage(u"20250101\\120000000.tms"_s, u"新品"_s);
             T::sentMms(A, u"新品上市"_s, package);
             T::sentMms(B, u"新品上市"_s, package);
             T::sentMms(B, u"新品上市"_s, package);
             T::sentMms(C, u"新品上市"_s, package, u"发送成功"_s);
             T::searchFailedAndReSend(true);
         },
         {{A, u"新品上市"_s}, {B, u"新品上市"_s}},
         true},
        {"MMS: a receiver typed, then search 重发: 否 keeps it, 是 replaces it",
         [](T &) {
             TVqMmsSender *mms = T::mmsPage();
             named<QComboBox>(mms, "cb_Input")->setEditText(N);
             ASSERT_EQ(*mms->MmsSender()->GetSection(SMmsMobiles), QStringList{N});
             T::sentMms(A, u"新品上市"_s, T::archivedPackage(u"20250101\\120000000.tms"_s, u"新品"_s),
                        vq::FailedResult(u"余额不足"_s));
             T::shownTexts();
             T::answering({{ReplaceAsked, QMessageBox::No}}, [] { T::searchFailedAndReSend(true); });
             EXPECT_EQ(T::shownTexts(), QStringList{ReplaceMmsReceivers.arg(1)});
             EXPECT_EQ(*mms->MmsSender()->GetSection(SMmsMobiles), QStringList{N}) << "kept";
             T::answering({{ReplaceAsked, QMessageBox::Yes}}, [] { T::searchFailedAndReSend(true); });
             EXPECT_EQ(T::shownTexts(), QStringList{ReplaceMmsReceivers.arg(1)});
         },
         {{A, u"新品上市"_s}},
         true},
        {"MMS search 重发 of two packages: refused, nothing filled",
         [](T &) {
             T::sentMms(A, u"新品上市"_s, T::archivedPackage(u"20250101\\120000000.tms"_s, u"新品"_s));
             T::sentMms(B, u"节日问候"_s, T::archivedPackage(u"20250102\\090000000.tms"_s, u"节日"_s));
             T::searchFailedAndReSend(true);
             EXPECT_EQ(T::shownTexts(),
                       QStringList{u"选中的记录属于2次不同的彩信发送，请只选择同一条彩信的记录重发!"_s});
         },
         {},
         true},
        {"a job whose receivers go and come while it runs",
         [](T &t) {
             SystemConfig.bSetSpeed = true;
             SystemConfig.SendSpeed = 1;
             for (const QString &m : {A, B, C})
                 T::type(m);
             T::write(u"会议通知"_s);
             t.fake().failNext(u"api/send.aspx"_s, vq::test::FakeFailure::holdReply());
             t.fake().failNext(u"api/send.aspx"_s, vq::test::FakeFailure::resultCode(u"-1"_s, u"余额不足"_s));
         },
         {{A, u"会议通知"_s}, {B, u"会议通知"_s}, {C, u"会议通知"_s}},
         false,
         [](T &) {
             T::deleteReceiver(A);
             T::deleteReceiver(B);
             T::type(D);
         },
         u"发送短信完毕: \r\r共成功发送2条短信\r\r失败1条短信,首个失败原因: 余额不足\r\r是否查看详细信息？"_s},
        // A text of its own: the page asks before it sends the last road's
        // text to its numbers again.
        {"a job that gets a receiver while it runs",
         [](T &t) {
             for (const QString &m : {A, B})
                 T::type(m);
             T::write(u"开会通知"_s);
             t.fake().failNext(u"api/send.aspx"_s, vq::test::FakeFailure::holdReply());
         },
         {{A, u"开会通知"_s}, {B, u"开会通知"_s}},
         false,
         [](T &) { T::type(D); },
         u"发送短信完毕: \r\r共成功发送2条短信\r\r是否查看详细信息？"_s},
    };
}

TEST_F(MessagesReachTheirReceivers, EveryRoadSendsEachNumberTheTextThePageShowedIt)
{
    runProgram([this] {
        for (const Road &road : roads()) {
            SCOPED_TRACE(road.name);
            travel(road);
        }
    });
}

} // namespace
