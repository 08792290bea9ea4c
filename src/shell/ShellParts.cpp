// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellParts.h"

#include "EcNumericEdit.h"
#include "WinSkinManage.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_SmsSender.h"
#include "ui_WareHouseDlg.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace vq::shell {

namespace {

ShellParts &registered()
{
    static ShellParts parts;
    return parts;
}

// The skin engine's component behind the shell's interface; the manager is
// the process's one, made on first use.
class SkinDataPart : public ISkinData
{
public:
    // Placed on its window with the stored properties (inactive, disable
    // tag 99, main-form type), then completed as a component read with its
    // window is: registered with the manager, the menu switches settled and
    // the application's icon (the branded one, set before) taken.
    explicit SkinDataPart(QWidget *mainForm)
    {
        vq::skin::TSkinManage::Instance();
        m_data.SetOwner(mainForm);
        m_data.Loaded();
    }
    ~SkinDataPart() override
    {
        if (auto *m = vq::skin::TSkinData::Manager())
            static_cast<vq::skin::TSkinManage *>(m)->RemoveSkinData(&m_data);
    }
    bool LoadFromFile(const QString &fileName) override
    {
        if (!QFileInfo(fileName).isFile())
            return false;
        m_data.LoadFromFile(fileName);
        if (m_data.Empty) {
            // the engine's one message: a skin of another version, or a
            // damaged one named
            if (!m_data.LastError().isEmpty())
                ShowInfoBox(m_data.LastError());
            return false;
        }
        m_fileName = fileName;
        return true;
    }
    bool Active() const override { return m_data.Active(); }
    void SetActive(bool active) override { m_data.SetActive(active); }
    void AddNestForm(QWidget *parent, QWidget *nested) override
    {
        vq::skin::TSkinManage::Instance()->AddNestForm(parent, nested);
    }
    QString FileName() const override { return m_fileName; }

private:
    vq::skin::TSkinData m_data;
    QString m_fileName;
};

// Test stand-in: an address-book page with an empty contact list and a group
// tree holding only the root group. The program registers the real browser at
// start-up (RegisterRecordWindows); this serves tests that drive the main
// window without the record windows.
class CardListBrowserStandIn : public ICardListBrowser
{
public:
    explicit CardListBrowserStandIn(QWidget *owner)
    {
        m_page = new QWidget(owner);
        m_page->setObjectName(u"CardListBrowser"_s);
        auto *layout = new QVBoxLayout(m_page);
        layout->setContentsMargins(4, 4, 4, 4);
        m_title = new QLabel(m_page);
        m_title->setObjectName(u"labTitle"_s);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        layout->addWidget(m_title);
        auto *split = new QSplitter(Qt::Vertical, m_page);
        m_list = new QTreeWidget(split);
        m_list->setObjectName(u"lv_List"_s);
        m_list->setRootIsDecorated(false);
        m_list->setHeaderLabels({u"姓名"_s, u"手机号码"_s, u"类别"_s, u"生日"_s, u"单位"_s});
        m_list->header()->setStretchLastSection(true);
        split->addWidget(m_list);
        layout->addWidget(split, 1);

        m_tree = new QTreeWidget(owner);
        m_tree->setObjectName(u"FGroupTree"_s);
        m_tree->setHeaderHidden(true);
        // Groups are dragged onto the receivers of the SMS page.
        m_tree->setDragEnabled(true);
    }
    ~CardListBrowserStandIn() override
    {
        delete m_tree.data();
        delete m_page.data();
    }

    QWidget *Widget() override { return m_page; }
    QWidget *GroupTree() override { return m_tree; }
    void SetTitle(const QString &title) override
    {
        m_titleText = title;
        m_title->setText(title);
    }
    QString Title() const override { return m_titleText; }
    void AppendDisplayFields(const QString &fields) override { m_fields += u"\r\n"_s + fields; }
    QString DisplayFields() const override { return m_fields; }
    void LoadGroupTree(bool, const std::function<void(const QString &)> &) override
    {
        m_tree->clear();
        auto *root = new QTreeWidgetItem(m_tree, {u"全部联系人"_s});
        m_tree->expandItem(root);
        m_tree->setCurrentItem(root);
    }
    void ReloadGroupTree() override { LoadGroupTree(false, {}); }
    void Load(const QString &filter) override
    {
        m_filter = filter;
        m_list->clear();
    }
    QString Filter() const override { return m_filter; }

private:
    QPointer<QWidget> m_page;
    QPointer<QTreeWidget> m_tree;
    QLabel *m_title = nullptr;
    QTreeWidget *m_list = nullptr;
    QString m_titleText;
    QString m_fields;
    QString m_filter;
};

// The SMS sending page at the bottom of the address-book page, and the MMS
// repository.
class SendPagesPart : public ISendPages
{
public:
    QWidget *SmsSender(QWidget *host) override
    {
        if (m_page)
            return m_page;
        // The address book docks its own page: that one is the page, never
        // a second one beside it.
        // (the page has no meta object of its own, so findChild would take
        // any widget)
        for (QWidget *child : host->findChildren<QWidget *>())
            if (auto *own = dynamic_cast<TVqSmsSender *>(child)) {
                m_page = own;
                VqSmsSender = own;
                return m_page;
            }
        m_page = new TVqSmsSender(host);
        m_page->SetText({});
        if (auto *split = host->findChild<QSplitter *>()) {
            split->addWidget(m_page);
            split->setSizes({split->height() - 225, 225});
        } else if (host->layout()) {
            host->layout()->addWidget(m_page);
        }
        return m_page;
    }
    void ShowExcelSms(QWidget *owner) override { TVqFormExcel::ShowModalOnce(owner); }
    void ShowMmsWareHouse(QWidget *owner) override { vq::mms::ShowWareHouse(owner); }

private:
    QPointer<TVqSmsSender> m_page;
};

// The extended controls' numeric edit behind the shell's interface.
class NumericEditPart : public INumericEdit
{
public:
    explicit NumericEditPart(QWidget *parent) : m_edit(new vq::ec::TEcNumericEdit(parent)) {}
    QWidget *Widget() override { return m_edit; }
    void SetRange(double min, double max) override
    {
        m_edit->setMin(min);
        m_edit->setMax(max);
    }
    double Min() const override { return double(m_edit->Min()); }
    double Max() const override { return double(m_edit->Max()); }
    void SetDisplayFormat(const QString &format) override { m_edit->setDisplayFormat(format); }
    void SetValue(double value) override { m_edit->setValue(value); }
    double Value() const override { return double(m_edit->Value()); }
    int IntValue() const override { return int(m_edit->IntValue()); }

private:
    vq::ec::TEcNumericEdit *m_edit;
};

} // namespace

ShellParts SetShellParts(ShellParts parts)
{
    std::swap(parts, registered());
    return parts;
}

std::unique_ptr<ISkinData> CreateSkinData(QWidget *mainForm)
{
    if (registered().skinData)
        return registered().skinData(mainForm);
    return std::make_unique<SkinDataPart>(mainForm);
}

std::unique_ptr<ICardListBrowser> CreateCardListBrowser(QWidget *owner)
{
    if (registered().cardListBrowser)
        return registered().cardListBrowser(owner);
    return std::make_unique<CardListBrowserStandIn>(owner);
}

std::unique_ptr<ISendPages> CreateSendPages()
{
    if (registered().sendPages)
        return registered().sendPages();
    return std::make_unique<SendPagesPart>();
}

std::unique_ptr<INumericEdit> CreateNumericEdit(QWidget *parent)
{
    if (registered().numericEdit)
        return registered().numericEdit(parent);
    return std::make_unique<NumericEditPart>(parent);
}

} // namespace vq::shell
