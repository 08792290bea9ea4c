// SPDX-License-Identifier: GPL-3.0-or-later
// Groups and contacts made by statement, answers for the modal dialogs a
// command opens, and a check that the group rows, the contacts' paths and
// the tree agree.
#pragma once

#include "RecordsFixture.h"

#include "../db/DbTestUtil.h"
#include "CardData.h"
#include "ui_Base.h"
#include "ui_ConstTree.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace vq::test {

using namespace Qt::StringLiterals;

class AddressBookTest : public RecordsTest
{
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // the seed groups of a new database stand in no test's way
        sql(u"delete from 常量信息表 where 隶属目录 = '类别'"_s);
        vq::TakeShownMessageBoxes();
    }

    int sql(const QString &statement)
    {
        auto c = open(userFile(QStringLiteral("data.mdb")));
        return execute(*c, statement);
    }
    QStringList col(const QString &statement)
    {
        auto c = open(userFile(QStringLiteral("data.mdb")));
        return column(*c, statement);
    }
    // Group rows, in the order given (排列次序 0: they take their id).
    void groups(const QStringList &paths)
    {
        for (const QString &p : paths)
            sql(u"insert into 常量信息表(隶属目录, 常量取值, 排列次序) values('类别', "_s + vq::cards::Q(p) + u", 0)"_s);
    }
    void card(const QString &name, const QString &mobile, const QString &group)
    {
        sql(u"insert into 名片信息表(姓名, 手机号码, 类别) values("_s + vq::cards::Q(name) + u", "_s +
            vq::cards::Q(mobile) + u", "_s + vq::cards::Q(group) + u")"_s);
    }
    // The texts of the message boxes shown since the last call.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const auto &b : vq::TakeShownMessageBoxes())
            texts.append(b.text);
        return texts;
    }
    QStringList groupRows() { return col(u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值"_s); }
    int countIn(const QString &group)
    {
        return col(u"select count(1) from 名片信息表 where 类别 = "_s + vq::cards::Q(group)).value(0).toInt();
    }

    // Runs `answer` on the next modal dialog that opens (within 5 s).
    template<class Dialog = QDialog>
    static void onNextModal(std::function<void(Dialog *)> answer)
    {
        auto *timer = new QTimer;
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, started] {
            if (auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(d);
            } else if (started->elapsed() > 5000) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }

    // The captions of the tree's nodes, depth first, indented by level.
    static QStringList captions(TVqConstTree &tree)
    {
        QStringList out;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *n, int level) {
            out.append(QString(level * 2, u' ') + n->text(0));
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i), level + 1);
        };
        if (tree.FirstNode())
            walk(tree.FirstNode(), 0);
        return out;
    }
    // The tree as it is equals the tree a reload builds, and every contact's
    // path is a group (or empty).
    void expectConsistent(TVqConstTree &tree)
    {
        const QStringList before = captions(tree);
        tree.Load();
        EXPECT_EQ(captions(tree), before);
        const QStringList rows = groupRows();
        for (const QString &path : col(u"select distinct 类别 from 名片信息表 where 类别 <> ''"_s))
            EXPECT_TRUE(rows.contains(path)) << path.toStdString();
    }
    static QAction *menuItem(QMenu *menu, const QString &text)
    {
        Q_EMIT menu->aboutToShow();
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    static QMenu *subMenu(TVqConstTree &tree, const QString &name)
    {
        Q_EMIT tree.PopupMenu()->aboutToShow();
        return tree.findChild<QMenu *>(name);
    }
};

} // namespace vq::test
