// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FormClipBrd.h"

#include "CardImport.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_FormClipBrd.h"
#include "ut_Info.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

using namespace Qt::StringLiterals;

TVqFormClipBrd::TVqFormClipBrd(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqFormClipBrd>())
{
    ui->setupUi(this);
    ui->p_Caption->setText(u"从剪贴板中导入,例如:复制对象是excel文件,打开excel文件复制手机号码所在列,\n\n"
                           "在选择粘贴到手机号码列,表中右键选择粘贴"_s);
    ui->lv_list->addAction(ui->N1);
    ui->lv_list->addAction(ui->N2);
    ui->lv_list->setRowCount(0);
    ui->lv_list->setColumnWidth(0, 50);
    ui->lv_list->setColumnWidth(1, 120);
    QStringList groups;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序"_s, {&groups});
    ui->cb_GroupsSelector->addItems(groups);
    connect(ui->N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(ui->N2, &QAction::triggered, this, [] { QGuiApplication::clipboard()->clear(); });
    connect(ui->b_Import, &QPushButton::clicked, this, ShowingErrors([this] { b_ImportClick(); }));
}

TVqFormClipBrd::~TVqFormClipBrd() = default;

void TVqFormClipBrd::N1Click()
{
    ui->m_mobiles->setPlainText(QGuiApplication::clipboard()->text());
    QGuiApplication::clipboard()->clear();
    // The text a, b and a final line break splits into a, b and an empty string, and only that
    // last one is removed below. Empty lines inside the column stay, since dropping them would
    // shift later entries against the other columns.
    QStringList lines = ui->m_mobiles->toPlainText().split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // a copied column ends with a line break, which is no row of its own
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (ui->rb_Mobile->isChecked()) {
        FSrcMobiles = lines;
        // Length and check mark are rebuilt with the numbers so that the three lists keep the same
        // size; the length is counted without surrounding blanks.
        FSrcMobileLen.clear();
        FSrcMobileCheck.clear();
        for (const QString &l : std::as_const(lines)) {
            FSrcMobileLen.append(QString::number(l.trimmed().size()) + u"字"_s);
            FSrcMobileCheck.append(vq::NormalizeMobile(l).isEmpty() ? u"×"_s : u"√"_s);
        }
        // Each column opens the next: names can be chosen once there are numbers, memos once there
        // are names.
        ui->rb_Name->setEnabled(!lines.isEmpty());
    } else if (ui->rb_Name->isChecked()) {
        FSrcNames = lines;
        ui->rb_Memo->setEnabled(!lines.isEmpty());
    } else {
        FSrcMemos = lines;
    }
    ShowRows();
}

void TVqFormClipBrd::ShowRows()
{
    ui->lv_list->clearContents();
    // The grid has as many rows as the column just pasted. With 3 numbers and 5 names it shows 5
    // rows, and value() leaves the number cells of the last two empty instead of reading past the
    // end.
    const int rows = int(ui->rb_Mobile->isChecked() ? FSrcMobiles.size()
                         : ui->rb_Name->isChecked() ? FSrcNames.size()
                                                    : FSrcMemos.size());
    ui->lv_list->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringList cells{QString::number(r), FSrcMobiles.value(r), FSrcMobileLen.value(r),
                                FSrcMobileCheck.value(r), FSrcNames.value(r), FSrcMemos.value(r)};
        for (int c = 0; c < cells.size(); ++c)
            ui->lv_list->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

void TVqFormClipBrd::b_ImportClick()
{
    const QString group = ui->cb_GroupsSelector->currentText().trimmed();
    // Without numbers there is nothing to store, and the click only resets the form.
    if (!FSrcMobiles.isEmpty()) {
        if (group.isEmpty()) {
            ShowInfoBox(u"目标组不能为空"_s, u"导入数据"_s);
            return;
        }
        QList<QStringList> rows;
        // The loop follows the numbers, so surplus names and memos are ignored, and a number
        // marked × is left out together with its name and memo.
        for (int i = 0; i < FSrcMobiles.size(); ++i)
            if (FSrcMobileCheck.value(i) == u"√"_s)
                rows.append({vq::NormalizeMobile(FSrcMobiles.at(i)), FSrcNames.value(i).trimmed(),
                             FSrcMemos.value(i).trimmed()});
        vq::cards::ImportPlan plan;
        // The figures are positions in the rows built above; reordering those cells means changing
        // the map as well.
        plan.Map = {{u"手机号码"_s, 0}, {u"姓名"_s, 1}, {u"备注信息"_s, 2}};
        plan.TargetGroup = group;
        try {
            auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
            const int n = vq::cards::ImportRows(*db, rows, plan).Inserted;
            FImportCount += n;
            ShowInfoBox(u"共%1条数据被导入"_s.arg(n), u"信息提示"_s);
        } catch (const std::exception &e) {
            ShowInfoBox(vq::db::ExceptionText(e), u"导入数据"_s);
            // Leaving here keeps the pasted columns, so the import can be tried again after a
            // failure.
            return;
        }
    }
    FSrcMobiles.clear();
    FSrcMobileLen.clear();
    FSrcMobileCheck.clear();
    FSrcNames.clear();
    FSrcMemos.clear();
    // Back to the first step: only numbers can be pasted until a new column of them has arrived.
    ui->rb_Mobile->setChecked(true);
    ui->rb_Name->setEnabled(false);
    ui->rb_Memo->setEnabled(false);
    ui->lv_list->clearContents();
    ui->lv_list->setRowCount(0);
}
