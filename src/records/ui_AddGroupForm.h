// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TAddGroupForm;
}

// "新建分组": the name of a new group of the group tree; the opener reads
// GroupName. It opens with the default name selected, so typing replaces
// it; 确定 with a name `Check` refuses (it says why) keeps the dialog open
// with the typed name.
class TAddGroupForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAddGroupForm(QWidget *parent = nullptr);
    ~TAddGroupForm() override;
    QString GroupName() const;
    // True when the typed name may be taken; unset: any name.
    std::function<bool(const QString &name)> Check;

    void accept() override;

    std::unique_ptr<Ui::TAddGroupForm> ui;
};
