// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAddGroupForm;
}

// "新建分组": the name of a new group of the group tree; the opener reads
// GroupName.
class TAddGroupForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAddGroupForm(QWidget *parent = nullptr);
    ~TAddGroupForm() override;
    QString GroupName() const;

    std::unique_ptr<Ui::TAddGroupForm> ui;
};
