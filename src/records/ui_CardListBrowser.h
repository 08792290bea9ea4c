// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The address book: the contacts in the tree list browser, the SMS sending
// page docked below, and the commands that feed checked contacts to the page,
// select rows by carrier, fixed line or count, load numbers from any file into
// a group, delete a group's contacts and remove duplicates.

#include "ui_TreeListBrowser.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TVqCardListBrowser;
}

class TVqSmsSender;
class QTimer;
namespace vq::db {
struct ReadControl;
}

class TVqCardListBrowser : public TUITreeListBrowser
{
public:
    explicit TVqCardListBrowser(QWidget *owner = nullptr);
    ~TVqCardListBrowser() override;

    std::unique_ptr<Ui::TVqCardListBrowser> cardUi;

    // The docked SMS page; null once it is gone.
    TVqSmsSender *MsgSender() const;

    // Feeds the checked contacts to the SMS page on a worker.
    void PickMobileFromList();
    // Inverts the check marks of the rows of a carrier (0 移动, 1 联通,
    // 2 电信) on a worker; the prefix lists are fetched once per process.
    void SelectCarrier(int carrier);
    void SelectFixedLine();
    void SelectCount(int n);
    void DeleteGroupData();
    void DeleteSame();
    // Numbers from any file into the selected group, on a worker.
    void LoadAnyFile();
    void ViewSent();
    void ManageFields();
    // "新建联系人": the contact editor for a new contact of the selected group.
    void AddNewCard();

    // The prefix lists of the carriers, below the service's web host.
    static QStringList CarrierListPaths(int carrier);
    // Forgets the fetched prefix lists.
    static void ClearCarrierCache();

    // The optional import chooser of the address book ("导入"); it reports
    // how many contacts it imported.
    // `group`: the group selected in the tree ("" for none), which the
    // chooser's any-file import preselects.
    using ImportChooser = std::function<int(QWidget *owner, const QString &group)>;
    static void SetImportChooser(ImportChooser chooser);
    static bool HasImportChooser();
    // The path of the group selected in the tree; "" for none or the root.
    QString SelectedPath() const;

protected:
    bool DoAppend() override;
    void PopupShowing() override;

private:
    // The read of a load of numbers is over; its numbers are being saved.
    void LoadAnyFileRead();
    void LoadAnyFileEnded(bool failureShown);
    void Guard(const std::function<void()> &command);
    QPointer<TVqSmsSender> FPage;
    // The load of numbers from a file running: its rows read and its stop,
    // and the timer that shows the figure.
    std::shared_ptr<vq::db::ReadControl> FLoad;
    QTimer *FLoadFigure = nullptr;
};
