// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sent SMS of "短信发送表", one row per number: a bar that checks all,
// none, the inverse, the successful or the failed rows, the whole text of the
// selected row with its length, and "重发", which hands the checked numbers
// and a text back to the SMS sending page. The MMS records browser
// (ui_MmsSentListBrowser) is this browser over "彩信发送表" with its own
// re-send.

#include "ui_ListBrowser.h"

#include <QSize>

#include <deque>
#include <functional>
#include <memory>

namespace vq::compose {
struct LeftOut;
} // namespace vq::compose

namespace Ui {
class TVqSentListBrowser;
}

class TVqSentListBrowser : public TUIListBrowser
{
    Q_OBJECT

public:
    // Over the current user's "logs.mdb", or over the given log database (an
    // archive).
    explicit TVqSentListBrowser(QWidget *owner = nullptr, vq::db::TDBDatabaseManager *database = nullptr);
    ~TVqSentListBrowser() override;

    std::unique_ptr<Ui::TVqSentListBrowser> sui;

    void Delete(int row) override;
    void mi_ListBatchDeleteClick() override;

    void cb_sucuessClick();
    void cb_failureClick();
    // A load brings new rows: the boxes ticked before or during it check theirs.
    void ApplyResultBoxes();
    virtual void r_SendClick();

    // The filter bar hidden: the rows shown are chosen by the caller.
    void HideFilterBar();

    // Removes "sent.sum", so that the statistics count anew.
    static void DeleteSentSum();

protected:
    TVqSentListBrowser(QWidget *owner, vq::db::TDBDatabaseManager *database, const vq::db::TDBTable *table);

private:
    void ShowDetail();
    // Checks each row whose message the service took (what the send
    // statistics count as sent) `whenSent`, every other row `whenFailed`;
    // false when the user stopped it (no mark changed).
    bool CheckByResult(bool whenSent, bool whenFailed);
};

// The size of a window made to show sent records (a job's details, the
// numbers of a history line, a search's results), `height` high: wide enough
// that the number, the name, the submit time and the result of every row
// read whole, however its send ended (a lost reply or a refused connection
// with its reason), beside a text column at its caption.
QSize SentRecordsWindowSize(int height);

// Closes the window made for a browser: a dialog with OK, or the plain
// window that holds it (never a window it is merely embedded in).
void CloseBrowserHolder(QWidget *browser);

// The receivers of rows: each number once, in row order, with the name of
// its first row. `mobileOnly` reads each number as written
// (vq::NormalizeMobile: "8613800000005" is 13800000005) and leaves out what
// is no mobile number, counted and named into `leftOut` when given.
void DistinctReceivers(const QList<const TVqListItem *> &rows, const QString &nameField, bool mobileOnly,
                       QStringList &numbers, QStringList &names, vq::compose::LeftOut *leftOut = nullptr);
