// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window uses of the sending pages, the browsers, the skin
// engine and the extended edit controls. Each is a small abstract class; the
// libraries that build the real windows register their factories here
// (SetShellParts), so the shell never names their classes. Unregistered, the
// skin, sending pages and numeric edit are the real components; the address
// book is a test stand-in (the program registers the real one at start-up).

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace vq::db {
class TDBDatabaseManager;
}

namespace vq::shell {

// ---------------------------------------------------------------------------
// Skin engine: the skin component of the main window (SkinData1).
class ISkinData
{
public:
    virtual ~ISkinData() = default;
    // Loads a skin file; false when it could not be read.
    virtual bool LoadFromFile(const QString &fileName) = 0;
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    // Skins a frame or form just parented into an already skinned window.
    virtual void AddNestForm(QWidget *parent, QWidget *nested) = 0;
    // The file loaded last (empty before the first load).
    virtual QString FileName() const = 0;
};

// ---------------------------------------------------------------------------
// Address book: the browser the main window opens at login (FDefaultBrowser)
// with its group tree, which the main window docks in the navigation pane.
class ICardListBrowser
{
public:
    virtual ~ICardListBrowser() = default;
    // The page itself (parented into the page area) and its group tree
    // (parented into the navigation pane).
    virtual QWidget *Widget() = 0;
    virtual QWidget *GroupTree() = 0;
    virtual void SetTitle(const QString &title) = 0;
    virtual QString Title() const = 0;
    // Appends a line break and the fields to the display-field list.
    virtual void AppendDisplayFields(const QString &fields) = 0;
    virtual QString DisplayFields() const = 0;
    // Reads the group tree with its row counts on a worker (a large book
    // takes a while to count), the tree showing meanwhile that it is read
    // (its "loading" property); `afresh`: the book was replaced, so the
    // groups shown go at once. A read that fails leaves the tree and hands
    // its error to `failed`.
    virtual void LoadGroupTree(bool afresh, const std::function<void(const QString &error)> &failed) = 0;
    // Reads the group tree again without holding the window (the counts of
    // a large book are read on a worker), a failure said in a box; the tree
    // is built once no box or menu is open.
    virtual void ReloadGroupTree() = 0;
    // Loads the list: the where-condition of its query; "false" gives an
    // empty list, an empty filter every row.
    virtual void Load(const QString &filter) = 0;
    virtual QString Filter() const = 0;
};

// ---------------------------------------------------------------------------
// Sending pages: the SMS page shown beside the address book, and the modal
// windows of the spreadsheet send and the MMS repository.
class ISendPages
{
public:
    virtual ~ISendPages() = default;
    // The SMS sending page, made once into `host` (the address-book page).
    virtual QWidget *SmsSender(QWidget *host) = 0;
    virtual void ShowExcelSms(QWidget *owner) = 0;
    virtual void ShowMmsWareHouse(QWidget *owner) = 0;
};

// ---------------------------------------------------------------------------
// Extended controls: the numeric edit of the system settings form.
class INumericEdit
{
public:
    virtual ~INumericEdit() = default;
    virtual QWidget *Widget() = 0;
    virtual void SetRange(double min, double max) = 0;
    virtual double Min() const = 0;
    virtual double Max() const = 0;
    virtual void SetDisplayFormat(const QString &format) = 0;
    virtual void SetValue(double value) = 0;
    // An empty text reads as Min; a value outside the range reads as the
    // bound it passed (when Min and Max differ).
    virtual double Value() const = 0;
    virtual int IntValue() const = 0;
};

// The factories of the parts above. Each empty factory gives the stand-in.
struct ShellParts
{
    std::function<std::unique_ptr<ISkinData>(QWidget *mainForm)> skinData;
    std::function<std::unique_ptr<ICardListBrowser>(QWidget *owner)> cardListBrowser;
    std::function<std::unique_ptr<ISendPages>()> sendPages;
    std::function<std::unique_ptr<INumericEdit>(QWidget *parent)> numericEdit;
};

// Replaces the registered factories; returns the previous ones.
ShellParts SetShellParts(ShellParts parts);

std::unique_ptr<ISkinData> CreateSkinData(QWidget *mainForm);
std::unique_ptr<ICardListBrowser> CreateCardListBrowser(QWidget *owner);
std::unique_ptr<ISendPages> CreateSendPages();
std::unique_ptr<INumericEdit> CreateNumericEdit(QWidget *parent);

} // namespace vq::shell
