// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_RecvSet.h"
#include "ui_ui_RecvSet.h"

#include <QPointer>

namespace {
// Lets the one dialog be found while it exists: the constructor records it here, and QPointer
// turns null by itself when it is destroyed, so Showing needs no cleanup.
QPointer<TVqRecvSet> g_showingRecvSet;
}

TVqRecvSet::TVqRecvSet(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TVqRecvSet>())
{
    ui->setupUi(this);
    g_showingRecvSet = this;
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVqRecvSet::~TVqRecvSet() = default;

TVqRecvSet *TVqRecvSet::Showing()
{
    return g_showingRecvSet;
}
