// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinManage.h"

#include "WinSkinMenu.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTimerEvent>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

TSkinManage *g_instance = nullptr;

int TagOf(const QObject *o)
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

void TSkinManage::DropDead()
{
    if (FState == 4)
        return;
    for (auto it = Flist.begin(); it != Flist.end();) {
        if (!(*it)->Window()) {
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
    if (qobject_cast<QMessageBox *>(window))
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
    if (FindForm(window) || !IsSkinnableWindow(window))
        return false;
    // The skip tag is the component's own, not a fixed number.
    const int disableTag = MainData ? MainData->DisableTag : 99;
    if (TagOf(window) == disableTag)
        return false;
    const QString cls = QString::fromLatin1(window->metaObject()->className());
    if (cls.contains(u"TcxPopupEditPopupWindow"_s) || cls.contains(u"TTERenderWindow"_s))
        return false;
    if (!SkinQuestion(window))
        return false;
    TSkinData *data = ChooseData(window);
    if (!data || data->Empty)
        return false;
    auto *form = new TSkinForm(window, data, PlatformCanSkinFrames());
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

void TSkinManage::AddPopMenu(QMenu *menu)
{
    if (!active || !menu)
        return;
    TSkinData *data = MainData ? MainData : (Dlist.empty() ? nullptr : Dlist.front());
    if (!data || data->Empty || !InSet(data->SkinControls, xcPopupMenu))
        return;
    if (TagOf(menu) == data->DisableTag)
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
        if (auto *m = qobject_cast<QMenu *>(w))
            AddPopMenu(m);
}

void TSkinManage::RunAction()
{
    timer.stop();
    TSkinData *data = UpdateData;
    if (!data)
        return;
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
        else if (static_cast<QWidget *>(watched)->isWindow())
            AddForm(static_cast<QWidget *>(watched));
        else if (TSkinForm *form = FindForm(static_cast<QWidget *>(watched)->window()))
            form->ChildAdded(static_cast<QWidget *>(watched)); // a control added to a skinned window
        break;
    case QEvent::ParentChange:
        // A widget moved into a skinned window after it was first shown.
        if (active && watched->isWidgetType() && !static_cast<QWidget *>(watched)->isWindow())
            if (TSkinForm *form = FindForm(static_cast<QWidget *>(watched)->window()))
                form->ChildAdded(static_cast<QWidget *>(watched));
        break;
    case QEvent::Show:
        // A window polished before the skin came on, shown where nothing
        // activates it (no window manager): skinned as it shows.
        if (active && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() &&
            !qobject_cast<QMenu *>(watched))
            AddForm(static_cast<QWidget *>(watched));
        break;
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
