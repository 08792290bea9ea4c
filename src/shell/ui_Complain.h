// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "投诉": sends a complaint about a named party ("api/complain.aspx") while
// the window waits; stays open for the next one.

#include <QDialog>

#include <memory>

namespace Ui {
class TVqComplain;
}

class TVqComplain : public QDialog
{
public:
    explicit TVqComplain(QWidget *owner = nullptr);
    ~TVqComplain() override;

    std::unique_ptr<Ui::TVqComplain> ui;

private:
    void btnOKClick();
};
