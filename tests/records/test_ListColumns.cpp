// SPDX-License-Identifier: GPL-3.0-or-later
// The column widths of the lists across their views and restarts: a list
// whose first view was empty (the address book before a group is chosen,
// the inbox without unread messages, a history day without sends) gives its
// columns the width of their rows once it has rows, a width the user dragged
// stays, and the layout file carries both to the next frame.

#include "HistoryFixture.h"
#include "SentCauses.h"

#include "IniFile.h"
#include "ReceiveHistory.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_History.h"
#include "ui_ReceiveHistory.h"
#include "ui_ui_History.h"
#include "ui_ui_ListBrowser.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// One kind of list: made as the program makes it, and shown with its view
// 0 (empty: nothing to show yet), 1 or 2 (rows).
struct ListKind
{
    const char *name;
    std::function<std::unique_ptr<TUIListBrowser>()> make;
    std::function<void(TUIListBrowser &, int view)> show;
};

class ListColumnsTest : public vq::test::HistoryTest
{
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        TUIHistory::Today = [] { return QDate(2015, 1, 2); };
        auto data = open(userFile(u"data.mdb"_s));
        vq::test::execute(*data, u"delete from 常量信息表 where 隶属目录 = '类别'"_s);
        for (const QString &group : {u"同事"_s, u"朋友"_s})
            vq::test::execute(*data, u"insert into 常量信息表(隶属目录, 常量取值, 排列次序) values('类别', '%1', 0)"_s.arg(group));
        // names and texts far wider than twice their captions
        const struct
        {
            QString name, group;
        } cards[] = {{u"欧阳建国同志"_s, u"同事"_s}, {u"司马长风先生"_s, u"同事"_s}, {u"诸葛明月女士"_s, u"朋友"_s}};
        for (int i = 0; i < 3; ++i)
            vq::test::execute(*data, u"insert into 名片信息表(姓名, 昵称, 手机号码, 类别) values('%1', '老%1', '1391234567%2', '%3')"_s
                                         .arg(cards[i].name)
                                         .arg(i)
                                         .arg(cards[i].group));
        received(u"13912345670"_s, u"请问明天的会议几点开始？"_s, u"2015-01-01 09:15:00"_s, false, u"欧阳建国同志"_s);
        received(u"13912345671"_s, u"已收到，谢谢您的提醒！"_s, u"2014-12-30 18:40:00"_s, false, u"司马长风先生"_s);
        smsLine(u"周五下午三点在三楼会议室开会，请准时参加。"_s, u"2015-01-01 08:00:00"_s, 3, 2);
        smsLine(u"新年快乐，万事如意，阖家幸福！"_s, u"2014-12-30 09:00:00"_s, 2, 2);
    }
    void TearDown() override
    {
        TUIHistory::Today = [] { return QDate::currentDate(); };
        HistoryTest::TearDown();
    }

    static void choose(QTreeWidget *tree, const QString &text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tree->setCurrentItem(found[0]);
    }

    static ListKind addressBook()
    {
        return {"address book",
                [] {
                    auto b = std::make_unique<TVqCardListBrowser>();
                    b->GroupTree()->Load();
                    return std::unique_ptr<TUIListBrowser>(std::move(b));
                },
                [](TUIListBrowser &b, int view) {
                    // the main window shows it empty until a group is chosen
                    if (view == 0)
                        b.Load(u"false"_s);
                    else
                        ASSERT_TRUE(static_cast<TVqCardListBrowser &>(b).GroupTree()->SelectPath(view == 1 ? u"朋友"_s
                                                                                                           : u"同事"_s));
                }};
    }
    static ListKind inbox()
    {
        return {"inbox", [] { return std::unique_ptr<TUIListBrowser>(std::make_unique<TVqReceiveListBrowser>()); },
                [](TUIListBrowser &b, int view) {
                    auto &box = static_cast<TVqReceiveListBrowser &>(b);
                    const QDate from[] = {QDate(2014, 11, 1), QDate(2015, 1, 1), QDate(2014, 12, 1)};
                    box.rui->dt_Begin->setDate(from[view]);
                    box.rui->dt_End->setDate(view == 0 ? QDate(2014, 11, 30) : QDate(2015, 1, 2));
                    box.rui->t_Search->click();
                }};
    }
    static ListKind history()
    {
        return {"history",
                [] {
                    auto h = std::make_unique<TUIHistory>();
                    h->SpecifyFields = TUIHistory::LiveFields();
                    return std::unique_ptr<TUIListBrowser>(std::move(h));
                },
                [](TUIListBrowser &b, int view) {
                    auto &h = static_cast<TUIHistory &>(b);
                    // today, without sends, is what the main window opens it with;
                    // a day with sends first comes by the date panel, then by the tree
                    if (view == 0) {
                        h.Load(TUIHistory::TodayCondition());
                    } else if (view == 1) {
                        h.hui->start_datePic->setDate(QDate(2014, 12, 30));
                        h.hui->end_datePic->setDate(QDate(2014, 12, 30));
                        h.hui->search_Btn->click();
                    } else {
                        choose(h.hui->FTree, u"2015-01-01"_s);
                    }
                }};
    }

    std::unique_ptr<TUIListBrowser> openList(const ListKind &kind, int firstView)
    {
        auto b = kind.make();
        b->resize(900, 400);
        b->show();
        kind.show(*b, firstView);
        EXPECT_TRUE(waitLoaded(*b));
        return b;
    }
    void showRows(const ListKind &kind, TUIListBrowser &b)
    {
        kind.show(b, 2);
        ASSERT_TRUE(waitLoaded(b));
        ASSERT_GT(b.RowCount(), 0);
    }

    // Every column but the last, which fills the rest, shows its rows
    // without "…", unless the user dragged it (column 0 to `dragged`).
    static void expectColumns(TUIListBrowser &b, int dragged)
    {
        QTableView *list = b.ui->lv_List;
        const int columns = list->model()->columnCount();
        ASSERT_GE(columns, 3);
        if (dragged > 0) {
            EXPECT_EQ(list->columnWidth(0), dragged);
        }
        for (int c = dragged > 0 ? 1 : 0; c + 1 < columns; ++c) {
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QString shown = list->model()->index(r, c).data().toString();
                EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                    << "column " << c << ": " << shown.toStdString();
            }
        }
    }
};

TEST_F(ListColumnsTest, ColumnsFitTheirRowsAfterAnEmptyFirstViewAndDraggedWidthsStay)
{
    constexpr int Dragged = 50; // narrower than its rows: only the user makes it so
    for (const ListKind &kind : {addressBook(), inbox(), history()}) {
        for (const bool emptyFirst : {true, false}) {
            for (const bool dragged : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + (emptyFirst ? ", empty first view" : ", rows in the first view") +
                             (dragged ? ", column 0 dragged" : ""));
                for (const QString &layout : QDir(DataPath).entryList({u"*.ini"_s}, QDir::Files))
                    QFile::remove(DataPath + layout);
                const int firstView = emptyFirst ? 0 : 1;
                auto b = openList(kind, firstView);
                EXPECT_EQ(b->RowCount() == 0, emptyFirst);
                if (dragged) {
                    dragColumn(*b, 0, Dragged);
                    ASSERT_EQ(b->ui->lv_List->columnWidth(0), Dragged);
                }
                showRows(kind, *b);
                expectColumns(*b, dragged ? Dragged : 0);
                // the next frame, as after a restart: its first view, then rows
                b.reset();
                b = openList(kind, firstView);
                if (dragged) {
                    EXPECT_EQ(b->ui->lv_List->columnWidth(0), Dragged);
                }
                showRows(kind, *b);
                expectColumns(*b, dragged ? Dragged : 0);
            }
        }
    }
}

// A list of sent records too narrow for the reason of a result (the
// one-to-one records docked in the main window): the number, name and time
// still read whole, and the result shows its start ("发送失败:") and, for
// one that may have arrived, its ",可能已送达".
TEST_F(ListColumnsTest, ANarrowListOfSentRecordsShowsBothEndsOfEveryResult)
{
    const auto causes = vq::test::SentCauseResults(false);
    for (size_t i = 0; i < causes.size(); ++i)
        sms(u"周五下午三点在三楼会议室开会，请准时参加。"_s, u"2015-01-02 10:00:00"_s,
            u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')), causes[i].result, 1, u"一对一"_s, QString(), u"欧阳小明"_s);
    TUIListBrowser b;
    b.Database = vq::db::TVqDBHelper::Instance()->Logs();
    b.SetTable(&vq::db::LogTables(vq::db::LT_SMSSENT));
    b.DisplayFields() = {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s};
    b.resize(660, 400);
    b.show();
    b.Load(u"提交时间 = '2015-01-02 10:00:00'"_s);
    ASSERT_TRUE(waitLoaded(b));
    ASSERT_EQ(b.RowCount(), int(causes.size()));
    QCoreApplication::processEvents();
    QTableView *list = b.ui->lv_List;
    const int result = 4;
    auto causesByNumber = [&](int r) { return causes[size_t(b.GetItem(r)->Value(u"手机号码"_s).right(4).toInt())]; };
    bool cut = false;
    for (int r = 0; r < b.RowCount(); ++r) {
        for (int c : {0, 1, 3}) {
            const QString shown = list->model()->index(r, c).data().toString();
            EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(shown) + (c == 0 ? 40 : 6))
                << shown.toStdString();
        }
        // what the cell shows of its text, as the list elides it
        const QString text = list->model()->index(r, result).data().toString();
        const QString shown = b.ShownText(r, result);
        cut = cut || shown != text;
        if (text.startsWith(u"发送失败:"_s)) {
            EXPECT_TRUE(shown.startsWith(u"发送失败:"_s)) << shown.toStdString();
        }
        // a row that may have arrived reads as its fault, e.g.
        // "服务返回错误(HTTP 500),可能已送达", and keeps that mark
        if (vq::ResultMayHaveArrived(causesByNumber(r).result)) {
            EXPECT_TRUE(shown.endsWith(u",可能已送达"_s)) << shown.toStdString();
        }
    }
    EXPECT_TRUE(cut) << "a list wide enough for every result";
}

// A result too long for its room keeps its start and, when the message may
// have arrived, its mark, as stored or as the list shows it.
TEST_F(ListColumnsTest, ACutResultKeepsItsMayHaveArrivedMark)
{
    const QFontMetrics metrics(QApplication::font());
    const struct
    {
        QString text, start, mark;
    } cases[] = {
        {u"发送失败:未收到应答:服务器(127.0.0.1:5000)的应答中断：等待超时状态码：-1(可能已送达)"_s, u"发送失败:"_s,
         u"(可能已送达)"_s},
        {u"服务返回错误(HTTP 500),可能已送达"_s, u"服务"_s, u",可能已送达"_s},
        {u"未收到应答,可能已送达"_s, u"未"_s, u",可能已送达"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const int room = metrics.horizontalAdvance(c.start + u"…"_s + c.mark) + 2;
        ASSERT_LT(room, metrics.horizontalAdvance(c.text));
        const QString shown = TUIListBrowser::FittedText(metrics, c.text, room);
        EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.mark)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room);
    }
}

// A layout file from before the dragged marker: its width is taken where it
// is wider than the rows need, and never squeezes a column below them. An
// empty list cannot tell (its own widths are only its captions'): it keeps
// the old width undecided, in the file too, until rows come.
TEST_F(ListColumnsTest, AnOlderLayoutFileNeverSqueezesAColumn)
{
    auto b = openList(addressBook(), 0);
    const QString file = b->LayoutFileName();
    // what the empty list gives the nickname column itself
    const int captionWidth = 2 * b->ui->lv_List->fontMetrics().horizontalAdvance(u"昵称"_s);
    b.reset();
    const auto olderFile = [&](int nicknameWidth) {
        QFile::remove(file);
        vq::IniFile(file).update([&](vq::IniDocument &doc) {
            doc.writeString(u"字段设置"_s, u"显示字段"_s, u"\"姓名,昵称,手机号码\""_s);
            doc.writeInteger(u"姓名"_s, u"Width"_s, 60);
            doc.writeInteger(u"昵称"_s, u"Width"_s, nicknameWidth);
        });
    };
    {
        SCOPED_TRACE("wider than the rows need");
        olderFile(400);
        b = openList(addressBook(), 0);
        showRows(addressBook(), *b);
        expectColumns(*b, 0);
        EXPECT_EQ(b->ui->lv_List->columnWidth(1), 400);
        b.reset();
    }
    {
        SCOPED_TRACE("wider than the caption, narrower than the rows");
        olderFile(captionWidth + 10);
        // a frame that only ever showed nothing leaves the old width as it was
        b = openList(addressBook(), 0);
        ASSERT_EQ(b->RowCount(), 0);
        b.reset();
        EXPECT_EQ(vq::IniFile(file).readInteger(u"昵称"_s, u"Width"_s), captionWidth + 10);
        EXPECT_FALSE(vq::IniFile(file).valueExists(u"昵称"_s, u"Dragged"_s));
        b = openList(addressBook(), 0);
        showRows(addressBook(), *b);
        expectColumns(*b, 0);
        b.reset();
        EXPECT_EQ(vq::IniFile(file).readString(u"昵称"_s, u"Dragged"_s), u"0"_s);
    }
}

} // namespace
