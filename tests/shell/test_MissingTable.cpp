// SPDX-License-Identifier: GPL-3.0-or-later
// A table of the user's databases dropped from outside: the start that makes
// it again tells the user once which one and that its rows are gone, the
// commands that meet it while the program runs say so, and the group tree
// keeps its groups when a delete fails on it.

#include "ShellFixture.h"

#include "Named.h"
#include "OutsideSql.h"
#include "RealWindows.h"
#include "db_Vorqline.h"
#include "ut_Base.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using vq::test::execSql;
using vq::test::named;

namespace {

class MissingTableTest : public vq::test::ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        windows = std::make_unique<vq::test::RealWindows>();
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        windows.reset();
    }

    TVqMainForm *start()
    {
        whenLoginDialogShows(useOffline);
        TVqMainForm *w = create();
        w->resize(1024, 700);
        w->show();
        EXPECT_TRUE(waitUntil([w] { return w->isVisible(); }));
        EXPECT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        return w;
    }
    void quit()
    {
        ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        form.reset();
    }

    // The boxes shown since the last call, questions left out.
    static QStringList boxTexts()
    {
        QStringList texts;
        for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
            if (box.icon != QMessageBox::Question)
                texts << box.text;
        return texts;
    }

    static QString dataFile() { return UserDataPath() + u"data.mdb"_s; }
    static QString logsFile() { return UserDataPath() + u"logs.mdb"_s; }

    // Captions of the group tree, depth first.
    static QStringList captions(QTreeWidget *tree)
    {
        QStringList out;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
            out << node->text(0);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i));
        return out;
    }

    static TVqCardListBrowser *book(TVqMainForm *w)
    {
        return dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    }

    std::unique_ptr<vq::test::RealWindows> windows;
};

QStringList queryColumn(const QString &file, const QString &query)
{
    QStringList values;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_close(db);
        return values;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = query.toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// A menu entry as the user reads it: "还原数据(&R)" is "还原数据".
QString menuWords(const QString &text)
{
    return QString(text).remove(QRegularExpression(u"\\(&.\\)"_s)).remove(u'&');
}

} // namespace

// Start after start of one user folder: the first makes both files and says
// nothing; each later one that finds a table gone names it in the user's
// words, once, and points to the command that restores the address book.
TEST_F(MissingTableTest, AStartThatMakesATableAgainSaysWhichOnceAndPointsToTheRestore)
{
    const QString cards = u"通讯录（名片信息表）"_s;
    const QString sent = u"短信发送记录（短信发送表）"_s;
    struct Step
    {
        const char *name;
        std::function<void()> damage;
        QStringList named; // the tables the box names; none: no box
        bool restore;      // whether it points to the restore of the address book
    };
    const QList<Step> steps{
        {"a new user's first start", [] {}, {}, false},
        {"the contacts dropped", [] { execSql(dataFile(), u"drop table 名片信息表"_s); }, {cards}, true},
        {"the next start", [] {}, {}, false},
        {"the send log dropped", [] { execSql(logsFile(), u"drop table 短信发送表"_s); }, {sent}, false},
        {"both dropped",
         [] {
             execSql(dataFile(), u"drop table 名片信息表"_s);
             execSql(logsFile(), u"drop table 短信发送表"_s);
         },
         {cards, sent},
         true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.damage();
        TVqMainForm *w = start();
        const QStringList texts = boxTexts();
        if (step.named.isEmpty()) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u" | "_s).toStdString();
        } else {
            ASSERT_EQ(texts.size(), 1) << texts.join(u" | "_s).toStdString();
            for (const QString &table : step.named)
                EXPECT_TRUE(texts[0].contains(table)) << texts[0].toStdString();
            EXPECT_TRUE(texts[0].contains(u"原有的记录已经丢失"_s)) << texts[0].toStdString();
            const QString restore = menuWords(named<QMenu>(w, "mm_Cards")->title()) + u" → "_s
                                    + menuWords(named<QAction>(w, "mi_CardsRestore")->text());
            EXPECT_EQ(texts[0].contains(restore), step.restore) << texts[0].toStdString();
        }
        quit();
    }
}

// While the program runs: a search over a table gone says so (the contact
// search in the box of the start that makes it again, a sent-record search in
// its result's caption), never an empty result alone.
TEST_F(MissingTableTest, ASearchOverATableGoneSaysSo)
{
    struct Case
    {
        const char *name;
        QString file; // of the per-user folder
        QString table;
        const char *action;
        QStringList named; // in what the user reads
    };
    // a table missing while the program runs is said as at the start: the
    // file, the table in the user's words, the way to restore
    const QList<Case> cases{
        {"通讯录 搜索", u"data.mdb"_s, u"名片信息表"_s, "mi_CardsSearch", {u"通讯录（名片信息表）"_s}},
        {"历史记录 搜索", u"logs.mdb"_s, u"短信发送表"_s, "mi_SmsHistorySearch",
         {u"加载失败"_s, u"数据表丢失"_s, u"logs.mdb"_s, u"短信发送记录（短信发送表）"_s, u"无法用“还原数据”恢复"_s}},
        {"彩信 搜索", u"logs.mdb"_s, u"彩信发送表"_s, "mi_MmsSerarch",
         {u"加载失败"_s, u"数据表丢失"_s, u"logs.mdb"_s, u"彩信发送记录（彩信发送表）"_s}},
    };
    TVqMainForm *w = start();
    boxTexts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execSql(UserDataPath() + c.file, u"drop table "_s + c.table);
        // the search dialog is accepted as it stands; the result window's
        // caption is read once its load has ended, and the window closed
        QString result;
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, poll, [&result] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (dialog->objectName() == u"SearchDialog"_s) {
                dialog->accept();
            } else if (dialog->objectName() == u"SentSearchResult"_s) {
                auto *browser = dialog->findChild<TUIListBrowser *>(u"SentListBrowser"_s);
                if (!browser || browser->IsLoading() || vq::RunningWorkers() > 0)
                    return;
                result = browser->CaptionText();
                dialog->reject();
            }
        });
        poll->start(10);
        named<QAction>(w, c.action)->trigger();
        EXPECT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        delete poll;
        // what the user reads: the boxes, then the result's caption
        const QString seen = (boxTexts() << result).join(u" | "_s);
        for (const QString &words : c.named)
            EXPECT_TRUE(seen.contains(words)) << "an empty result and no word: " << seen.toStdString();
        // no engine the program does not use
        EXPECT_FALSE(seen.contains(u"Jet"_s)) << seen.toStdString();
        EXPECT_TRUE(w->isVisible());
    }
    quit();
}

// "删除目录及其目录下的数据" over a contact table gone: the error is shown,
// nothing is deleted, and the tree keeps every group it showed.
TEST_F(MissingTableTest, AFailedGroupDeleteLeavesTheTreeAsItWas)
{
    TVqMainForm *w = start();
    vq::test::ShowColleagues(w);
    TVqConstTree *groups = book(w)->GroupTree();
    QTreeWidget *tree = groups->Tree();
    ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    const QStringList before = captions(tree);
    ASSERT_TRUE(before.contains(u"同事[6]"_s)) << before.join(u',').toStdString();
    const QStringList rowsBefore = queryColumn(dataFile(), u"select 常量取值 from 常量信息表 order by 记录编号"_s);
    boxTexts();

    execSql(dataFile(), u"drop table 名片信息表"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes); // "…都将被删除, 是否继续?"
    named<QAction>(groups, "mi_GroupRemove")->trigger();
    // the tree is read again on a worker after the failure; until that read
    // has ended, it may hold the file the checks below read
    ASSERT_TRUE(waitUntil([groups] { return !groups->IsLoading() && vq::RunningWorkers() == 0; }));

    const QStringList texts = boxTexts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts[0].contains(u"名片信息表"_s)) << texts[0].toStdString();
    EXPECT_EQ(captions(tree), before);
    EXPECT_EQ(queryColumn(dataFile(), u"select 常量取值 from 常量信息表 order by 记录编号"_s), rowsBefore);
    quit();
}
