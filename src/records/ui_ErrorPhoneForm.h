// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TErrorPhoneForm;
}

// "异常号码列表": the numbers of an import that are no mobile numbers;
// "删除" closes with Accepted, "保留" with Rejected.
class TErrorPhoneForm : public QDialog
{
    Q_OBJECT

public:
    TErrorPhoneForm(const QStringList &quotedNumbers, QWidget *parent = nullptr);
    ~TErrorPhoneForm() override;

    std::unique_ptr<Ui::TErrorPhoneForm> ui;
};
