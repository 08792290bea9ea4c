// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "生日提醒设置": whether birthdays are reminded, how many days ahead and by
// which calendar; kept in section "生日提醒" of the product settings file.

#include <QDialog>

#include <memory>

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    std::unique_ptr<Ui::TForm3> ui;

    // The index of the chosen reminder type (0 solar, 1 lunar).
    int TypeIndex() const;
    // Writes the three keys from the dialog (after OK).
    void SaveSettings() const;
    // Shows the dialog and stores its values when it closes with OK.
    static bool Execute(QWidget *owner);

private:
    void FormCreate();
    void b_OkClick();
};
