// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the real address book, history and inbox windows
// registered, as the program starts it.

#include "ShellFixture.h"
#include "../records/SentCauses.h"

#include "PageSeams.h"
#include "ProgramFolder.h"
#include "RealWindows.h"
#include "ReceiveHistory.h"
#include "RecordWindows.h"
#include "Screenshot.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_SmsSender.h"
#include "ui_CardListBrowser.h"
#include "ui_History.h"
#include "ui_MmsHistory.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_SentListBrowser.h"
#include "ui_SmsSender.h"
#include "ut_SendJob.h"
#include "ui_MmsSender.h"
#include "ui_PhraseEditor.h"
#include "db_Schema.h"
#include "ui_SearchHelper.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_ConstTree.h"
#include "Named.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

// The classes without their own meta object: findChildren would take every
// widget.
template<class T>
QList<T *> childrenOf(QWidget *w)
{
    // findChildren searches the whole subtree below w, not just its direct children, and leaves
    // out w itself. The dynamic_cast then keeps the widgets whose run-time type is T or derives
    // from it, so asking for a base class also returns its subclasses. An empty list means that
    // none was found.
    QList<T *> found;
    for (QWidget *child : w->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(child))
            found.append(t);
    return found;
}

// The search form inside a search box, and the box's OK.
TUISearchHelper *helperIn(QDialog *dialog)
{
    // Gives null both when there is no search form and when there are several, so a box with two
    // forms fails the caller's check instead of being tested on whichever came first. Callers must
    // test for null before they use it.
    const QList<TUISearchHelper *> helpers = childrenOf<TUISearchHelper>(dialog);
    return helpers.size() == 1 ? helpers.first() : nullptr;
}
// Presses the real button, found by its object name, instead of calling accept(), so the box's own
// handling of OK runs. In a whenModal act this may close the dialog and let the code blocked
// behind it go on as soon as the act returns.
void clickOk(QDialog *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"OKButton"_s), Qt::LeftButton);
}

// The fixture of the tests below. It starts a real main window in a seeded program folder, and
// whenModal answers the dialogs that block inside a command. The shell parts and the SMS page link
// are process-wide, so SetUp notes them and TearDown puts them back; otherwise one test's
// registrations would leak into the next.
class MainFormWindowsTest : public vq::test::ShellFixture
{
protected:
    void SetUp() override
    {
        // The program's resources are copied into the test's folder before the base SetUp runs, so
        // whatever the base or a later create() reads from there is already in place.
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        ShellFixture::SetUp();
        m_smsPage = vq::VqSmsSenderPage();
        // SetShellParts hands back the parts that were set before. Setting empty ones and then
        // putting the result straight back is how the current parts are read. This must come
        // before RegisterRecordWindows, or TearDown would restore the record windows too.
        m_parts = vq::shell::SetShellParts({});
        vq::shell::SetShellParts(m_parts);
        vq::shell::RegisterRecordWindows();
    }
    void TearDown() override
    {
        qDeleteAll(m_polls.children());
        ShellFixture::TearDown();
        // The two process-wide hooks go back to what SetUp noted after the base tear-down has run,
        // so that while the base cleans up the parts this test worked with are still the
        // registered ones.
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }

    // Starts the program without a service and gives its shown main window at a fixed 1024x700, so
    // that the layout checks don't depend on a stored or default size. Tests about the size
    // itself, such as those using offlineAtDefaultSize, don't go through here.
    TVqMainForm *offline()
    {
        // The answer to the login dialog has to be arranged before create(), because the dialog
        // comes up while the window is being started and nothing after that call could answer it.
        whenLoginDialogShows(useOffline);
        TVqMainForm *w = create();
        w->resize(1024, 700);
        w->show();
        waitUntil([w] { return w->isVisible(); });
        return w;
    }

    // The page in front of the main window's stack. Tests compare it by pointer, so a command that
    // opened a second view in place of raising the first would be noticed.
    static QWidget *currentPage(TVqMainForm *w) { return named<QStackedWidget>(w, "p_Pages")->currentWidget(); }

    // Acts on the modal dialog of that object name when it shows, again and
    // again until `act` says it is done. A dialog still open after 10 s is
    // rejected, so that a test fails instead of hanging.
    void whenModal(const QString &name, std::function<bool(QDialog *)> act)
    {
        // a poll left over ends with its test
        auto *poll = new QTimer(&m_polls);
        // The clock starts when the poll is armed, not when the dialog appears. The ten seconds
        // therefore also cover the time the command needs to bring the dialog up, and a poll armed
        // long before its trigger has less left.
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act, started] {
            // activeModalWidget gives the modal window in front. While another dialog has the
            // front the name doesn't match and the poll just waits, which is why polls for two
            // successive dialogs can be armed together before the one command that opens both.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != name) {
                // A dialog that does not come within the time ends the poll without a failure. The
                // test has to notice this itself, usually through a flag or a row count that the
                // act sets.
                if (started->elapsed() > 10000) {
                    poll->stop();
                    poll->deleteLater();
                }
                return;
            }
            // the act may run the event loop: no second act meanwhile
            poll->stop();
            // True ends the poll and leaves the dialog as it is, so an act closes its dialog
            // itself before it returns true. False means not ready yet, for instance because a
            // list is still loading, and the act runs again at the next tick.
            if (act(dialog)) {
                poll->deleteLater();
            } else if (started->elapsed() > 10000) {
                ADD_FAILURE() << "dialog " << name.toStdString() << " left open";
                dialog->reject();
                poll->deleteLater();
            } else {
                // start() without an argument keeps the interval of 10 ms given below, so a dialog
                // that isn't ready is looked at again after that time and its event loop can work
                // in between.
                poll->start();
            }
        });
        poll->start(10);
    }

    // Triggers the command and gives the list it brought to the front, loaded.
    static TUIListBrowser *openList(TVqMainForm *w, const QString &command)
    {
        // The action is looked up by object name and used at once, so a command name that the
        // window lacks would crash here and not fail politely. The result is null when the page in
        // front isn't a list, which callers assert. A failed load is reported but the list is
        // still returned.
        w->findChild<QAction *>(command)->trigger();
        auto *list = dynamic_cast<TUIListBrowser *>(currentPage(w));
        if (list) {
            EXPECT_TRUE(waitUntil([list] { return !list->IsLoading(); }));
            EXPECT_EQ(list->LoadError(), QString());
        }
        return list;
    }

private:
    // Parent of the timers that whenModal makes. Their acts hold references to local variables of
    // the test body, so a timer that fired after the body had returned would write into variables
    // that are gone.
    QObject m_polls;
    // What SetUp found in the two process-wide hooks, kept for TearDown to restore.
    vq::shell::ShellParts m_parts;
    vq::ISmsSenderPage *m_smsPage = nullptr;
};

// Follows the start of the program offline: the address book is the page in front, its group tree
// sits in the navigation pane, and a single SMS page lies below the list. The last part checks
// that list and page both keep a usable size at 1024x700.
TEST_F(MainFormWindowsTest, LoginShowsTheAddressBookWithItsGroupTreeAndOneSmsPageBelow)
{
    TVqMainForm *w = offline();
    auto *book = dynamic_cast<TVqCardListBrowser *>(currentPage(w));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->objectName(), u"CardListBrowser"_s);

    auto *tree = named<QWidget>(w, "p_NavigateBars")->findChild<TVqConstTree *>(u"FGroupTree"_s);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree, book->GroupTree());
    EXPECT_TRUE(tree->isVisible());
    // One root at least must exist before topLevelItem(0) is used on the next line. The caption is
    // compared by its beginning, which leaves room for a count behind the name, such as the one in
    // "同事[10]" in a later test.
    ASSERT_GE(named<QTreeWidget>(tree, "FTree")->topLevelItemCount(), 1);
    EXPECT_TRUE(named<QTreeWidget>(tree, "FTree")->topLevelItem(0)->text(0).startsWith(u"所有联系人"_s));

    // exactly one SMS page, the address book's, and the one the others reach
    const QList<TVqSmsSender *> pages = childrenOf<TVqSmsSender>(w);
    // The page is reached in four ways: by searching the window, through the address book, through
    // the global VqSmsSender and through SendPages. All four must give the same object, or a
    // re-send from one window would fill a page the user doesn't see.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], book->MsgSender());
    EXPECT_EQ(pages[0]->objectName(), u"FMsgSender"_s);
    EXPECT_EQ(VqSmsSender.data(), pages[0]);
    EXPECT_EQ(w->SendPages()->SmsSender(book), pages[0]);

    // the list above the page, both usable at 1024x700
    auto *list = book->findChild<QTableView *>(u"lv_List"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_GE(list->height(), 100);
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_GE(pages[0]->height(), pages[0]->minimumSizeHint().height());
    EXPECT_GT(pages[0]->geometry().top(), 0);
    // Measured against each other and not in pixels alone: with a page 400 high the list must have
    // at least 200, so a page that grows can't push the contacts out of view.
    EXPECT_GE(list->height(), pages[0]->height() / 2);
    for (const char *name : {"rb_OneToMore", "rb_OneToOne", "dtp_AtDate", "dtp_AtTime"}) {
        // A control narrower than its size hint would show its caption or date cut off. The name
        // is streamed into the message because the loop would otherwise not tell which of the four
        // failed.
        QWidget *control = named<QWidget>(pages[0], name);
        EXPECT_GE(control->width(), control->sizeHint().width()) << name;
    }

    // a group added behind the tree's back shows after the reload
    w->ReloadDefaultGroupTree();
    EXPECT_GE(named<QTreeWidget>(tree, "FTree")->topLevelItemCount(), 1);
    // The answer is queued before close(), so a question raised while the window closes finds it
    // and doesn't wait for a user. The tests below end the same way.
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Walks through the pages that bring their own navigation bar. The pane shows the bar of the page
// in front, so raising a history hides the group tree, raising the other history hides the first
// one's bar, and going back to the address book shows the tree again.
TEST_F(MainFormWindowsTest, HistoryCommandsDockTheirViewsAndTheTreeReturnsWithTheAddressBook)
{
    TVqMainForm *w = offline();
    QWidget *book = currentPage(w);
    QWidget *tree = w->FDefaultBrowser()->GroupTree();

    named<QAction>(w, "ActionSmsHistory")->trigger();
    auto *history = dynamic_cast<TUIHistory *>(currentPage(w));
    ASSERT_NE(history, nullptr);
    // The first cast alone would let a view of a derived kind through; this one makes sure that
    // the SMS command did not open the MMS history.
    EXPECT_EQ(dynamic_cast<TUIMmsHistory *>(history), nullptr);
    ASSERT_NE(history->NavigateBar, nullptr);
    EXPECT_EQ(history->NavigateBar->parentWidget(), named<QWidget>(w, "p_NavigateBars"));
    EXPECT_TRUE(history->NavigateBar->isVisible());
    EXPECT_FALSE(tree->isVisible());

    // a second trigger raises the same view
    named<QAction>(w, "mi_SmsHistoryBrowse")->trigger();
    EXPECT_EQ(currentPage(w), history);

    named<QAction>(w, "mi_MmsHistory")->trigger();
    auto *mms = dynamic_cast<TUIMmsHistory *>(currentPage(w));
    ASSERT_NE(mms, nullptr);
    EXPECT_FALSE(history->NavigateBar->isVisible());

    // a closed page takes its navigation bar along
    QPointer<QWidget> mmsBar = mms->NavigateBar;
    ASSERT_FALSE(mmsBar.isNull());
    delete mms;
    // As the checks on the SMS history show, a bar's parent is the pane and not its page, so Qt's
    // ownership doesn't remove it when the page is deleted. The QPointer turns null once the bar
    // is gone, and the wait allows for a deletion that needs a turn of the event loop.
    waitUntil([&] { return mmsBar.isNull(); });
    EXPECT_TRUE(mmsBar.isNull());

    named<QStackedWidget>(w, "p_Pages")->setCurrentWidget(book);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(childrenOf<TVqSmsSender>(w).size(), 1);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Drives the SMS page through the link that other windows use, with state carried from step to
// step: two receivers after the re-send, three after the reply, still three after the refused
// one-to-one re-send, and two again after the accepted one.
TEST_F(MainFormWindowsTest, ReSendsAndRepliesOfTheBrowsersReachTheAddressBooksSmsPage)
{
    TVqMainForm *w = offline();
    TVqSmsSender *page = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget())->MsgSender();
    vq::ISmsSenderPage *link = vq::VqSmsSenderPage();
    ASSERT_NE(link, nullptr);
    const QStringList numbers{u"13900000001"_s, u"13900000002"_s};
    const QStringList names{u"张三"_s, u"李四"_s};

    ASSERT_TRUE(link->FillReSend(numbers, names, u"旧内容"_s));
    EXPECT_EQ(named<QPlainTextEdit>(page, "m_Content")->toPlainText(), u"旧内容"_s);
    EXPECT_TRUE(named<QRadioButton>(page, "rb_OneToMore")->isChecked()) << "one text for all: one-to-many";
    // The whole lists are compared, order included, because number and name belong together by
    // position: the first name goes with the first number.
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), numbers);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsNames), names);

    // a reply empties the text (asked, as it was not sent) and adds only
    // the numbers not there yet
    vq::TakeShownMessageBoxes();
    // The record of shown boxes was emptied just before, so the count of one further down belongs
    // to this reply alone. The answer must be queued before the call, since the question is asked
    // inside it.
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    ASSERT_TRUE(link->AddReplyReceivers({u"13900000002"_s, u"13900000003"_s}, {u"李四"_s, u"王五"_s}));
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_TRUE(named<QPlainTextEdit>(page, "m_Content")->toPlainText().isEmpty());
    // 13900000002 is already a receiver from the re-send, so of the two numbers in the reply just
    // 13900000003 is new: 2 + 1 = 3.
    EXPECT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 3);

    // a one-to-one re-send replaces the receivers only when the user says so
    vq::TakeShownMessageBoxes();
    vq::PushMessageBoxAnswer(QMessageBox::No);
    // Answered with No, the call returns false and must leave the page untouched, so the three
    // receivers of the reply are still there.
    EXPECT_FALSE(link->FillOneToOneReSend(numbers, names, {u"甲"_s, u"乙"_s}));
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 3);
    // and then starts from an empty page
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    ASSERT_TRUE(link->FillOneToOneReSend(numbers, names, {u"甲"_s, u"乙"_s}));
    // Exactly the two numbers given, not the three from before nor a mix of both: the accepted
    // re-send dropped the old receivers first.
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), numbers);
    EXPECT_TRUE(named<QRadioButton>(page, "rb_OneToOne")->isChecked());
    EXPECT_TRUE(page->IsReSend());
    // With a text of its own for each receiver the edit box can't show one message, so it holds
    // this placeholder. The real texts are in SSmsContents in the order of the numbers: "甲" for
    // 13900000001 and "乙" for 13900000002.
    EXPECT_EQ(named<QPlainTextEdit>(page, "m_Content")->toPlainText(), u"{多内容发送}"_s);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsContents), (QStringList{u"甲"_s, u"乙"_s}));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Statements on the user's databases behind the window's back.
void logs(const QString &sql)
{
    // Runs on the database of the sent, received and reminder records. The statement goes in as it
    // is, so texts must be quoted with q first. An open list doesn't take part in this; it has to
    // load again before a test can expect the change in it.
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(sql);
}
void data(const QString &sql)
{
    // The same for the other database, which has the contacts, the phrases and the constants.
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(sql);
}
QString q(const QString &text)
{
    return vq::db::QuotedStr(text);
}

// Gives one field of the loaded rows in the order the list has them. Tests that don't care about
// the order sort the result first; those that compare it directly check the order too.
QStringList column(const TUIListBrowser &list, const QString &field)
{
    QStringList values;
    for (const TVqListItem &row : list.QueryResults())
        values << row.Value(field);
    return values;
}

// False means that the list was still loading when the wait ran out. It says nothing about whether
// the load succeeded; LoadError tells that.
bool loaded(TUIListBrowser *list)
{
    return vq::test::waitUntil([list] { return !list->IsLoading(); });
}

// Two QIcons can't be compared directly, so they are drawn at the same 32x32 size and the pictures
// are compared.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage();
}

// "收信箱" is a modal window of its own, "收信箱", 600 x 500 in the middle of
// the screen, with the unread messages of the last 90 days as its filter bar
// shows them; nothing docks in the main window, and when it closes the
// new-message signal ends. Each click opens it afresh with what is stored.
TEST_F(MainFormWindowsTest, TheInboxIsAModalWindowOfTheUnreadOfNinetyDaysThatEndsTheSignal)
{
    TVqMainForm *w = offline();
    QWidget *book = currentPage(w);
    // The number of pages before the inbox opens. It must be the same afterwards, which shows that
    // the inbox was not docked as a page, not even behind the one in front.
    const int pages = named<QStackedWidget>(w, "p_Pages")->count();
    const QDate today = QDate::currentDate();
    // Stores a message received at noon, the given number of days ago. The tests use both sides of
    // the limit: 90 days is still listed, 91 is not, and a message of today that was read is left
    // out as well.
    auto message = [&](const QString &text, int daysAgo, bool read) {
        logs(u"insert into 短信接收表(手机号码, 接收内容, 接收时间, 是否已阅) values('13512349870', %1, %2, '%3')"_s.arg(
            q(text), q(today.addDays(-daysAgo).toString(u"yyyy-MM-dd"_s) + u" 12:00:00"_s), read ? u"1"_s : u"0"_s));
    };
    message(u"今天的"_s, 0, false);
    message(u"九十天前的"_s, 90, false);
    message(u"九十一天前的"_s, 91, false);
    message(u"读过的"_s, 0, true);
    // the signal as a poll that found messages sets it (its ticks held off),
    // and as it ends
    auto signal = [w] {
        // Sets the state by hand: smstime stopped, smsshow running and the other icon on the
        // action. The interval of 3600000 ms is an hour, so smsshow stays active without a tick
        // coming during the test.
        w->smstime->stop();
        w->smsshow->start(3600000);
        named<QAction>(w, "ActionReceive")->setIcon(GlobalData->il_ToolbarIcons3.Icon(9));
    };
    auto expectSignalEnded = [w] {
        // The opposite state on all three counts: smsshow stopped, smstime running again, and the
        // action back to icon 7 in place of icon 9.
        EXPECT_FALSE(w->smsshow->isActive());
        EXPECT_TRUE(w->smstime->isActive());
        EXPECT_EQ(iconImage(named<QAction>(w, "ActionReceive")->icon()), iconImage(GlobalData->il_ToolbarIcons3.Icon(7)));
    };

    // Opens the inbox once, checks it against the expected texts and closes it. The act returns a
    // bool, so gtest's ASSERT macros, which return nothing, can't be used in it; it uses EXPECT
    // and leaves early where a pointer is missing.
    auto inboxShows = [&](const QStringList &expected) {
        bool seen = false;
        whenModal(u"InboxWindow"_s, [&](QDialog *d) {
            seen = true;
            EXPECT_EQ(d->windowTitle(), u"收信箱"_s);
            EXPECT_EQ(d->size(), QSize(600, 500));
            EXPECT_TRUE(d->isModal());
            const QPoint middle = d->screen()->availableGeometry().center();
            // Both centres are rounded to whole pixels and the frame adds to the size, so a few
            // pixels of difference are allowed, counted as the horizontal plus the vertical
            // distance.
            EXPECT_LE((d->frameGeometry().center() - middle).manhattanLength(), 4);
            auto *box = d->findChild<TVqReceiveListBrowser *>();
            EXPECT_NE(box, nullptr);
            if (!box)
                return true;
            EXPECT_TRUE(loaded(box));
            QStringList texts = column(*box, u"接收内容"_s);
            // Sorted by character code, not by time, so the expected lists must be written in that
            // order too: 九 comes before 今, and 今 before 刚.
            texts.sort();
            EXPECT_EQ(texts, expected);
            EXPECT_TRUE(named<QRadioButton>(box, "rb_Unread")->isChecked());
            EXPECT_EQ(named<QDateEdit>(box, "dt_Begin")->date(), today.addDays(-90));
            EXPECT_EQ(named<QDateEdit>(box, "dt_End")->date(), today);
            // "查询" with the bar as it is lists the same
            named<QPushButton>(box, "t_Search")->click();
            EXPECT_TRUE(loaded(box));
            EXPECT_EQ(box->RowCount(), expected.size());
            // signalling until the user has looked
            EXPECT_TRUE(w->smsshow->isActive());
            EXPECT_EQ(currentPage(w), book);
            d->reject();
            return true;
        });
        // The trigger returns only after the modal window has closed, so the flag set by the act
        // can be checked on the next line. If the window had not come up, it would still be false.
        named<QAction>(w, "N3")->trigger();
        EXPECT_TRUE(seen);
    };
    signal();
    inboxShows({u"九十天前的"_s, u"今天的"_s});
    expectSignalEnded();
    EXPECT_EQ(currentPage(w), book);
    EXPECT_EQ(named<QStackedWidget>(w, "p_Pages")->count(), pages);

    // a message stored meanwhile is there the next time
    message(u"刚收到的"_s, 0, false);
    // Closing the inbox ended the signal the first time, so it must be set again, or the check
    // that the signal runs while the inbox is open would fail.
    signal();
    inboxShows({u"九十天前的"_s, u"今天的"_s, u"刚收到的"_s});
    expectSignalEnded();
    EXPECT_EQ(named<QStackedWidget>(w, "p_Pages")->count(), pages);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Stores reminders and sent messages of today and yesterday, opens both lists, and checks which
// rows, filters and commands each has. It then refilters the reminders and re-sends from the
// one-to-one list, which must end on the address book's SMS page.
TEST_F(MainFormWindowsTest, ReminderAndOneToOneRecordsOpenAsTodaysListsWithTheirTimeRange)
{
    TVqMainForm *w = offline();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
    for (const auto &[mobile, at, kind] : {std::tuple{u"13900000001"_s, today + u" 08:00:00"_s, u"生日提醒"_s},
                                           std::tuple{u"13900000002"_s, today + u" 20:00:00"_s, u"节日提醒"_s},
                                           std::tuple{u"13900000003"_s, yesterday + u" 08:00:00"_s, u"生日提醒"_s}})
        logs(u"insert into SMS记录表(手机号码, 发送内容, 定时时间, 提醒类型, 发送结果) values(%1, '生日快乐', %2, %3, '')"_s
                 .arg(q(mobile), q(at), q(kind)));
    for (const auto &[mobile, at, mode] : {std::tuple{u"13800000001"_s, today + u" 09:00:00"_s, u"一对一"_s},
                                           std::tuple{u"13800000002"_s, today + u" 09:00:00"_s, u"一对多"_s},
                                           std::tuple{u"13800000003"_s, yesterday + u" 09:00:00"_s, u"一对一"_s}})
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values(%1, '客户', %2, %3, '发送短信成功', %4, 1)"_s.arg(q(mobile), q(u"内容"_s + mobile.right(1)), q(at), q(mode)));

    // the reminders: today's rows of the queue, the reminder type to filter by, re-send but no add or edit
    TUIListBrowser *reminders = openList(w, u"mi_AutoRecord"_s);
    ASSERT_NE(reminders, nullptr);
    EXPECT_EQ(reminders->objectName(), u"AutoRecordBrowser"_s);
    EXPECT_EQ(reminders->LoadMode, u"AutoSms"_s);
    // The row of yesterday is left out. The one stored later comes first, and the same holds for
    // the refiltered list below, where 13900000003 precedes 13900000001 although its time is a day
    // earlier.
    EXPECT_EQ(column(*reminders, u"手机号码"_s), (QStringList{u"13900000002"_s, u"13900000001"_s}));
    EXPECT_FALSE(reminders->DisplayFields().isEmpty());
    EXPECT_TRUE(named<QFrame>(reminders, "p_time")->isVisible());
    EXPECT_TRUE(named<QComboBox>(reminders, "cb_remindType")->isVisible());
    EXPECT_EQ(named<QDateEdit>(reminders, "dBeginDate")->date(), QDate::currentDate());
    EXPECT_EQ(named<QDateEdit>(reminders, "dEndDate")->date(), QDate::currentDate());
    EXPECT_TRUE(named<QAction>(reminders, "mi_ModifyStat")->isVisible());
    // The commands are shared by both lists, which differ in what they show: the reminders offer
    // mi_ModifyStat, the one-to-one records offer mi_OneToOneStyle and tb_Buttons2, and neither
    // shows mi_ListAdd.
    EXPECT_FALSE(named<QAction>(reminders, "mi_ListAdd")->isVisible());
    EXPECT_FALSE(named<QAction>(reminders, "mi_ListAdd")->isEnabled());
    EXPECT_FALSE(named<QAction>(reminders, "mi_ListEdit")->isVisible());
    EXPECT_FALSE(named<QAction>(reminders, "mi_OneToOneStyle")->isVisible());
    EXPECT_FALSE(named<QToolButton>(reminders, "tb_Buttons2")->isVisible());
    // the range panel takes over: yesterday's birthday reminders
    named<QDateEdit>(reminders, "dBeginDate")->setDate(QDate::currentDate().addDays(-1));
    named<QComboBox>(reminders, "cb_remindType")->setCurrentText(u"生日提醒"_s);
    named<QCheckBox>(reminders, "cb_Success")->setChecked(true);
    named<QCheckBox>(reminders, "cb_Fail")->setChecked(true);
    // The rows were stored with an empty result. They are now marked as sent, so that they fit the
    // success box ticked above, and the click on refresh reads them again.
    logs(u"update SMS记录表 set 发送结果 = '发送短信成功'"_s);
    QTest::mouseClick(named<QPushButton>(reminders, "b_Refresh"), Qt::LeftButton);
    ASSERT_TRUE(loaded(reminders));
    // The range now runs from yesterday to today, so both birthday reminders are in it.
    // 13900000002 is of today as well but of the type "节日提醒", so the type filter drops it.
    EXPECT_EQ(column(*reminders, u"手机号码"_s), (QStringList{u"13900000003"_s, u"13900000001"_s}));
    // a second click raises the same list
    named<QAction>(w, "mi_SmsHistoryBrowse")->trigger();
    w->findChild<QAction *>(u"mi_AutoRecord"_s)->trigger();
    EXPECT_EQ(currentPage(w), reminders);

    // the one-to-one sends of today, through the tool bar's action and its menu item
    TUIListBrowser *oneToOne = openList(w, u"N8"_s);
    ASSERT_NE(oneToOne, nullptr);
    EXPECT_EQ(oneToOne->objectName(), u"RepeatSendBrowser"_s);
    EXPECT_EQ(oneToOne->LoadMode, u"OneToOne"_s);
    // One of three rows remains: 13800000002 was sent "一对多" and 13800000003 was sent yesterday.
    EXPECT_EQ(column(*oneToOne, u"手机号码"_s), QStringList{u"13800000001"_s});
    EXPECT_TRUE(named<QFrame>(oneToOne, "p_time")->isVisible());
    EXPECT_FALSE(named<QComboBox>(oneToOne, "cb_remindType")->isVisible());
    EXPECT_TRUE(named<QToolButton>(oneToOne, "tb_Buttons2")->isVisible());
    EXPECT_TRUE(named<QAction>(oneToOne, "mi_OneToOneStyle")->isVisible());
    EXPECT_FALSE(named<QAction>(oneToOne, "mi_ModifyStat")->isVisible());
    EXPECT_FALSE(named<QAction>(oneToOne, "mi_ListAdd")->isVisible());
    // A second command for the same list. It must raise the one that N8 opened, so the pointer is
    // compared and not just the kind of page.
    named<QAction>(w, "ActionRepeatSend")->trigger();
    EXPECT_EQ(currentPage(w), oneToOne);

    // its re-send fills the address book's SMS page one-to-one and shows it
    oneToOne->SelectAll();
    QPointer<TUIListBrowser> gone(oneToOne);
    // the rows read sent: the re-send asks first, and 是 sends them again
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    QTest::mouseClick(named<QToolButton>(oneToOne, "tb_Buttons2"), Qt::LeftButton);
    // the list closes itself once the click has returned
    waitUntil([&] {
        // deleteLater is carried out by the event loop at the level it was asked from, and a plain
        // processEvents doesn't do it. Without sending these events the list would stay alive and
        // the wait would run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    });
    EXPECT_TRUE(gone.isNull());
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    EXPECT_EQ(currentPage(w), book);
    EXPECT_EQ(*book->MsgSender()->MsgSender()->GetSection(SSmsMobiles), QStringList{u"13800000001"_s});
    EXPECT_TRUE(named<QRadioButton>(book->MsgSender(), "rb_OneToOne")->isChecked());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Fills in the phrase search and follows its result into a docked list. Of the three phrases two
// contain "会": "周五开会" and "会议改期"; "生日快乐" doesn't and must be missing.
TEST_F(MainFormWindowsTest, PhraseSearchFindsPhrasesIntoAListThatEditsWithThePhraseEditor)
{
    TVqMainForm *w = offline();
    for (const QString &phrase : {u"周五开会"_s, u"生日快乐"_s, u"会议改期"_s})
        data(u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values('工作', %1, '2025-01-01 10:00:00')"_s.arg(q(phrase)));

    QString title;
    bool hadOption = false;
    whenModal(u"SearchDialog"_s, [&](QDialog *dialog) {
        title = dialog->windowTitle();
        TUISearchHelper *helper = helperIn(dialog);
        // a fresh install has no layout of the phrase table: the form still has its options
        auto *content = helper ? helper->findChild<QLineEdit *>(u"e_短语内容"_s) : nullptr;
        // Noted here and asserted after the trigger has returned. Stopping the test inside the act
        // would leave the box open and the trigger blocked.
        hadOption = content != nullptr;
        if (content)
            content->setText(u"会"_s);
        clickOk(dialog);
        return true;
    });
    w->findChild<QAction *>(u"mi_PhraseSearch"_s)->trigger();
    EXPECT_EQ(title, u"检索常用短语"_s);
    ASSERT_TRUE(hadOption);
    // the form goes with its box; its list stays a page of the main window
    EXPECT_TRUE(childrenOf<TUISearchHelper>(w).isEmpty());

    auto *found = dynamic_cast<TUIListBrowser *>(currentPage(w));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Title(), u"检索常用短语"_s);
    ASSERT_TRUE(loaded(found));
    EXPECT_EQ(found->LoadError(), QString());
    QStringList phrases = column(*found, u"短语内容"_s);
    // By character code 会 comes before 周, which gives the order of the expected list.
    phrases.sort();
    EXPECT_EQ(phrases, (QStringList{u"会议改期"_s, u"周五开会"_s}));
    EXPECT_FALSE(found->DisplayFields().isEmpty());
    // Editor is a function that makes the editor, so it must be set before it is called. The
    // unique_ptr takes over what it returns; the editor isn't shown, just checked for its kind.
    ASSERT_TRUE(found->Editor);
    std::unique_ptr<TUIEditor> editor(found->Editor(w));
    EXPECT_NE(dynamic_cast<TVqPhraseEditor *>(editor.get()), nullptr);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Opens the phrase library, whose category tree takes the place of the address book's groups in
// the navigation pane, then leaves it for the address book and calls it up again. Library and tree
// must come back as the same objects.
TEST_F(MainFormWindowsTest, PhraseLibraryDocksWithItsCategoryTreeInTheNavigationPane)
{
    TVqMainForm *w = offline();
    for (const auto &[category, phrase] : {std::pair{u"工作"_s, u"周五开会"_s}, {u"工作"_s, u"会议改期"_s}, {u"节日"_s, u"新年快乐"_s}})
        data(u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values(%1, %2, '2025-01-01 10:00:00')"_s.arg(q(category), q(phrase)));
    // Categories are stored apart from the phrases, as constants under "短语分类". A phrase's own
    // category field doesn't take the place of such an entry here, so the test stores both.
    for (const QString &category : {u"工作"_s, u"节日"_s})
        data(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', %1)"_s.arg(q(category)));
    QWidget *bookTree = w->FDefaultBrowser()->GroupTree();

    named<QAction>(w, "mi_PhraseBrowse")->trigger();
    auto *phrases = dynamic_cast<TVqPhraseListBrowser *>(currentPage(w));
    ASSERT_NE(phrases, nullptr);
    EXPECT_EQ(phrases, ActivePhraseBrowser);
    ASSERT_TRUE(loaded(phrases));
    EXPECT_EQ(phrases->Model()->rowCount(), 3);
    // the categories take the navigation pane in place of the groups
    TVqConstTree *categories = phrases->GroupTree();
    EXPECT_EQ(categories->parentWidget(), named<QWidget>(w, "p_NavigateBars"));
    EXPECT_TRUE(categories->isVisible());
    EXPECT_FALSE(bookTree->isVisible());
    QStringList shown;
    for (QTreeWidgetItemIterator it(categories->Tree()); *it; ++it)
        shown << (*it)->text(0);
    // The captions are joined and searched for the name, so it doesn't matter at which level the
    // category stands or whether its caption has more than the name.
    EXPECT_TRUE(shown.join(u'|').contains(u"工作"_s)) << shown.join(u'|').toStdString();
    EXPECT_FALSE(named<QToolButton>(phrases, "tb_Buttons2")->isVisible());
    EXPECT_FALSE(phrases->mi_ListCopyTo->isVisible());

    // the command again brings the same library back to the front
    named<QStackedWidget>(w, "p_Pages")->setCurrentWidget(w->FDefaultBrowser()->Widget());
    EXPECT_FALSE(categories->isVisible());
    named<QAction>(w, "mi_PhraseBrowse")->trigger();
    EXPECT_EQ(currentPage(w), phrases);
    EXPECT_TRUE(categories->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// What a sent-record search showed in its result window.
struct SearchResult
{
    // Stays false when no result window came up. This tells a window without rows apart from a
    // search that opened none, since numbers is empty in both cases.
    bool shown = false;
    QSize size;
    QPoint centreOffset; // from the screen's centre
    QString title;
    QStringList numbers;
    QString loadError;
};

// The search box: its caption, its height, no start or close button of the
// form's own, the match mode over the whole bar below the options.
void expectSearchBox(QDialog *dialog, const QString &caption)
{
    EXPECT_EQ(dialog->windowTitle(), caption);
    EXPECT_EQ(dialog->height(), 500);
    TUISearchHelper *helper = helperIn(dialog);
    // An ASSERT leaves just this function. The caller goes on, so it looks the form up again and
    // tests it before filling it in.
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(named<QPushButton>(helper, "st_Start")->isVisible());
    EXPECT_FALSE(named<QPushButton>(helper, "st_Close")->isVisible());
    EXPECT_TRUE(named<QGroupBox>(helper, "rg_MatchMode")->isVisible());
    EXPECT_GE(named<QGroupBox>(helper, "rg_MatchMode")->width(), named<QFrame>(helper, "p_Buttons")->width() - 10);
    // The search starts in fuzzy mode, so a test that wants equality has to tick rb_Exact. With
    // "张" alone, names that contain it are found.
    EXPECT_TRUE(named<QRadioButton>(helper, "rb_Fuzzy")->isChecked());
}

// Adds the way through a sent-record search: a first dialog takes the conditions and a second one
// shows the result. SMS and MMS differ in the command and in the options that are filled in.
class SentSearchTest : public MainFormWindowsTest
{
protected:
    // Answers the search box with `fill` and OK, then reads the result window
    // once it has loaded and lets `then` act on it (closing it by default).
    void search(QAction *command, const std::function<void(TUISearchHelper *)> &fill, SearchResult &result,
                std::function<void(QDialog *, TUIListBrowser *)> then = {})
    {
        // Both polls are armed before the trigger, because it blocks until the last dialog has
        // closed. The second waits while the search box is in front, as the name doesn't match
        // yet.
        whenModal(u"SearchDialog"_s, [fill](QDialog *dialog) {
            expectSearchBox(dialog, u"搜索发送记录"_s);
            if (TUISearchHelper *helper = helperIn(dialog))
                fill(helper);
            clickOk(dialog);
            return true;
        });
        whenModal(u"SentSearchResult"_s, [&result, then](QDialog *window) {
            auto *list = window->findChild<TUIListBrowser *>(u"SentListBrowser"_s);
            if (list && list->IsLoading())
                return false;
            // Reached once the list has loaded, or at once if the window has no list, in which
            // case numbers stays empty. The result is written through a reference to the caller's
            // variable, which lives on because the caller is still waiting in the trigger.
            result.shown = true;
            result.size = window->size();
            result.title = window->windowTitle();
            if (QScreen *screen = window->screen())
                result.centreOffset = window->geometry().center() - screen->availableGeometry().center();
            if (list) {
                result.numbers = column(*list, u"手机号码"_s);
                result.numbers.sort();
                result.loadError = list->LoadError();
            }
            // A given `then` takes over closing the window. If it leaves the window open, the
            // trigger that waits behind it doesn't return.
            if (then)
                then(window, list);
            else
                window->reject();
            return true;
        });
        command->trigger();
    }
};

// Searches three times: by part of a name, by an exact name of today with a re-send from the
// result window, and once cancelled. The four rows are chosen so that name, match mode and date
// each make a difference.
TEST_F(SentSearchTest, SmsSearchShowsTheFoundRecordsInAWindowOfTheirOwnWhoseReSendFillsThePage)
{
    TVqMainForm *w = offline();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString lastYear = QDate::currentDate().addYears(-1).toString(u"yyyy-MM-dd"_s);
    for (const auto &[mobile, name, at] : {std::tuple{u"13900000001"_s, u"张三"_s, today + u" 09:00:00"_s},
                                           std::tuple{u"13900000002"_s, u"李四"_s, today + u" 09:00:00"_s},
                                           std::tuple{u"13900000003"_s, u"张伟"_s, today + u" 10:00:00"_s},
                                           std::tuple{u"13900000004"_s, u"张强"_s, lastYear + u" 10:00:00"_s}})
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values(%1, %2, '通知', %3, '发送短信成功', '一对多', 1)"_s.arg(q(mobile), q(name), q(at)));

    // a name that contains 张, whenever sent
    SearchResult byName;
    search(named<QAction>(w, "mi_SmsHistorySearch"), [](TUISearchHelper *helper) {
        auto *name = helper->findChild<QLineEdit *>(u"e_机主姓名"_s);
        // In this lambda the ASSERT just ends the filling in. The search still runs, without the
        // condition, and the checks on its result fail as well.
        ASSERT_NE(name, nullptr);
        name->setText(u"张"_s);
    }, byName);
    ASSERT_TRUE(byName.shown);
    EXPECT_EQ(byName.loadError, QString());
    // 张三, 张伟 and 张强 contain the character, 李四 doesn't. 张强 is from last year and still found,
    // because the box for the submit time isn't ticked.
    EXPECT_EQ(byName.numbers, (QStringList{u"13900000001"_s, u"13900000003"_s, u"13900000004"_s}));
    EXPECT_EQ(byName.size, SentRecordsWindowSize(600));
    EXPECT_LE(byName.centreOffset.manhattanLength(), 10);
    EXPECT_EQ(byName.title, u"发送记录"_s);
    // the form and its window are gone; the address book is still the page shown
    EXPECT_TRUE(childrenOf<TUISearchHelper>(w).isEmpty());
    EXPECT_TRUE(childrenOf<TVqSentListBrowser>(w).isEmpty());
    EXPECT_EQ(currentPage(w), w->FDefaultBrowser()->Widget());

    // today's records, exactly 张三; the re-send hands them to the page and closes the window
    SearchResult exact;
    bool closedByReSend = false;
    search(named<QAction>(w, "mi_SmsHistorySearch"), [](TUISearchHelper *helper) {
        // Ticking the box brings the form's own date range into play; the test sets no dates.
        // Together with the exact name this leaves one row: 张伟 and 张强 are different names, and 张强
        // is from last year besides.
        helper->findChild<QCheckBox *>(u"cb_提交时间"_s)->setChecked(true);
        helper->findChild<QLineEdit *>(u"e_机主姓名"_s)->setText(u"张三"_s);
        named<QRadioButton>(helper, "rb_Exact")->setChecked(true);
    }, exact, [&closedByReSend](QDialog *window, TUIListBrowser *list) {
        auto *sent = dynamic_cast<TVqSentListBrowser *>(list);
        ASSERT_NE(sent, nullptr);
        sent->SelectAll();
        // the rows read sent: the re-send asks first, and 是 sends them again
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(sent, "r_Send"), Qt::LeftButton);
        // The result is read before the reject below, which would set it to Rejected and hide that
        // the re-send had closed the window with Accepted. The reject is there so that a window
        // left open doesn't block the test.
        closedByReSend = window->result() == QDialog::Accepted;
        if (window->isVisible())
            window->reject();
    });
    EXPECT_EQ(exact.numbers, QStringList{u"13900000001"_s});
    EXPECT_TRUE(closedByReSend);
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    EXPECT_EQ(*book->MsgSender()->MsgSender()->GetSection(SSmsMobiles), QStringList{u"13900000001"_s});
    EXPECT_EQ(named<QPlainTextEdit>(book->MsgSender(), "m_Content")->toPlainText(), u"通知"_s);

    // cancelled: no search, no window
    whenModal(u"SearchDialog"_s, [](QDialog *dialog) {
        dialog->reject();
        return true;
    });
    // The second poll is expected to find nothing. It is still waiting when the trigger returns,
    // so the flag stays false, and the poll goes at the end of the test.
    bool shown = false;
    whenModal(u"SentSearchResult"_s, [&shown](QDialog *window) {
        shown = true;
        window->reject();
        return true;
    });
    named<QAction>(w, "mi_SmsHistorySearch")->trigger();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(childrenOf<TUISearchHelper>(w).isEmpty());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The same path for MMS records with an exact subject. 13900000002 has a longer subject that
// merely begins with the same word and is left out. 13900000003 failed and is found all the same,
// since the result is no condition here.
TEST_F(SentSearchTest, MmsSearchShowsTheFoundMmsRecords)
{
    TVqMainForm *w = offline();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    for (const auto &[mobile, subject, result] : {std::tuple{u"13900000001"_s, u"新品"_s, u"发送成功"_s},
                                                  std::tuple{u"13900000002"_s, u"新品上市"_s, u"发送成功"_s},
                                                  std::tuple{u"13900000003"_s, u"新品"_s, u"发送失败"_s},
                                                  std::tuple{u"13900000004"_s, u"节日"_s, u"发送成功"_s}})
        logs(u"insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 提交时间, 彩信路径, 发送结果) "
             "values(%1, %2, '客户', %3, '20250101\\a.tms', %4)"_s.arg(q(subject), q(mobile), q(today + u" 09:00:00"_s), q(result)));

    SearchResult found;
    search(named<QAction>(w, "mi_MmsSerarch"), [](TUISearchHelper *helper) {
        auto *subject = helper->findChild<QLineEdit *>(u"e_彩信主题"_s);
        ASSERT_NE(subject, nullptr);
        subject->setText(u"新品"_s);
        // exactly this subject: not "新品上市"
        named<QRadioButton>(helper, "rb_Exact")->setChecked(true);
    }, found, [](QDialog *window, TUIListBrowser *list) {
        EXPECT_NE(dynamic_cast<TVqMmsSentListBrowser *>(list), nullptr);
        window->reject();
    });
    ASSERT_TRUE(found.shown);
    EXPECT_EQ(found.loadError, QString());
    EXPECT_EQ(found.numbers, (QStringList{u"13900000001"_s, u"13900000003"_s}));
    EXPECT_EQ(found.size, SentRecordsWindowSize(600));
    EXPECT_TRUE(childrenOf<TUISearchHelper>(w).isEmpty());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Unlike the other searches this one opens no new list: it puts a filter on the address book. The
// test starts from the history page, so it also shows that the search brings the address book and
// its group tree to the front again.
TEST_F(MainFormWindowsTest, CardSearchFiltersTheAddressBookItselfAndBringsItsGroupTreeBack)
{
    TVqMainForm *w = offline();
    for (const auto &[name, mobile] : {std::pair{u"张三"_s, u"13900000001"_s}, std::pair{u"李四"_s, u"13900000002"_s},
                                       std::pair{u"张伟"_s, u"13900000003"_s}})
        data(u"insert into 名片信息表(姓名, 手机号码, 类别) values(%1, %2, '同事')"_s.arg(q(name), q(mobile)));
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    ASSERT_NE(book, nullptr);
    // another page in front: the search brings the address book back
    named<QAction>(w, "ActionSmsHistory")->trigger();
    ASSERT_NE(currentPage(w), book);

    bool answered = false;
    whenModal(u"SearchDialog"_s, [&answered](QDialog *dialog) {
        expectSearchBox(dialog, u"搜索通讯录"_s);
        TUISearchHelper *helper = helperIn(dialog);
        auto *name = helper ? helper->findChild<QLineEdit *>(u"e_姓名"_s) : nullptr;
        EXPECT_NE(name, nullptr);
        // the id is no search condition
        EXPECT_EQ(helper ? helper->findChild<QCheckBox *>(u"cb_记录编号"_s) : nullptr, nullptr);
        if (name)
            name->setText(u"张"_s);
        answered = true;
        clickOk(dialog);
        return true;
    });
    named<QAction>(w, "ActionSearchCard")->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(currentPage(w), book);
    EXPECT_TRUE(book->GroupTree()->isVisible());
    ASSERT_TRUE(loaded(book));
    QStringList names = column(*book, u"姓名"_s);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"张三"_s, u"张伟"_s}));
    // no second contact list, so no second SMS page; the form is gone
    EXPECT_EQ(childrenOf<TVqSmsSender>(w).size(), 1);
    // A second contact list would bring a second SMS page with it, and re-sends could then land in
    // the wrong one. Both counts must therefore stay at one after the search.
    EXPECT_EQ(childrenOf<TVqCardListBrowser>(w).size(), 1);
    EXPECT_TRUE(childrenOf<TUISearchHelper>(w).isEmpty());

    // cancelled: the address book keeps what it shows
    whenModal(u"SearchDialog"_s, [](QDialog *dialog) {
        dialog->reject();
        return true;
    });
    // Read after the first search, so it holds the condition on "张". Cancelling the second box
    // must neither clear nor change it.
    const QString filter = book->Filter();
    named<QAction>(w, "ActionSearchCard")->trigger();
    EXPECT_EQ(book->Filter(), filter);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// "计算器" starts the first calculator installed or says there is none;
// "帮助" opens the manual or says why it can't.
TEST_F(MainFormWindowsTest, CalculatorAndHelpOpenWhatIsThereOrSayWhy)
{
    // Nothing is really started. A recorder stands in for starting programs and opening addresses,
    // notes what was asked for and answers as the case at hand says.
    TVqMainForm *w = offline();
    vq::TakeShownMessageBoxes();
    QStringList installed;
    bool viewer = false;
    // An empty program name means that an address is to be opened, and the answer is whether there
    // is a viewer; otherwise it is whether that program is installed. Both variables are taken by
    // reference, so changing them between cases changes the answers.
    vq::test::OutsideStartRecorder started([&](const vq::platform::OutsideStart &start) {
        return start.program.isEmpty() ? viewer : installed.contains(start.program);
    });
    // The order in which the calculators are tried, which is part of what is checked.
    const QStringList calculators{u"gnome-calculator"_s, u"kcalc"_s,     u"galculator"_s,
                                  u"qalculate-gtk"_s,    u"mate-calc"_s, u"xcalc"_s};
    const struct
    {
        QStringList installed;
        // With none installed all 6 are tried before the message. xcalc is the last of the list,
        // so it also takes 6. With kcalc and xcalc installed the search stops at kcalc, the
        // second, so 2 are tried.
        qsizetype tried; // calculators tried, in order
    } calculatorCases[] = {
        {{}, 6},
        {{u"xcalc"_s}, 6},
        {{u"xcalc"_s, u"kcalc"_s}, 2},
    };
    for (const auto &c : calculatorCases) {
        SCOPED_TRACE(c.installed.join(u',').toStdString());
        installed = c.installed;
        named<QAction>(w, "mi_NotePad")->trigger();
        QStringList tried;
        for (const auto &start : started.take()) {
            EXPECT_TRUE(start.arguments.isEmpty());
            tried << start.program;
        }
        EXPECT_EQ(tried, calculators.first(c.tried));
        // Taking the boxes empties their record, as take() does for the starts, so each case sees
        // just its own.
        const auto boxes = vq::TakeShownMessageBoxes();
        if (c.installed.isEmpty()) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].text.contains(u"没有找到计算器程序"_s)) << boxes[0].text.toStdString();
            EXPECT_EQ(boxes[0].caption, u"计算器"_s);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
    }

    const struct
    {
        const char *what;
        bool manual;
        bool viewer;
        QString said; // "": nothing said
    } cases[] = {
        {"no manual", false, true, u"没有找到用户手册"_s},
        {"no viewer", true, false, u"没有可以打开用户手册(.chm)的程序"_s},
        {"opened", true, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // AppPath is joined without a separator, so it must end with one. An empty file is enough,
        // since the recorder opens nothing; it is closed at the end of its block, before the
        // command runs.
        const QString manual = AppPath + u"用户手册.chm"_s;
        if (c.manual) {
            QFile f(manual);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        viewer = c.viewer;
        named<QAction>(w, "ActionViewManual")->trigger();
        const QList<QUrl> opened = started.takeAddresses();
        const auto boxes = vq::TakeShownMessageBoxes();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].text.contains(c.said)) << boxes[0].text.toStdString();
            EXPECT_EQ(boxes[0].caption, u"帮助"_s);
        }
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The fixture of the picture tests. Beside taking pictures they measure the layout: columns,
// captions and controls must have the room their text needs, and the helpers below hold those
// measurements for several windows.
class MainFormWindowsScreenshot : public MainFormWindowsTest
{
protected:
    void SetUp() override
    {
        MainFormWindowsTest::SetUp();
        // Replaced after the base SetUp has filled the program folder and before a main window
        // exists, so the new object is made with those files in place and no window of this test
        // holds on to the old one.
        delete GlobalData;
        GlobalData = new TGlobalData(qApp);
    }

    // The window offline, at the size a fresh install gives it.
    TVqMainForm *offlineAtDefaultSize()
    {
        // As offline(), but without the resize, so the window keeps the size it gives itself; a
        // test further down expects 1020x700.
        whenLoginDialogShows(useOffline);
        TVqMainForm *w = create();
        w->show();
        waitUntil([w] { return w->isVisible(); });
        return w;
    }

    // A list of sent records at its window's size: every column within the
    // list, its caption readable, no scroll bar across, and the rows of
    // every column but the text (`givingWay`) whole: the number, the name,
    // the submit time and the result, whatever ended the send.
    static void expectDecidingColumnsWhole(TUIListBrowser *list, const QString &givingWay)
    {
        // Lets pending resize and layout events run first, as the columns may not have their final
        // widths yet right after the window is shown.
        QCoreApplication::processEvents();
        auto *view = named<QTableView>(list, "lv_List");
        QHeaderView *header = view->horizontalHeader();
        // Without this a list that shows no columns would pass, as the loop below would have
        // nothing to check.
        ASSERT_GE(header->count(), 5);
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
            // The right edge of the column, as position plus width within the viewport, must not
            // lie beyond the visible area.
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), view->viewport()->width())
                << caption.toStdString();
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
            if (caption == givingWay)
                continue;
            for (int r = 0; r < list->RowCount(); ++r) {
                const QString shown = list->Model()->index(r, c).data().toString();
                // The width of the text alone isn't enough, as a cell has margins, and the first
                // column is asked for more. A text 90 pixels wide needs 130 in column 0 and 96 in
                // the others.
                EXPECT_GE(view->columnWidth(c), view->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                    << caption.toStdString() << ": " << shown.toStdString();
            }
        }
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    }

    // When the window `name` shows its list loaded: its rows into `rows`,
    // every column but `givingWay` whole; then the window is closed.
    void whenListShown(const QString &name, int &rows, const QString &givingWay)
    {
        // -1 means that nothing was read: no window came, or it had no list. The variable belongs
        // to the caller and must live until the window has closed. Resetting it here lets a test
        // use it for a second window without the first count passing for the new one.
        rows = -1;
        whenModal(name, [&rows, givingWay](QDialog *window) {
            auto *list = window->findChild<TUIListBrowser *>();
            if (list && list->IsLoading())
                return false;
            rows = list ? list->RowCount() : -1;
            if (list)
                expectDecidingColumnsWhole(list, givingWay);
            window->reject();
            return true;
        });
    }

    // Every shown caption of `page` has the room its text needs.
    static void expectNothingCut(QWidget *page)
    {
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // isVisibleTo also counts widgets that would show if the page itself did, so the check
            // doesn't depend on the page being in front. Widgets without a width are passed over.
            if (!w->isVisibleTo(page) || w->width() == 0)
                continue;
            QString text;
            // A label that wraps may be narrower than its text, so it is left out: it fails this
            // condition, is no button either, and ends with an empty text that the next check
            // skips.
            if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap())
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            if (text.isEmpty())
                continue;
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << w->objectName().toStdString() << " \"" << text.toStdString() << "\" is cut";
        }
    }
};

// The account's balance is under the alert level: the alert comes once after
// the login and, answered, leaves the window as the user works with it.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowOnline)
{
    service.setInfo(u"通道状态"_s, u"通道正常"_s);
    autoLogin(u"a"_s, u"pw"_s);
    // Queued before create(), because the alert comes by itself after the login and there is no
    // later moment at which the test could be sure to answer in time.
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    TVqMainForm *w = create();
    w->resize(1024, 700);
    ASSERT_TRUE(waitUntil([&] { return !UserInfo.value(vq::userinfo::ChannelState).isEmpty(); }));
    QStringList shown;
    // Taking the boxes empties their record at each look, so the texts are collected in a list
    // outside the wait. The comparison after it is with the whole list, so a second alert caught
    // in the same look would fail the test.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &box : vq::TakeShownMessageBoxes())
            shown << box.text;
        return !shown.isEmpty();
    }));
    EXPECT_EQ(shown, QStringList{u"您的剩余短信条数为：1234,\r\r请及时冲值,以免影响使用."_s});
    ASSERT_EQ(ConnectState, u"联机"_s);
    vq::test::ShowColleagues(w);
    // An ASSERT inside ShowColleagues leaves only that function, so the test has to ask here
    // whether it failed before it goes on. The same check follows the other calls.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(dynamic_cast<TVqCardListBrowser *>(currentPage(w)), nullptr);
    vq::test::screenshot(w, u"mainwindow-online"_s);
    EXPECT_TRUE(w->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowOffline)
{
    TVqMainForm *w = offline();
    ASSERT_EQ(ConnectState, u"脱机"_s);
    EXPECT_NE(dynamic_cast<TVqCardListBrowser *>(currentPage(w)), nullptr);
    vq::test::screenshot(w, u"mainwindow-offline"_s);
    EXPECT_TRUE(w->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The SMS page's "保存号码到通讯录" into the group the address book shows:
// the list shows what the save added, as the tree counts it.
TEST_F(MainFormWindowsTest, ASaveIntoTheGroupOnShowRefreshesTheAddressBooksList)
{
    // Shows a group of 6 contacts, types four new numbers into the SMS page and saves them into
    // that group. Tree, list and caption must then agree on 6 + 4 = 10 without the user refreshing
    // them.
    TVqMainForm *w = offline();
    vq::test::ShowColleagues(w);
    ASSERT_FALSE(HasFatalFailure());
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->RowCount(), 6);
    TVqSmsSender *page = book->MsgSender();
    auto *box = named<QComboBox>(page, "cb_NewReceiver");
    box->setFocus();
    for (const QString &number : {u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s}) {
        // Return takes the typed number over as a receiver. The edit is cleared afterwards, so the
        // next number doesn't run on behind the last one.
        QTest::keyClicks(box, number);
        QTest::keyClick(box, Qt::Key_Return);
        box->lineEdit()->clear();
    }
    // Takes the place of the dialog that asks for the group: it names "同事" and returns true, as if
    // the user had confirmed. It is taken away right after the trigger, so the group must be asked
    // for within that call.
    vq::compose::SetGroupPicker([](QWidget *, QString &path) {
        path = u"同事"_s;
        return true;
    });
    auto *save = named<QAction>(page, "N16");
    save->trigger();
    vq::compose::SetGroupPicker({});
    // The save goes on after the trigger has returned. It has ended once the action is enabled
    // again and no worker runs; the message is read after that, and the list gets a wait of its
    // own because it loads again.
    ASSERT_TRUE(waitUntil([save] { return save->isEnabled() && vq::RunningWorkers() == 0; }));
    QStringList said;
    for (const auto &b : vq::TakeShownMessageBoxes())
        said.append(b.text);
    EXPECT_EQ(said, QStringList{u"读入4个号码,新增4个,0个已在组中"_s});
    ASSERT_TRUE(waitUntil([book] { return !book->IsLoading(); }));
    QStringList captions;
    for (QTreeWidgetItemIterator it(book->GroupTree()->Tree()); *it; ++it)
        captions.append((*it)->text(0));
    EXPECT_TRUE(captions.contains(u"同事[10]"_s)) << captions.join(u',').toStdString();
    EXPECT_EQ(book->RowCount(), 10);
    EXPECT_EQ(book->CaptionText(), u"组: 同事(共10条符合条件的记录)"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// Windows opened over a main window that reaches past the right edge of its
// screen open inside the screen, whoever placed them.
TEST_F(MainFormWindowsTest, WindowsOpenInsideTheScreenTheyAreOn)
{
    TVqMainForm *w = offline();
    const QRect screen = w->screen()->availableGeometry();
    // Leaves about a third of the window on the screen: with a frame 1024 wide, roughly 341 pixels
    // remain and the rest lies past the right edge. A dialog centred over the window would then
    // stick out too, which is the case to be tested.
    w->move(screen.right() - w->frameGeometry().width() / 3, w->y());
    ASSERT_GT(w->frameGeometry().right(), screen.right());
    const QString start = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    const struct
    {
        const char *name;
        QString window;
        std::function<void()> open;
    } cases[] = {
        {"搜索发送记录", u"SearchDialog"_s, [w] { named<QAction>(w, "mi_SmsHistorySearch")->trigger(); }},
        {"搜索彩信记录", u"SearchDialog"_s, [w] { named<QAction>(w, "mi_MmsSerarch")->trigger(); }},
        {"查看本次发送明细", u"JobDetailsDialog"_s, [w, start] { vq::compose::ShowSentDetails(w, start); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null if the dialog didn't come up, which the assertion after the call catches
        // before the position is judged.
        QRect frame;
        whenModal(c.window, [&frame](QDialog *dialog) {
            frame = dialog->frameGeometry();
            dialog->reject();
            return true;
        });
        c.open();
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// A main window whose stored size is larger than the screen it opens on (a
// size kept from a larger screen) opens inside the screen: the window takes
// its stored size as it shows, after whoever placed it.
TEST_F(MainFormWindowsTest, AMainWindowStoredLargerThanTheScreenOpensInsideIt)
{
    // Written before create(), as the window reads its stored size while it starts. offline()
    // can't be used here because its resize would replace the stored size. The test means
    // something as long as the screen is smaller than 2000x1300.
    WriteClientInteger(ClientIni::MainWidth, 2000);
    WriteClientInteger(ClientIni::MainHeight, 1300);
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();
    w->show();
    ASSERT_TRUE(waitUntil([w] { return w->isVisible(); }));
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
        << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
        << w->frameGeometry().height();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The two lists docked in the main window at its default size, rows of
// every way a send ends: the number, the name and the time read whole; a
// result too long for its column still shows what decides a re-send, its
// kind ("发送失败:未收到应答", "发送失败:服务不可用") and its "(可能已送达)".
TEST_F(MainFormWindowsTest, DockedSentListsShowWhatDecidesAReSendOfEveryResult)
{
    TVqMainForm *w = offline();
    // Shrunk from the 1024x700 of offline() to the window's minimum size, where the columns have
    // the least room and long results have to be shortened.
    w->resize(w->minimumSize());
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const auto causes = vq::test::SentCauseResults(false);
    // The index is the last digit of the number and of the minute: 13912345673 at 09:33 for i = 3.
    // This works for up to ten causes. The other values go into one arg call, which fills them in
    // a single pass, so a percent sign in a result isn't taken for a place marker.
    for (size_t i = 0; i < causes.size(); ++i) {
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values('1391234567%1', '欧阳小明', %2, '%3 09:3%1:00', %4, '一对一', 1)"_s.arg(i).arg(
                 q(u"周五下午三点在三楼会议室开会，请准时参加。"_s), today, q(causes[i].result)));
        logs(u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 定时时间, 提醒类型, 处理状态, 发送结果) "
             "values('1391234567%1', '欧阳小明', '欧阳小明，祝你生日快乐！', '%2 09:3%1:00', '生日提醒', 2, %3)"_s
                 .arg(i)
                 .arg(today, q(causes[i].result)));
    }
    for (const auto &[command, time] : {std::pair{u"N8"_s, u"提交时间"_s}, std::pair{u"mi_AutoRecord"_s, u"定时时间"_s}}) {
        SCOPED_TRACE(command.toStdString());
        TUIListBrowser *list = openList(w, command);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->RowCount(), int(causes.size()));
        QCoreApplication::processEvents();
        auto *view = named<QTableView>(list, "lv_List");
        const QStringList fields = list->DisplayFields();
        // The position among the displayed fields is used as the model's column, so fields are
        // looked up by name and the test doesn't depend on the order of the columns.
        const qsizetype result = fields.indexOf(u"发送结果"_s);
        ASSERT_GE(result, 0);
        for (int r = 0; r < list->RowCount(); ++r) {
            for (const QString &whole : {u"手机号码"_s, u"机主姓名"_s, time}) {
                const int c = int(fields.indexOf(whole));
                const QString text = list->Model()->index(r, c).data().toString();
                EXPECT_GE(view->columnWidth(c), view->fontMetrics().horizontalAdvance(text) + (c == 0 ? 40 : 6))
                    << text.toStdString();
            }
            // what the cell shows of its text, as the list elides it
            const QString text = list->Model()->index(r, int(result)).data().toString();
            const QString shown = list->ShownText(r, int(result));
            if (text.startsWith(u"发送失败:"_s)) {
                // The prefix "发送失败:" has 5 characters. For "发送失败:服务不可用(503)" the reason is
                // "服务不可用(503)", cut at the bracket to "服务不可用". Where no such mark is found indexOf
                // gives -1, and left(-1) returns the whole reason.
                const QString reason = text.mid(5);
                // up to its details: a colon, a bracket or the status code
                const QString kind
                    = u"发送失败:"_s + reason.left(reason.indexOf(QRegularExpression(u"[:：(]|状态码"_s)));
                EXPECT_TRUE(shown.startsWith(kind)) << shown.toStdString();
            }
            // a row that may have arrived reads as its fault and keeps that mark
            if (vq::ResultMayHaveArrived(list->GetItem(r)->Value(u"发送结果"_s))) {
                EXPECT_TRUE(shown.endsWith(u",可能已送达"_s)) << shown.toStdString();
            }
            if (!text.startsWith(u"发送失败:"_s)) {
                EXPECT_EQ(shown, text);
            }
        }
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowReminderRecords)
{
    TVqMainForm *w = offline();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QStringList names{u"张伟"_s, u"王芳"_s, u"李娜"_s};
    // one waiting, one whose answer never came, one sent
    QString lost;
    // The result text is looked up by the name of its cause, so that the picture shows the same
    // wording as the other tests use.
    for (const auto &cause : vq::test::SentCauseResults(false))
        if (cause.name == "time-out")
            lost = cause.result;
    const QStringList results{QString(), lost, u"发送短信成功"_s};
    // The three rows are due at 00:30, 01:30 and 02:30 of today. The first has state 0 and no
    // result, the others state 2 with their result, and the last is a holiday reminder among
    // birthday ones.
    for (int i = 0; i < names.size(); ++i)
        logs(u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 定时时间, 提醒类型, 处理状态, 发送结果) "
             "values('1391234567%1', %2, %3, '%4 0%1:30:00', %5, %6, %7)"_s
                 .arg(i)
                 .arg(q(names[i]), q(names[i] + u"，祝你生日快乐！"_s), today, q(i == 2 ? u"节日提醒"_s : u"生日提醒"_s))
                 .arg(i == 0 ? 0 : 2)
                 .arg(q(results[i])));
    TUIListBrowser *list = openList(w, u"mi_AutoRecord"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowCount(), 3);
    vq::test::screenshot(w, u"mainwindow-reminder-records"_s);
    // nothing of the range panel is squeezed beside the navigation pane
    for (QWidget *control : named<QFrame>(list, "p_time")->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control->isVisible()) {
            EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
        }
    EXPECT_TRUE(w->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// "一对一短信详细记录" and the history's day in the window of a fresh install:
// every column lies within the list, its caption readable, without a scroll
// bar across.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, OneToOneRecordsAndTheHistoryFitTheDefaultWindow)
{
    TVqMainForm *w = offlineAtDefaultSize();
    // One time for the three rows. With the same text as well, the history counts them as one send
    // and shows 1 row, while the one-to-one list shows the 3 numbers.
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (int i = 0; i < 3; ++i)
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values('1391234567%1', '欧阳小明', %2, %3, %4, '一对一', 2)"_s.arg(i).arg(
                 q(u"尊敬的欧阳小明先生您好，您在本店购买的商品已于今日发货，快递单号请在会员中心查询，感谢您的惠顾！"_s), q(now),
                 q(u"发送失败:余额不足,请充值后再发送"_s)));
    // Looser than expectDecidingColumnsWhole: columns and captions must fit but the cells' texts
    // may be cut, as the long message and result here would be. Its ASSERT leaves just the lambda,
    // so the test goes on with the next list.
    auto columnsWithin = [](QWidget *list, const char *what) {
        SCOPED_TRACE(what);
        auto *view = named<QTableView>(list, "lv_List");
        QHeaderView *header = view->horizontalHeader();
        const int room = view->viewport()->width();
        ASSERT_GE(header->count(), 5);
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), room) << caption.toStdString();
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
        }
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    };
    TUIListBrowser *list = openList(w, u"N8"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowCount(), 3);
    QCoreApplication::processEvents();
    columnsWithin(list, "一对一短信详细记录");

    named<QAction>(w, "ActionSmsHistory")->trigger();
    auto *history = dynamic_cast<TUIHistory *>(currentPage(w));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(loaded(history));
    EXPECT_EQ(history->RowCount(), 1);
    QCoreApplication::processEvents();
    columnsWithin(history, "the history's day");
    EXPECT_TRUE(w->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, Inbox)
{
    TVqMainForm *w = offline();
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    const QStringList names{u"周杰"_s, u"赵敏"_s, u"李娜"_s};
    const QStringList texts{u"已取件，谢谢。"_s, u"请问停水大概到几点结束？"_s, u"好的，谢谢提醒！"_s};
    for (int i = 0; i < names.size(); ++i)
        logs(u"insert into 短信接收表(手机号码, 机主姓名, 接收内容, 接收时间, 是否已阅) values('1351234987%1', %2, %3, %4, '0')"_s
                 .arg(i)
                 .arg(q(names[i]), q(texts[i]), q(now)));
    bool seen = false;
    whenModal(u"InboxWindow"_s, [&](QDialog *d) {
        seen = true;
        auto *inbox = d->findChild<TVqReceiveListBrowser *>();
        EXPECT_NE(inbox, nullptr);
        if (!inbox)
            return true;
        EXPECT_TRUE(loaded(inbox));
        // a fresh install has no layout of the table: the rows still show their columns
        EXPECT_EQ(inbox->RowCount(), 3);
        EXPECT_EQ(inbox->Model()->DisplayFields(),
                  (QStringList{u"手机号码"_s, u"机主姓名"_s, u"接收内容"_s, u"接收时间"_s, u"是否已阅"_s}));
        named<QTableView>(inbox, "lv_List")->selectRow(1);
        vq::test::screenshot(d, u"inbox"_s);
        // the filter bar and the commands in the 600 wide window: nothing squeezed or cut
        for (QWidget *control : d->findChildren<QWidget *>()) {
            // Looks at buttons and date fields alone, and just at those on show. Two groups are
            // then passed over: children of a scroll area, such as the corner button a table view
            // makes for itself, and what sits in the caption bar.
            if (!control->isVisible() || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QDateEdit *>(control)))
                continue;
            if (qobject_cast<QAbstractScrollArea *>(control->parentWidget()) ||
                control->parentWidget() == named<QFrame>(inbox, "p_Caption"))
                continue;
            EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
            // The right edge is translated into the dialog's coordinates, so a control nested in
            // several panels is still measured against the window's edge.
            EXPECT_LE(control->mapTo(d, QPoint(control->width(), 0)).x(), d->width())
                << control->objectName().toStdString();
        }
        d->reject();
        return true;
    });
    named<QAction>(w, "N3")->trigger();
    EXPECT_TRUE(seen);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The search of sent SMS as a user fills it in, and the window of what it
// found: a row for every way a send ends, each reading whole.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, SearchSentRecords)
{
    TVqMainForm *w = offline();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const auto causes = vq::test::SentCauseResults(false);
    const QStringList names{u"张伟"_s, u"张芳"_s, u"张静"_s, u"张娜"_s, u"张磊"_s, u"张敏"_s, u"张丽"_s, u"张军"_s};
    // Each cause takes a name of its own by index, so a cause added without another name must stop
    // the test here instead of reading past the end of the list.
    ASSERT_LE(causes.size(), size_t(names.size()));
    for (size_t i = 0; i < causes.size(); ++i)
        logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
             "values('1391234567%1', %2, %3, '%4 09:3%1:00', %5, '一对多', 1)"_s
                 .arg(i)
                 .arg(q(names[qsizetype(i)]), q(u"周五下午三点在三楼会议室开会，请准时参加。"_s), today,
                      q(causes[i].result)));
    // A record of today whose name doesn't contain "张". It must not be found, so the number of
    // rows expected at the end is that of the causes alone.
    logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
         "values('13912345679', '李娜', '通知', '%1 09:00:00', '发送短信成功', '一对多', 1)"_s.arg(today));
    int rows = -1;
    whenModal(u"SearchDialog"_s, [](QDialog *dialog) {
        TUISearchHelper *helper = helperIn(dialog);
        EXPECT_NE(helper, nullptr);
        if (!helper)
            return true;
        helper->findChild<QCheckBox *>(u"cb_提交时间"_s)->setChecked(true);
        helper->findChild<QLineEdit *>(u"e_机主姓名"_s)->setText(u"张"_s);
        vq::test::screenshot(dialog, u"search-sent-records"_s);
        // every option readable, nothing cut at the right
        for (QWidget *input : named<QWidget>(helper, "p_KeysContents")->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_LE(input->mapTo(helper, QPoint(input->width(), 0)).x(), helper->width())
                << input->objectName().toStdString();
        clickOk(dialog);
        return true;
    });
    whenModal(u"SentSearchResult"_s, [&rows](QDialog *window) {
        auto *list = window->findChild<TUIListBrowser *>(u"SentListBrowser"_s);
        if (list && list->IsLoading())
            return false;
        rows = list ? list->RowCount() : -1;
        // Gives the first row the current index for the picture. An empty list has no such row,
        // hence the check of the count.
        if (list && list->RowCount() > 0)
            named<QTableView>(list, "lv_List")->setCurrentIndex(list->Model()->index(0, 1));
        vq::test::screenshot(window, u"search-sent-records-result"_s);
        if (list)
            expectDecidingColumnsWhole(list, u"发送内容"_s);
        window->reject();
        return true;
    });
    named<QAction>(w, "mi_SmsHistorySearch")->trigger();
    EXPECT_EQ(rows, int(causes.size()));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// "查看本次发送明细" of an SMS and of an MMS job whose numbers ended every
// way a send ends: each row reads whole in the window's default size.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, JobDetailsReadWholeWhateverEndedTheSend)
{
    TVqMainForm *w = offline();
    // The submit time is what ties the rows to their job: the same text is stored with each row
    // and passed to the window that shows the job. SMS and MMS go into different tables, so both
    // rounds can use it without mixing.
    const QString start = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (const bool mms : {false, true}) {
        SCOPED_TRACE(mms ? "MMS" : "SMS");
        const auto causes = vq::test::SentCauseResults(mms);
        for (size_t i = 0; i < causes.size(); ++i) {
            if (mms)
                logs(u"insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 提交时间, 彩信路径, 发送结果) "
                     "values('新春贺卡', '1391234567%1', '欧阳小明', %2, '20250101\\a.tms', %3)"_s.arg(i).arg(
                         q(start), q(causes[i].result)));
            else
                logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
                     "values('1391234567%1', '欧阳小明', %2, %3, %4, '一对多', 1)"_s.arg(i).arg(
                         q(u"周五下午三点在三楼会议室开会，请准时参加。"_s), q(start), q(causes[i].result)));
        }
        int rows = -1;
        whenModal(u"JobDetailsDialog"_s, [&rows, mms](QDialog *dialog) {
            auto *list = dialog->findChild<TUIListBrowser *>(u"JobDetailsBrowser"_s);
            if (list && list->IsLoading())
                return false;
            EXPECT_EQ(dialog->size(), SentRecordsWindowSize(360));
            rows = list ? list->RowCount() : -1;
            // The wide text column may be cut, and its name depends on the kind of job: the
            // subject for MMS, the message for SMS. The other columns must read whole.
            if (list)
                expectDecidingColumnsWhole(list, mms ? u"彩信主题"_s : u"发送内容"_s);
            dialog->reject();
            return true;
        });
        if (mms)
            vq::compose::ShowMmsSentDetails(w, start);
        else
            vq::compose::ShowSentDetails(w, start);
        EXPECT_EQ(rows, int(causes.size()));
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The MMS search's results and the MMS history's drill-down of a job whose
// numbers ended every way a send ends: each row reads whole, its subject (a
// long one) giving way as an SMS text does in the SMS windows.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MmsRecordWindowsReadWholeWhateverEndedTheSend)
{
    TVqMainForm *w = offline();
    const QString sentAt = QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u" 09:00:00"_s;
    const auto causes = vq::test::SentCauseResults(true);
    for (size_t i = 0; i < causes.size(); ++i)
        logs(u"insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 提交时间, 彩信路径, 发送结果) "
             "values(%2, '1391234567%1', '欧阳小明', %3, '20250101\\a.tms', %4)"_s.arg(i).arg(
                 q(u"新春贺卡：祝您新年快乐万事如意"_s), q(sentAt), q(causes[i].result)));
    int rows = -1;
    whenModal(u"SearchDialog"_s, [](QDialog *dialog) {
        if (TUISearchHelper *helper = helperIn(dialog))
            helper->findChild<QLineEdit *>(u"e_彩信主题"_s)->setText(u"新春"_s);
        clickOk(dialog);
        return true;
    });
    whenListShown(u"SentSearchResult"_s, rows, u"彩信主题"_s);
    named<QAction>(w, "mi_MmsSerarch")->trigger();
    EXPECT_EQ(rows, int(causes.size()));

    TUIListBrowser *history = openList(w, u"mi_MmsHistory"_s);
    ASSERT_NE(history, nullptr);
    // The rows share subject and time, so the history takes them as one job. The window opened
    // from it must list them singly again, which the last count checks.
    ASSERT_EQ(history->RowCount(), 1);
    whenListShown(u"HistoryDetailWindow"_s, rows, u"彩信主题"_s);
    auto *view = named<QTableView>(history, "lv_List");
    // Item views handle the mouse on their viewport, so the click goes there, to the middle of the
    // cell in the first row and second column. The poll is armed before this, as the detail window
    // opens inside the double-click and blocks it.
    const QPoint at = view->visualRect(history->Model()->index(0, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(rows, int(causes.size()));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, SearchAddressBook)
{
    TVqMainForm *w = offline();
    vq::test::ShowColleagues(w);
    ASSERT_FALSE(HasFatalFailure());
    bool shown = false;
    whenModal(u"SearchDialog"_s, [&shown](QDialog *dialog) {
        TUISearchHelper *helper = helperIn(dialog);
        if (auto *name = helper ? helper->findChild<QLineEdit *>(u"e_姓名"_s) : nullptr)
            name->setText(u"王"_s);
        vq::test::screenshot(dialog, u"search-address-book"_s);
        shown = true;
        // Rejected, so no search runs: the test is about the look of the filled-in form, and the
        // flag shows that the box came up.
        dialog->reject();
        return true;
    });
    named<QAction>(w, "ActionSearchCard")->trigger();
    EXPECT_TRUE(shown);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowAddressBook)
{
    TVqMainForm *w = offline();
    vq::test::screenshot(w, u"mainwindow-addressbook"_s);
    EXPECT_TRUE(w->isVisible());
    // today's sends: two messages to a few numbers each
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QStringList messages{u"会议通知：明天下午两点在三楼会议室召开部门例会。"_s, u"元旦假期安排：1月1日至3日放假。"_s};
    // The first message goes to 4 numbers at 09:30, the second to 5 at 10:30. The last part of the
    // number is m * 10 + i with four digits, so the fifth receiver of the second is 13900000014.
    // The first number of each message failed, the others were sent.
    for (int m = 0; m < messages.size(); ++m)
        for (int i = 0; i < 4 + m; ++i)
            logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
                 "values('1390000%1', '', %2, '%3 %4:30:00', %5, '一对多', 1)"_s
                     .arg(m * 10 + i, 4, 10, QLatin1Char('0'))
                     .arg(q(messages[m]), today)
                     .arg(9 + m, 2, 10, QLatin1Char('0'))
                     .arg(q(i == 0 ? u"发送失败:余额不足"_s : u"发送短信成功"_s)));
    named<QAction>(w, "ActionSmsHistory")->trigger();
    auto *history = dynamic_cast<TUIHistory *>(currentPage(w));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(loaded(history));
    vq::test::screenshot(w, u"mainwindow-smshistory"_s);
    EXPECT_TRUE(w->isVisible());
    // the date panel in the narrow navigation pane: nothing squeezed or cut
    EXPECT_FALSE(history->Model()->DisplayFields().isEmpty()) << "a fresh install shows the columns too";
    QWidget *bar = history->NavigateBar;
    EXPECT_LE(bar->width(), 220);
    for (const char *name : {"start_label", "start_datePic", "end_label", "end_datePic", "search_Btn"}) {
        auto *control = bar->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_GE(control->width(), control->sizeHint().width()) << name;
        // Width alone doesn't show whether a control is cut: it can have its full size and still
        // stick out of the bar, so its right edge is checked as well.
        EXPECT_LE(control->mapTo(bar, QPoint(control->width(), 0)).x(), bar->width()) << name;
    }
    auto *tree = bar->findChild<QTreeWidget *>(u"FTree"_s);
    ASSERT_NE(tree, nullptr);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // An item below a closed branch has an empty rectangle, so this also demands that the tree
        // stands open, not just that its captions fit.
        const QRect text = tree->visualItemRect(*it);
        EXPECT_GE(text.width(), tree->fontMetrics().horizontalAdvance((*it)->text(0))) << (*it)->text(0).toStdString();
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The MMS tab of the page below the address book, the contact list with
// names longer than its captions and a reason in the SMS page's status bar.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowMmsTabAtTheDefaultSize)
{
    TVqMainForm *w = offlineAtDefaultSize();
    EXPECT_EQ(w->size(), QSize(1020, 700));
    const QStringList names{u"用户甲乙丙丁"_s, u"欧阳明月"_s, u"王芳"_s};
    for (int i = 0; i < names.size(); ++i)
        data(u"insert into 名片信息表(姓名, 昵称, 手机号码, 类别) values('%1', '老%1', '1391234567%2', '同事')"_s.arg(
            names[i], QString::number(i)));
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    ASSERT_NE(book, nullptr);
    w->ReloadDefaultGroupTree();
    // the counts are read on a worker and the tree built when the read ends
    ASSERT_TRUE(waitUntil([book] { return !book->GroupTree()->IsLoading(); }));
    ASSERT_TRUE(book->GroupTree()->SelectPath(u"同事"_s));
    // Both conditions are needed: right after the selection the list may not have begun to load,
    // and then IsLoading alone would be satisfied with the old rows.
    ASSERT_TRUE(waitUntil([book] { return !book->IsLoading() && book->RowCount() == 3; }));

    // no column shows "…" beside the wide last one
    QTableView *list = named<QTableView>(book, "lv_List");
    const int columns = list->model()->columnCount();
    // The last column is left out, as it is the wide one and may be cut. The margins asked for are
    // those of expectDecidingColumnsWhole.
    for (int c = 0; c + 1 < columns; ++c)
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QString shown = list->model()->index(r, c).data().toString();
            EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                << "column " << c << ": " << shown.toStdString();
        }

    ASSERT_EQ(childrenOf<TVqSmsSender>(w).size(), 1);
    TVqSmsSender *page = childrenOf<TVqSmsSender>(w).first();
    // the reason a job gone wrong leaves there
    named<QLabel>(page, "StatusPanel8")->setText(u"发送数据失败: 9:Bad file descriptor"_s);
    QCoreApplication::processEvents();
    const QLabel *reason = named<QLabel>(page, "StatusPanel8");
    // contentsRect is the label without its frame and margins, the room that the text really has.
    EXPECT_GE(reason->contentsRect().width(), reason->fontMetrics().horizontalAdvance(reason->text()));

    named<QTabWidget>(page, "pg_Main")->setCurrentWidget(named<QWidget>(page, "tab_Mms"));
    ASSERT_EQ(childrenOf<TVqMmsSender>(page).size(), 1);
    TVqMmsSender *mms = childrenOf<TVqMmsSender>(page).first();
    named<QLineEdit>(mms, "edt_MmsTitle")->setText(u"周末新品发布"_s);
    named<QLineEdit>(mms, "edt_SrcPath")->setText(u"MmsDepot\\彩信仓库\\自定义\\周末新品发布.tms"_s);
    // Lets the tab just brought to the front be laid out before the picture is taken and the
    // widths are measured.
    QCoreApplication::processEvents();
    vq::test::screenshot(w, u"mainwindow-mms"_s);
    expectNothingCut(mms);
    EXPECT_GE(named<QLineEdit>(mms, "edt_SrcPath")->width(), 200);
    EXPECT_GE(named<QLineEdit>(mms, "edt_SrcPath")->height(), named<QLineEdit>(mms, "edt_SrcPath")->minimumSizeHint().height());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The history's header keeps its counts in view beside its buttons, with
// counts as large as a busy account has.
VQ_SCREENSHOT_TEST(MainFormWindowsScreenshot, MainWindowHistoryHeaderAtTheDefaultSize)
{
    TVqMainForm *w = offlineAtDefaultSize();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    // two messages to 6,000 numbers each: many successes, many failures
    QList<QVariantList> rows;
    // Gives 2 x 6000 = 12000 rows. Every third number failed, so each message has 2000 failures
    // and 4000 successes. The numbers are padded to 8 digits behind 139 and differ between the
    // messages, as the second starts at 10000.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 6000; ++i)
            rows.append({u"139%1"_s.arg(m * 10000 + i, 8, 10, QLatin1Char('0')), QString(),
                         m == 0 ? u"会议通知"_s : u"元旦假期安排"_s, u"%1 0%2:30:00"_s.arg(today).arg(8 + m),
                         i % 3 == 0 ? u"发送失败:余额不足"_s : u"发送短信成功"_s, u"一对多"_s, 1});
    auto db = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    // One access object runs the begin, the rows and the commit, where logs() makes a new one for
    // each statement. Put into one transaction, the 12000 rows aren't committed one by one, which
    // would take long.
    db->ExecuteNonQuery(u"begin transaction"_s);
    db->InsertRows(u"短信发送表"_s, {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s,
                                    u"短信模式"_s, u"段数"_s},
                   rows);
    db->ExecuteNonQuery(u"commit"_s);
    named<QAction>(w, "ActionSmsHistory")->trigger();
    auto *history = dynamic_cast<TUIHistory *>(named<QStackedWidget>(w, "p_Pages")->currentWidget());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitUntil([history] { return !history->IsLoading(); }));
    QCoreApplication::processEvents();
    vq::test::screenshot(w, u"mainwindow-smshistory-counts"_s);
    const QLabel *caption = named<QLabel>(history, "l_Caption");
    ASSERT_TRUE(caption->text().contains(u"失败条数"_s)) << caption->text().toStdString();
    // heightForWidth tells how high the wrapped text is at the label's present width. If that is
    // more than the label's height, the last line of the counts would be out of sight.
    EXPECT_LE(caption->heightForWidth(caption->width()), caption->height())
        << "the caption's last line is hidden: " << caption->text().toStdString();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
