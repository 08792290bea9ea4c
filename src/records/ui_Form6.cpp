// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Form6.h"

#include "ui_Base.h"
#include "ui_ui_Form6.h"

#include <QListWidget>

using namespace Qt::StringLiterals;

// Lets the user pick one entry of list_Menu and leaves its text in Group_Caption for the caller to
// read after acceptance. FormCreate has to be called once the list is filled, since it preselects
// the first row. Select_Item, set there or by a click on an entry, is what btn_SelectClick
// requires before it looks at the selection.
TVqForm6::TVqForm6(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqForm6>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->btn_Select, &QPushButton::clicked, this, &TVqForm6::btn_SelectClick);
    connect(ui->list_Menu, &QListWidget::itemClicked, this, [this] {
        if (ui->list_Menu->count() > 0)
            Select_Item = true;
    });
    connect(ui->list_Menu, &QListWidget::itemEntered, this, [this] {
        if (Select_Item && ui->list_Menu->currentItem())
            ui->list_Menu->setToolTip(ui->list_Menu->currentItem()->text());
    });
}

TVqForm6::~TVqForm6() = default;

void TVqForm6::FormCreate()
{
    if (ui->list_Menu->count() > 0) {
        ui->list_Menu->setCurrentRow(0);
        Select_Item = true;
    }
}

void TVqForm6::btn_SelectClick()
{
    if (ui->list_Menu->count() == 0)
        return;
    if (!Select_Item) {
        ShowInfoBox(u"请选择一个目录名称！"_s, u"选择目录"_s);
        return;
    }
    // Select_Item is not reset after it is set, so the selection itself is tested again; with
    // nothing selected the click has no effect.
    QListWidgetItem *item = ui->list_Menu->currentItem();
    if (item && item->isSelected()) {
        Group_Caption = item->text();
        accept();
    }
}
