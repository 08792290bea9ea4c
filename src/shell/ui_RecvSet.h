// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic-answer dialog of the system settings form: the received text
// and the answer sent back for it. One at a time.

#include <QDialog>

#include <memory>

namespace Ui {
class TVqRecvSet;
}

class TVqRecvSet : public QDialog
{
public:
    explicit TVqRecvSet(QWidget *owner = nullptr);
    ~TVqRecvSet() override;

    std::unique_ptr<Ui::TVqRecvSet> ui;

    // The dialog showing now, or nullptr.
    static TVqRecvSet *Showing();
};
