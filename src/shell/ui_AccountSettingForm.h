// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network settings "网络设置": the service server and the proxy. OK writes
// the SMS keys of "vorqline.ini" and puts the new address and proxy into the
// process-wide values and NetProxy, so the next request uses them. Choosing a
// server row checks on a worker whether it can be reached; the window never
// waits for that.

#include <QDialog>

#include <memory>

namespace Ui {
class TVqAccountSettingForm;
}

class TVqAccountSettingForm : public QDialog
{
public:
    explicit TVqAccountSettingForm(QWidget *owner = nullptr);
    ~TVqAccountSettingForm() override;

    // Rows of the server list and of the direct addresses: the lines of
    // "server.txt" / "IP.txt" beside the program, else the built-in ones.
    static QStringList ServerRows();
    static QStringList AddressRows();

    // The pause after a reachability answer, counted in the time shown.
    static constexpr int CheckPauseMs = 500;

private:
    void FormCreate();
    void cb_ModeChange(int mode);
    void cb_ServerChange(int row);
    void b_SaveClick();
    void ShowCheckResult(const QString &row, bool reachable, double seconds);

    std::unique_ptr<Ui::TVqAccountSettingForm> ui;
    int FCheckId = 0; // the check whose answer the window still waits for
};
