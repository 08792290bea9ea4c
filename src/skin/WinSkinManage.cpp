// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinManage.h"

#include "WinSkinAttach.h"
#include "WinSkinMenu.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

TSkinManage *g_instance = nullptr;

int TagProperty(const QObject *o)
{
    const QVariant v = o->property("tag");
    return v.isValid() ? v.toInt() : 0;
}

// Main windows, dialogs and message boxes; not tool windows, pop-ups,
// tool tips or splash screens.
bool IsSkinnableWindow(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return qobject_cast<const QMainWindow *>(w) || qobject_cast<const QDialog *>(w);
}

// The toolkit's message box and its other ready-made dialogs: the windows
// a dialog skin is for.
bool IsStandardDialog(const QWidget *w)
{
    for (const char *cls : {"QMessageBox", "QFileDialog", "QInputDialog", "QColorDialog", "QFontDialog",
                            "QProgressDialog", "QErrorMessage"})
        if (w->inherits(cls))
            return true;
    return false;
}

} // namespace

TSkinManage *TSkinManage::Instance()
{
    if (!g_instance) {
        g_instance = new TSkinManage;
        TSkinData::SetManager(g_instance);
    }
    return g_instance;
}

TSkinManage::TSkinManage() : QObject(QCoreApplication::instance())
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TSkinManage::~TSkinManage()
{
    FState = 4;
    active = false;
    timer.stop();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    for (TSkinForm *f : Flist)
        delete f;
    Flist.clear();
    if (TSkinData::Manager() == this)
        TSkinData::SetManager(nullptr);
    if (g_instance == this)
        g_instance = nullptr;
}

void TSkinManage::AddSkinData(TSkinData *data)
{
    if (std::find(Dlist.begin(), Dlist.end(), data) != Dlist.end())
        return; // registered already
    Dlist.push_back(data);
    if (!MainData && data->SkinFormtype == sfMainform)
        MainData = data;
}

void TSkinManage::RemoveSkinData(TSkinData *data)
{
    std::erase(Dlist, data);
    if (MainData == data) {
        MainData = nullptr;
        for (TSkinData *d : Dlist)
            if (d->SkinFormtype == sfMainform) {
                MainData = d;
                break;
            }
    }
    if (UpdateData == data)
        UpdateData = nullptr;
    // Skinners of a component that goes away give their windows back.
    for (auto it = Flist.begin(); it != Flist.end();) {
        if ((*it)->fsd == data) {
            (*it)->UnSubclass();
            delete *it;
            it = Flist.erase(it);
        } else {
            ++it;
        }
    }
    if (menuStyleData == data) {
        RemovePopMenus();
        delete menuStyle;
        menuStyleData = nullptr;
    }
}

void TSkinManage::DeleteSysbtn(TSkinData *data)
{
    for (TSkinForm *f : Flist)
        if (f->fsd == data)
            f->DeleteSysbtn();
}

void TSkinManage::QueueAction(int code, int delayMs)
{
    action = code;
    if (FState != 0) {
        timer.start(delayMs, this);
        return;
    }
    // Nothing shown yet: the windows are attached as they come.
    if (code == 1)
        active = true;
    else if (code == 2)
        active = false;
}

TSkinForm *TSkinManage::FindForm(const QWidget *window) const
{
    for (TSkinForm *f : Flist)
        if (f->Window() == window)
            return f;
    return nullptr;
}

TSkinForm *TSkinManage::FormOf(QWidget *w) const
{
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(p))
            if (TSkinForm *f = FindForm(p))
                return f;
    return FindForm(w->window());
}

void TSkinManage::SetMdiFrame(QWidget *frame, QWidget *area)
{
    mdiForm = frame;
    clienthwnd = area;
}

int TSkinManage::GetMDIChildNum() const
{
    return int(std::count_if(Flist.begin(), Flist.end(),
                             [](const TSkinForm *f) { return f->FormStyle == sfsMDIChild; }));
}

void TSkinManage::DropDead()
{
    if (FState == 4)
        return;
    for (auto it = Flist.begin(); it != Flist.end();) {
        if (!(*it)->Window() || (*it)->Skinstate == 6) {
            delete *it;
            it = Flist.erase(it);
        } else {
            ++it;
        }
    }
}

bool TSkinManage::SkinQuestion(QWidget *window) const
{
    if (!MainData)
        return true;
    const QString cls = QString::fromLatin1(window->metaObject()->className());
    const QString lower = cls.toLower();
    if ((lower.contains(u"preview"_s) || window->objectName().toLower().contains(u"preview"_s)) &&
        !InSet(MainData->Options, xoPreview))
        return false;
    bool doSkin = true;
    return MainData->DoFormSkin(cls, doSkin);
}

TSkinData *TSkinManage::ChooseData(QWidget *window) const
{
    // A window with a component of its own takes that one's skin, and only
    // while that component is on.
    for (auto it = Dlist.rbegin(); it != Dlist.rend(); ++it)
        if ((*it)->SkinFormtype == sfOnlyThisForm && (*it)->Owner() == window)
            return (*it)->Active() ? *it : nullptr;
    if (IsStandardDialog(window))
        for (auto it = Dlist.rbegin(); it != Dlist.rend(); ++it)
            if ((*it)->SkinFormtype == sfDialog)
                return *it;
    for (auto it = Dlist.rbegin(); it != Dlist.rend(); ++it)
        if ((*it)->SkinFormtype == sfMainform)
            return *it;
    return Dlist.empty() ? nullptr : Dlist.front();
}

bool TSkinManage::AddForm(QWidget *window)
{
    if (!active || !window)
        return false;
    DropDead();
    // A child window only when asked for it (SkinWindowNow) or when it is
    // a child of an MDI area.
    const bool mdiChild = qobject_cast<QMdiSubWindow *>(window) != nullptr;
    const bool child = !window->isWindow() && !mdiChild;
    if (FindForm(window) || (child ? !skinchildform : !mdiChild && !IsSkinnableWindow(window)))
        return false;
    // The skip tag is the component's own, not a fixed number.
    const int disableTag = MainData ? MainData->DisableTag : 99;
    if (TagProperty(window) == disableTag)
        return false;
    const QString cls = QString::fromLatin1(window->metaObject()->className());
    if (cls.contains(u"TcxPopupEditPopupWindow"_s) || cls.contains(u"TTERenderWindow"_s))
        return false;
    if (!SkinQuestion(window))
        return false;
    TSkinData *data = ChooseData(window);
    if (!data || data->Empty)
        return false;
    // A child window keeps its frame: only its controls take the skin.
    auto *form = new TSkinForm(window, data, PlatformCanSkinFrames() && !child);
    Flist.push_back(form);
    // The skinner is the connection's context: once it is freed (the skin
    // switched off) the connection goes with it, so a later skinner that
    // happens to get the same address is never taken for this one.
    connect(window, &QObject::destroyed, form, [this, form] {
        const auto it = std::find(Flist.begin(), Flist.end(), form);
        if (it != Flist.end()) {
            Flist.erase(it);
            delete form;
        }
    });
    form->InitWindow();
    return true;
}

bool TSkinManage::DeleteForm(QWidget *window)
{
    if (FState == 4)
        return false;
    TSkinForm *f = FindForm(window);
    if (!f)
        return false;
    f->UnSubclass();
    std::erase(Flist, f);
    delete f;
    return true;
}

void TSkinManage::AddNestForm(QWidget *parent, QWidget *nested)
{
    if (!nested || !parent)
        return;
    TSkinForm *f = FindForm(parent->window());
    if (!f)
        return;
    f->InitNestform(nested);
    for (QMenu *m : nested->findChildren<QMenu *>())
        AddPopMenu(m);
}

bool TSkinManage::SkinWindowNow(QWidget *window)
{
    skinchildform = true;
    const bool attached = AddForm(window);
    skinchildform = false;
    return attached;
}

void TSkinManage::UpdateSkinControl(QWidget *form, QWidget *control)
{
    TSkinForm *f = form ? FindForm(form) : nullptr;
    if (!f || !f->Controllist())
        return;
    if (!control) {
        f->InitControls();
        return;
    }
    f->Controllist()->AddComp(control);
    f->Controllist()->InitControls(control);
}

void TSkinManage::DeleteGraphicControl(QWidget *form, QWidget *control)
{
    if (!form || !control)
        return;
    for (TSkinForm *f : Flist)
        if (f->Window() == form && f->Controllist())
            f->Controllist()->FreeControl(control);
}

void TSkinManage::UpdateMenu(QWidget *form)
{
    if (!form || !FindForm(form))
        return;
    for (QMenu *m : form->findChildren<QMenu *>())
        AddPopMenu(m);
}

void TSkinManage::UpdateMainMenus(TSkinData *data)
{
    for (TSkinForm *f : FormsOf(data))
        f->UpdateMainMenu();
}

void TSkinManage::InstallThread(quint64 threadId)
{
    if (std::find(threads.begin(), threads.end(), threadId) == threads.end())
        threads.push_back(threadId);
}

void TSkinManage::UnInstallThread(quint64 threadId) { std::erase(threads, threadId); }

void TSkinManage::ShowHint(QPoint at, const QString &hint)
{
    // over the window under the point, so the hint belongs to it
    QToolTip::showText(at, hint, QApplication::widgetAt(at));
}

void TSkinManage::HideHint() { QToolTip::hideText(); }

std::vector<TSkinForm *> TSkinManage::FormsOf(const TSkinData *data) const
{
    std::vector<TSkinForm *> forms;
    for (TSkinForm *f : Flist)
        if (f->fsd == data)
            forms.push_back(f);
    return forms;
}

void TSkinManage::ReskinWindow(QWidget *window)
{
    if (!window)
        return;
    if (TSkinForm *f = FindForm(window)) {
        f->UnSubclass();
        f->Skinstate = 6; // finished: the drop below frees it
        DropDead();
    }
    AddForm(window);
}

bool TSkinManage::OtherSkinOn(const TSkinData *data) const
{
    return std::any_of(Dlist.begin(), Dlist.end(),
                       [data](const TSkinData *d) { return d != data && d->Active() && !d->Empty; });
}

void TSkinManage::RunOnlyThisFormAction(TSkinData *data)
{
    switch (action) {
    case 1:
        active = true;
        // Its window is skinned now when it is on the screen already.
        if (auto *owner = qobject_cast<QWidget *>(data->Owner()); owner && owner->isVisible() && owner->isWindow())
            AddForm(owner);
        break;
    case 2: {
        // Its window goes back to the system look; the other windows are
        // still skinned, and new ones too, while another component is on.
        active = OtherSkinOn(data);
        DropDead();
        const std::vector<TSkinForm *> forms = FormsOf(data);
        if (!forms.empty()) {
            TSkinForm *f = forms.back();
            f->UnSubclass();
            std::erase(Flist, f);
            delete f;
        }
        break;
    }
    case 3: {
        DropDead();
        const std::vector<TSkinForm *> forms = FormsOf(data);
        if (!forms.empty()) {
            forms.front()->DeleteSysbtn();
            forms.front()->SkinChange();
        }
        break;
    }
    case 6:
        DropDead();
        break;
    default:
        break;
    }
}

void TSkinManage::AddPopMenu(QMenu *menu)
{
    if (!active || !menu)
        return;
    TSkinData *data = MainData ? MainData : (Dlist.empty() ? nullptr : Dlist.front());
    if (!data || data->Empty || !InSet(data->SkinControls, xcPopupMenu))
        return;
    if (TagProperty(menu) == data->DisableTag)
        return;
    if (!menuStyle || menuStyleData != data) {
        delete menuStyle;
        menuStyle = new TSkinMenuStyle(data);
        menuStyle->setParent(this);
        menuStyleData = data;
    }
    if (menu->style() == menuStyle)
        return;
    menu->setStyle(menuStyle);
    Mlist.emplace_back(menu);
}

void TSkinManage::RemovePopMenus()
{
    for (const QPointer<QMenu> &m : Mlist)
        if (m && m->style() == menuStyle)
            m->setStyle(nullptr);
    Mlist.clear();
}

void TSkinManage::SkinAllWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->isVisible())
            AddForm(w);
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<QMdiSubWindow *>(w) && w->isVisible())
            AddForm(w);
    for (QWidget *w : QApplication::allWidgets())
        if (auto *m = qobject_cast<QMenu *>(w))
            AddPopMenu(m);
}

void TSkinManage::RunAction()
{
    timer.stop();
    TSkinData *data = UpdateData;
    if (!data)
        return;
    if (data->SkinFormtype == sfOnlyThisForm) {
        // Only the component's own window is concerned.
        RunOnlyThisFormAction(data);
        UpdateData = nullptr;
        data->DoSkinChanged();
        return;
    }
    switch (action) {
    case 1:
        active = true;
        DropDead();
        SkinAllWindows();
        break;
    case 2: {
        active = false;
        DropDead();
        const std::vector<TSkinForm *> forms = std::exchange(Flist, {});
        for (TSkinForm *f : forms) {
            f->UnSubclass();
            delete f;
        }
        RemovePopMenus();
        break;
    }
    case 3:
        DropDead();
        for (TSkinForm *f : Flist)
            if (f->fsd == data)
                f->DeleteSysbtn();
        for (TSkinForm *f : Flist)
            if (f->fsd == data)
                f->SkinChange();
        if (menuStyle)
            menuStyle->Invalidate();
        for (const QPointer<QMenu> &m : Mlist)
            if (m)
                m->update();
        break;
    case 6:
        DropDead();
        break;
    case 7:
        // One window skinned afresh; not a change of the skin.
        ReskinWindow(lpara);
        return;
    default:
        break;
    }
    UpdateData = nullptr;
    data->DoSkinChanged();
}

void TSkinManage::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timer.timerId())
        RunAction();
}

bool TSkinManage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (!active || !watched->isWidgetType())
            break;
        if (auto *menu = qobject_cast<QMenu *>(watched))
            AddPopMenu(menu);
        else if (static_cast<QWidget *>(watched)->isWindow() || qobject_cast<QMdiSubWindow *>(watched))
            AddForm(static_cast<QWidget *>(watched));
        else if (TSkinForm *form = FormOf(static_cast<QWidget *>(watched)))
            form->ChildAdded(static_cast<QWidget *>(watched)); // a control added to a skinned window
        break;
    case QEvent::ParentChange:
        // A widget moved into a skinned window after it was first shown.
        if (active && watched->isWidgetType() && !static_cast<QWidget *>(watched)->isWindow())
            if (TSkinForm *form = FormOf(static_cast<QWidget *>(watched)))
                form->ChildAdded(static_cast<QWidget *>(watched));
        break;
    case QEvent::Show: {
        auto *window = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        if (!window || !window->isWindow() || qobject_cast<QMenu *>(watched))
            break;
        // A window polished before the skin came on, shown where nothing
        // activates it (no window manager): skinned as it shows.
        if (active)
            AddForm(window);
        break;
    }
    case QEvent::ShowToParent: {
        // Every window opens inside the screen it is on, wherever its owner
        // put it: once shown, after what the window itself does as it shows
        // (a dialog centring itself, a size taken from the settings).
        // Pop-ups and tips place themselves.
        auto *window = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        if (window && window->isWindow() && !qobject_cast<QMenu *>(watched) && window->windowType() != Qt::Popup &&
            window->windowType() != Qt::ToolTip)
            KeepWindowOnScreen(window);
        break;
    }
    case QEvent::WindowActivate:
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            break;
        if (FState == 0)
            FState = 1;
        AddForm(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return false;
}

} // namespace vq::skin
