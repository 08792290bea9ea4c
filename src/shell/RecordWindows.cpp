// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordWindows.h"

#include "ReceiveHistory.h"
#include "ShellParts.h"
#include "ShellServices.h"
#include "ShellWindows.h"
#include "SmsPageServices.h"
#include "ut_Consts.h"
#include "ut_Base.h"
#include "ui_BrithdayDlg.h"
#include "ui_CardListBrowser.h"
#include "ui_CardSearchHelper.h"
#include "ui_Form3.h"
#include "ui_FrmGroupSelector.h"
#include "ui_History.h"
#include "ui_MainForm.h"
#include "MmsPackageTarget.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsHistory.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_MmsSentSearchHelper.h"
#include "ui_SentListBrowser.h"
#include "ui_SentSearchHelper.h"
#include "ui_ImpSelect.h"
#include "ui_ListSelector.h"
#include "ui_PhraseEditor.h"
#include "ui_SmsSender.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "EcEdit.h"
#include "SkinIni.h"
#include "WholeFile.h"
#include "ui_Base.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QSet>
#include <QPointer>
#include <QPushButton>
#include <QHash>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace vq::shell {

namespace {

// The address book behind the main window's interface: the contact list with
// the SMS page it docks at its bottom and its group tree.
class CardListBrowserPart : public ICardListBrowser
{
public:
    explicit CardListBrowserPart(QWidget *owner) : m_browser(new TVqCardListBrowser(owner)), m_tree(m_browser->GroupTree())
    {
        m_browser->setObjectName(u"CardListBrowser"_s);
    }
    ~CardListBrowserPart() override
    {
        // the main window has moved the tree into its navigation pane
        delete m_tree.data();
        delete m_browser.data();
    }
    QWidget *Widget() override { return m_browser; }
    QWidget *GroupTree() override { return m_tree; }
    void SetTitle(const QString &title) override { m_browser->SetTitle(title); }
    QString Title() const override { return m_browser->Title(); }
    void AppendDisplayFields(const QString &fields) override
    {
        for (const QString &field : fields.split(QRegularExpression(u"[\\r\\n]+"_s), Qt::SkipEmptyParts))
            if (!m_browser->DisplayFields().contains(field))
                m_browser->DisplayFields().append(field);
    }
    QString DisplayFields() const override { return m_browser->DisplayFields().join(u"\r\n"_s); }
    void LoadGroupTree(bool afresh, const std::function<void(const QString &error)> &failed) override
    {
        if (afresh)
            m_tree->LoadAfresh(failed);
        else
            m_tree->LoadOnWorker(failed);
    }
    void ReloadGroupTree() override { m_tree->Reload(); }
    void Load(const QString &filter) override { m_browser->Load(filter); }
    QString Filter() const override { return m_browser->Filter(); }

private:
    QPointer<TVqCardListBrowser> m_browser;
    QPointer<TVqConstTree> m_tree;
};

TVqMainForm *mainFormOf(QWidget *w)
{
    return dynamic_cast<TVqMainForm *>(w);
}

TVqCardListBrowser *addressBookOf(QWidget *mainForm)
{
    TVqMainForm *main = mainFormOf(mainForm);
    if (!main || !main->FDefaultBrowser())
        return nullptr;
    return dynamic_cast<TVqCardListBrowser *>(main->FDefaultBrowser()->Widget());
}

// What the history and inbox browsers hand to the SMS page reaches the
// current page (the address book's) through the page's own fills; without a
// page they change nothing.
class SmsPageLink : public vq::ISmsSenderPage
{
public:
    bool FillOneToOneReSend(const QStringList &numbers, const QStringList &names, const QStringList &texts) override
    {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->FillOneToOneReSend(numbers, names, texts))
            return false;
        showPage(page);
        return true;
    }
    bool FillReSend(const QStringList &numbers, const QStringList &names, const QString &text) override
    {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->FillReSend(numbers, names, text))
            return false;
        showPage(page);
        return true;
    }
    bool TakeReSend(vq::ReSendFill &fill) override
    {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page || !page->TakeReSend(fill))
            return false;
        showPage(page);
        return true;
    }
    bool AddReplyReceivers(const QStringList &numbers, const QStringList &names) override
    {
        TVqSmsSender *page = VqSmsSender.data();
        if (!page)
            return false;
        page->AddReplyReceivers(numbers, names);
        showPage(page);
        return true;
    }

private:
    // The filled page comes to the front with its address book: the browser
    // that filled it may be a page of the main window itself, and it may
    // close on the way.
    static void showPage(TVqSmsSender *page)
    {
        TVqMainForm *main = mainFormOf(page->window());
        if (TVqCardListBrowser *book = addressBookOf(main); book && book->MsgSender() == page)
            main->DockPage(book, book->GroupTree());
    }
};

// "查看本次发送明细": what a job just sent, in a dialog of the sending
// window's colour, without the bars and commands of a records window.
void showJobDetails(QWidget *owner, TVqSentListBrowser *browser, const QString &filter)
{
    browser->setObjectName(u"JobDetailsBrowser"_s);
    browser->HideFilterBar();
    if (browser->NavigateBar)
        browser->NavigateBar->hide();
    browser->HideCloseButton();
    browser->ShowOneToOneReSend(false);
    browser->HideEditCommand();
    std::unique_ptr<QDialog> dialog(TVqUIHelper::CreateDialog(u"查看本次发送明细"_s, browser));
    dialog->setObjectName(u"JobDetailsDialog"_s);
    dialog->resize(SentRecordsWindowSize(360));
    if (owner) {
        QPalette pal = dialog->palette();
        pal.setColor(QPalette::Window, owner->palette().color(QPalette::Window));
        dialog->setPalette(pal);
    }
    browser->Load(filter);
    dialog->exec();
}

// A received-messages browser in a modal window of its own, 600 x 500 in
// the middle of the screen, loaded by `load`; freed when it closes.
void execReceiveWindow(QWidget *mainForm, const QString &name, const QString &title,
                       const std::function<void(TVqReceiveListBrowser *)> &load)
{
    QDialog window(mainForm);
    window.setObjectName(name);
    window.setWindowTitle(title);
    window.resize(600, 500);
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *browser = new TVqReceiveListBrowser(&window);
    browser->setObjectName(u"ReceiveListBrowser"_s);
    box->addWidget(browser);
    load(browser);
    if (QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.exec();
}

// The messages a manual receive stored: the newest `count`.
void showReceivedMessages(QWidget *mainForm, int count)
{
    execReceiveWindow(mainForm, u"ReceivedMessagesWindow"_s, u"接收短信"_s, [count](TVqReceiveListBrowser *browser) {
        browser->SpecifyFields = u"top "_s + QString::number(count) + u" *"_s;
        browser->Load(u" 1=1"_s);
    });
}

// "收信箱": the unread messages of the last 90 days, as its filter bar
// shows them ("未读", from 90 days ago to today), so that "查询" lists the
// same. Received messages are not typed in or edited, and its own boxes
// "全选" and "反选" do the marking.
void showInbox(QWidget *mainForm)
{
    execReceiveWindow(mainForm, u"InboxWindow"_s, u"收信箱"_s, [](TVqReceiveListBrowser *browser) {
        browser->HideListCommands();
        const QDate today = QDate::currentDate();
        browser->SearchUnread(today.addDays(-90), today);
    });
}

bool pickPhrase(QWidget *owner, QString &phrase)
{
    TVqPhraseListSelector picker(owner);
    if (!picker.Execute())
        return false;
    phrase = picker.Content();
    return true;
}

// The data layer's notices to the user (a "logs.mdb" archived for its size,
// a failed copy, the end of the background sender). Those of the scheduled
// message poller and sender come from their threads, which the main thread
// joins at a user switch or at quitting: their box is queued to the main
// thread, and the worker goes on at once.
void showDBMessage(const QString &text, const QString &caption)
{
    if (vq::IsMainThread()) {
        ShowInfoBox(text, caption);
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning().noquote() << caption << text;
        return;
    }
    QMetaObject::invokeMethod(app, [text, caption] { ShowInfoBox(text, caption); }, Qt::QueuedConnection);
}

void dock(QWidget *mainForm, TUIListBrowser *page)
{
    if (TVqMainForm *main = mainFormOf(mainForm)) {
        main->DockPage(page, page->NavigateBar);
        main->AddNestForm(main, page);
    } else {
        page->setWindowFlag(Qt::Window);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->show();
    }
}

// A browser the search helper makes from its class becomes a page of the
// main window.
void dockMadeBrowsers(QWidget *mainForm, TUISearchHelper *helper)
{
    if (!helper->BrowserPrototype)
        return;
    helper->BrowserPrototype = [made = helper->BrowserPrototype, mainForm = QPointer<QWidget>(mainForm)](QWidget *o) {
        TUIListBrowser *browser = made(o);
        if (mainForm)
            dock(mainForm, browser);
        return browser;
    };
}

// The search form in a "确定/取消" box of the main window's colour, 500 high:
// the box's OK stands for the form's own start and close buttons, so the
// match mode fills the bar below the options. True on OK; the form is back
// with the main window (hidden) when the box is gone.
bool execSearchDialog(QWidget *mainForm, const QString &caption, TUISearchHelper *helper)
{
    helper->HideStartAndClose();
    std::unique_ptr<QDialog> dialog(TVqUIHelper::CreateDialog(caption, helper));
    dialog->setObjectName(u"SearchDialog"_s);
    dialog->resize(dialog->width(), 500);
    if (mainForm) {
        QPalette pal = dialog->palette();
        pal.setColor(QPalette::Window, mainForm->palette().color(QPalette::Window));
        dialog->setPalette(pal);
        dialog->move(mainForm->frameGeometry().center() - dialog->rect().center());
    }
    const bool ok = dialog->exec() == QDialog::Accepted;
    helper->hide();
    helper->setParent(mainForm);
    return ok;
}

// A search of the sent records: on OK a window of its own, 600 high and as
// wide as the numbers, times and results of the rows need, in the middle of
// the screen, with the helper's kind of browser filled by the
// search. Its re-send closes it.
void searchSentRecords(QWidget *mainForm, std::unique_ptr<TUISearchHelper> helper)
{
    if (!execSearchDialog(mainForm, u"搜索发送记录"_s, helper.get()))
        return;
    QDialog window(mainForm);
    window.setObjectName(u"SentSearchResult"_s);
    window.resize(SentRecordsWindowSize(600));
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    TUIListBrowser *browser = helper->BrowserPrototype(&window);
    browser->setObjectName(u"SentListBrowser"_s);
    window.setWindowTitle(browser->Title());
    box->addWidget(browser);
    helper->SetBrowser(browser);
    RunShowingErrors([&] { helper->StartSearch(); });
    if (QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.exec();
}

// The queued reminders ("AutoSms") and the one-to-one sends ("OneToOne"):
// plain lists of the logs database with their time range, today's rows
// first. One view per command; a second click raises it.
void openTimeRangeView(QWidget *mainForm, const QString &loadMode)
{
    static QHash<QString, QPointer<TUIListBrowser>> open;
    if (TUIListBrowser *view = open.value(loadMode)) {
        dock(mainForm, view);
        return;
    }
    const bool autoSms = loadMode == u"AutoSms"_s;
    auto *view = new TUIListBrowser(mainForm);
    open.insert(loadMode, view);
    view->setObjectName(autoSms ? u"AutoRecordBrowser"_s : u"RepeatSendBrowser"_s);
    view->SetTitle(autoSms ? u"短信提醒记录"_s : u"一对一短信详细记录"_s);
    view->Database = vq::db::TVqDBHelper::Instance()->Logs();
    view->SetTable(&vq::db::LogTables(autoSms ? vq::db::LT_SMSRECORDS : vq::db::LT_SMSSENT));
    view->SetDefaultDisplayFields(autoSms ? QStringList{u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"定时时间"_s,
                                                        u"提醒类型"_s, u"发送结果"_s}
                                          : QStringList{u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s,
                                                        u"发送结果"_s});
    view->LoadMode = loadMode;
    view->ShowTimeRange(QDate::currentDate(), autoSms);
    view->HideEditCommand();
    view->DisableAdding();
    view->ShowOneToOneStyle(!autoSms);
    view->ShowOneToOneReSend(!autoSms);
    view->ShowReSendMarked(autoSms);
    const QString begin = view->TimeRangeStart();
    const QString end = view->TimeRangeEnd();
    dock(mainForm, view);
    if (autoSms)
        view->Load(u"定时时间>="_s + vq::db::QuotedStr(begin) + u" and 定时时间<="_s + vq::db::QuotedStr(end));
    else
        view->Load(u"提交时间>='"_s + begin + u"' and 提交时间<='"_s + end + u"' and 短信模式=\"一对一\" "_s);
}

} // namespace

void RegisterRecordWindows()
{
    ShellParts parts = SetShellParts({});
    parts.cardListBrowser = [](QWidget *owner) { return std::make_unique<CardListBrowserPart>(owner); };
    SetShellParts(std::move(parts));
    static SmsPageLink smsPage;
    vq::SetVqSmsSenderPage(&smsPage);

    vq::compose::SetPhraseHooks(
        pickPhrase,
        [](QWidget *owner, const QString &text) {
            TVqPhraseEditor editor(owner);
            editor.FAddPhrase = QStringLiteral("smsPageClick");
            editor.SetContent(text);
            editor.exec();
        });
    vq::mms::SetPhrasePicker(pickPhrase);
    vq::mms::SetPackageEditor([](QWidget *parent, const QString &path) { TVqMmsEditorDlg::Open(parent, path); });
    vq::db::SetDBMessageHandler(showDBMessage);
    // An edit's refused entry is told in the program's own error box, which
    // tests can see and answer.
    vq::ec::SetEditErrorHandler([](QWidget *, const QString &message) {
        vq::MessageBox(message, {}, QMessageBox::Critical, QMessageBox::Ok);
    });
    // The skin store's saves replace their files as every other file of the
    // program is replaced.
    vq::skin::SetFileReplacer(vq::platform::ReplaceFileWhole);
    vq::compose::SetSentDetailsViewer([](QWidget *owner, const QString &filter) {
        showJobDetails(owner, new TVqSentListBrowser(owner), filter);
    });
    vq::compose::SetMmsSentDetailsViewer([](QWidget *owner, const QString &filter) {
        showJobDetails(owner, new TVqMmsSentListBrowser(owner), filter);
    });
    vq::compose::SetGroupPicker(&TFrmGroupSelector::Pick);
    SetWindowOpener(ShellWindow::ReceivedMessages, [](QWidget *mainForm, const QString &count) {
        showReceivedMessages(mainForm, count.toInt());
    });
    TVqCardListBrowser::SetImportChooser(
        [](QWidget *owner, const QString &group) { return ExecuteImportChooser(owner, group); });
    SetWindowOpener(ShellWindow::ImportCards, [](QWidget *mainForm, const QString &) {
        // the group selected in the address book's tree is the import's first choice
        QString group;
        if (TVqCardListBrowser *book = addressBookOf(mainForm))
            group = book->SelectedPath();
        // the address book shows the groups the import may have added
        if (ExecuteImportChooser(mainForm, group) > 0 && vq::VqMainForm())
            vq::VqMainForm()->ReloadDefaultGroupTree();
    });
    SetWindowOpener(ShellWindow::PhraseBrowse, [](QWidget *mainForm, const QString &) {
        TVqMainForm *main = mainFormOf(mainForm);
        if (TVqPhraseListBrowser *open = ActivePhraseBrowser) {
            if (main)
                main->DockPage(open, open->GroupTree());
            open->raise();
            return;
        }
        auto *browser = new TVqPhraseListBrowser(mainForm);
        // phrases are not sent records: nothing to send one-to-one again,
        // and no group to copy them into
        browser->ShowOneToOneReSend(false);
        browser->mi_ListCopyTo->setVisible(false);
        if (main) {
            // its category tree takes the navigation pane, as the address
            // book's group tree does
            main->DockPage(browser, browser->GroupTree());
            main->AddNestForm(main, browser);
        } else {
            browser->setWindowFlag(Qt::Window);
            browser->setAttribute(Qt::WA_DeleteOnClose);
            browser->show();
        }
        browser->Load(QString());
    });
    SetWindowOpener(ShellWindow::PhraseSearch, [](QWidget *mainForm, const QString &) {
        auto helper = std::make_unique<TUISearchHelper>(mainForm);
        helper->setObjectName(u"PhraseSearchHelper"_s);
        helper->Database = vq::db::TVqDBHelper::Instance()->Data();
        helper->EditorPrototype = [](QWidget *o) -> TUIEditor * { return new TVqPhraseEditor(o); };
        helper->BrowserPrototype = [](QWidget *o) {
            auto *browser = new TUIListBrowser(o);
            browser->SetTitle(SPhraseSearchTitle);
            return browser;
        };
        // what the phrase library shows, unless the user chose other columns
        helper->DisplayFields = {u"短语内容"_s, u"所属类别"_s};
        helper->SetTable(&vq::db::BaseTables(vq::db::BT_PHRASES));
        dockMadeBrowsers(mainForm, helper.get());
        if (execSearchDialog(mainForm, SPhraseSearchTitle, helper.get()))
            RunShowingErrors([&] { helper->StartSearch(); });
    });
    SetWindowOpener(ShellWindow::AutoRecords,
                    [](QWidget *mainForm, const QString &) { openTimeRangeView(mainForm, u"AutoSms"_s); });
    SetWindowOpener(ShellWindow::RepeatSend,
                    [](QWidget *mainForm, const QString &) { openTimeRangeView(mainForm, u"OneToOne"_s); });
    SetWindowOpener(ShellWindow::PhraseNew, [](QWidget *mainForm, const QString &) {
        TVqPhraseEditor editor(mainForm);
        editor.exec();
    });

    SetWindowOpener(ShellWindow::SmsHistory, [](QWidget *mainForm, const QString &) {
        dock(mainForm, TUIHistory::OpenLive(mainForm));
    });
    SetWindowOpener(ShellWindow::MmsHistory, [](QWidget *mainForm, const QString &) {
        dock(mainForm, TUIMmsHistory::Open(mainForm));
    });
    SetWindowOpener(ShellWindow::ArchiveHistory, [](QWidget *mainForm, const QString &file) {
        dock(mainForm, TUIHistory::OpenArchive(mainForm, file));
    });
    SetWindowOpener(ShellWindow::Inbox, [](QWidget *mainForm, const QString &) { showInbox(mainForm); });
    SetWindowOpener(ShellWindow::SmsSentSearch, [](QWidget *mainForm, const QString &) {
        searchSentRecords(mainForm, std::make_unique<TVqSentSearchHelper>(mainForm));
    });
    SetWindowOpener(ShellWindow::MmsSentSearch, [](QWidget *mainForm, const QString &) {
        searchSentRecords(mainForm, std::make_unique<TVqMmsSentSearchHelper>(mainForm));
    });
    SetWindowOpener(ShellWindow::CardSearch, [](QWidget *mainForm, const QString &) {
        // custom fields added since the start are offered too
        bool ready = false;
        RunShowingErrors([&] {
            // a file that vanished meanwhile is said, not made again empty;
            // the search needs the address book's file alone
            using Helper = vq::db::TVqDBHelper;
            Helper::Instance()->Start(Helper::MissingFile::Refuse, Helper::Files::AddressBook);
            Helper::Instance()->Update(Helper::Files::AddressBook);
            ready = true;
        });
        if (!ready)
            return;
        auto helper = std::make_unique<TVqCardSearchHelper>(mainForm);
        // the search filters the address book itself: a second contact list
        // would bring a second SMS page
        TVqCardListBrowser *book = addressBookOf(mainForm);
        if (book)
            helper->SetBrowser(book);
        else
            dockMadeBrowsers(mainForm, helper.get());
        if (!execSearchDialog(mainForm, u"搜索通讯录"_s, helper.get()))
            return;
        RunShowingErrors([&] { helper->StartSearch(); });
        if (TVqCardListBrowser *b = addressBookOf(mainForm))
            mainFormOf(mainForm)->DockPage(b, b->GroupTree());
    });
    SetWindowOpener(ShellWindow::BirthdaySearch, [](QWidget *mainForm, const QString &) {
        TVqBrithdayDlg::Open(mainForm);
    });
    SetWindowOpener(ShellWindow::BirthdayRemind, [](QWidget *mainForm, const QString &) {
        TForm3::Execute(mainForm);
    });
    SetWindowOpener(ShellWindow::NewGroup, [](QWidget *mainForm, const QString &) {
        if (TVqCardListBrowser *book = addressBookOf(mainForm))
            book->GroupTree()->AddChildGroupClick();
    });
    SetWindowOpener(ShellWindow::NewCard, [](QWidget *mainForm, const QString &) {
        if (TVqCardListBrowser *book = addressBookOf(mainForm))
            book->AddNewCard();
    });
    SetWindowOpener(ShellWindow::ClearSmsPage, [](QWidget *, const QString &) {
        if (VqSmsSender)
            VqSmsSender->Clean();
    });

#ifndef NDEBUG
    QStringList empty;
    for (const auto &[seam, filled] : ProgramSeams())
        if (!filled)
            empty.append(seam);
    if (!empty.isEmpty())
        qFatal("Seams left empty at start-up: %s", qPrintable(empty.join(u", "_s)));
#endif
}

QList<std::pair<QString, bool>> ProgramSeams()
{
    QList<std::pair<QString, bool>> seams = vq::compose::PageSeams();
    ShellParts parts = SetShellParts({});
    seams.append({u"SetShellParts(cardListBrowser)"_s, bool(parts.cardListBrowser)});
    SetShellParts(std::move(parts));
    seams.append({u"SetVqSmsSenderPage"_s, vq::VqSmsSenderPage() != nullptr});
    seams.append({u"TVqCardListBrowser::SetImportChooser"_s, TVqCardListBrowser::HasImportChooser()});
    seams.append({u"db::SetDBMessageHandler"_s, vq::db::HasDBMessageHandler()});
    seams.append({u"ec::SetEditErrorHandler"_s, vq::ec::HasEditErrorHandler()});
    seams.append({u"skin::SetFileReplacer"_s, vq::skin::HasFileReplacer()});
    static const char *const windows[] = {"ImportCards",   "CardSearch",     "SmsHistory",     "MmsHistory",
                                          "ArchiveHistory", "SmsSentSearch",  "MmsSentSearch",  "Inbox",
                                          "AutoRecords",    "RepeatSend",     "PhraseBrowse",   "PhraseSearch",
                                          "PhraseNew",      "BirthdayRemind", "BirthdaySearch", "ClearSmsPage",
                                          "NewGroup",       "NewCard",        "ReceivedMessages"};
    static_assert(std::size(windows) == int(LastShellWindow) + 1, "a name for every window");
    for (int w = 0; w <= int(LastShellWindow); ++w)
        seams.append({u"SetWindowOpener(%1)"_s.arg(QLatin1StringView(windows[w])), HasWindowOpener(ShellWindow(w))});
    return seams;
}

} // namespace vq::shell
