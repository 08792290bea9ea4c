// SPDX-License-Identifier: GPL-3.0-or-later
// What a skin data component asks of the manager besides switching skins
// on and off: one window skinned afresh, the component of a window of its
// own and of the dialogs, nested parts, controls and menus of a skinned
// window, properties by name, the application icon, and the class map's
// embedded scroll bars.
#include "ActiveSkinFixture.h"
#include "SkinFixtures.h"
#include "SkinStore.h"
#include "WinSkinAttach.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"
#include "WinSkinMenu.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::skin;
using namespace vq::skin::test;

namespace {

// A skin of four borders: left `side` wide, right 5, title `title` high,
// bottom 4; strips numbered from `strip` so two skins tell apart.
QByteArray BorderSkin(int side, int title, int strip = 1)
{
    SkinBuilder b;
    b.text(u"[TitlebarSkin]\nSkinName=borders\n[Personality]\n"_s);
    for (const QString &border : {u"Left"_s, u"Right"_s, u"Top"_s, u"Bottom"_s})
        b.text(u"%1=%2.bmp\n%1Frame=2\n"_s.arg(border, border.toLower()));
    b.text(uR"([Colours]
ButtonFace=200,200,200
TitleTextActive=255,255,255
TitleTextNoActive=160,160,160
)"_s);
    b.bitmap(u"left.bmp"_s, frameStrip(strip, 2, side, 40));
    b.bitmap(u"right.bmp"_s, frameStrip(strip + 1, 2, 5, 40));
    b.bitmap(u"top.bmp"_s, stackedStrip(strip + 2, 2, 60, title));
    b.bitmap(u"bottom.bmp"_s, stackedStrip(strip + 3, 2, 60, 4));
    b.closeButton();
    return b.build();
}

std::unique_ptr<QMainWindow> MainWindow(const QString &title, QSize client = {300, 200})
{
    auto w = std::make_unique<QMainWindow>();
    w->menuBar()->addMenu(u"文件(&F)"_s)->addAction(u"退出(&X)"_s);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *edit = new QLineEdit;
    edit->setObjectName(u"edit"_s);
    layout->addWidget(edit);
    w->setCentralWidget(central);
    w->setWindowTitle(title);
    w->resize(client);
    return w;
}

class SkinManager : public ActiveSkinTest
{
protected:
    void SetUp() override
    {
        data.OnSkinChanged = [this](TSkinData *) { ++changed; };
        activate(BorderSkin(6, 24));
        changed = 0;
    }
    // A second component of the given type, registered with the manager
    // and holding a skin of its own (left border 9, title 30).
    std::unique_ptr<TSkinData> Component(TSkinFormType type, QObject *owner = nullptr)
    {
        auto d = std::make_unique<TSkinData>();
        d->SkinFormtype = type;
        d->SetOwner(owner);
        manager->AddSkinData(d.get());
        d->LoadFromStream(BorderSkin(9, 30, 11));
        EXPECT_FALSE(d->Empty);
        extra.push_back(d.get());
        return d;
    }
    // A window with a component of its own, switched on, and a plain one,
    // both shown.
    struct OwnAndPlain {
        std::unique_ptr<QMainWindow> own, plain;
        std::unique_ptr<TSkinData> onlyThis;
    };
    OwnAndPlain ShowOwnAndPlain()
    {
        OwnAndPlain w{MainWindow(u"专用"_s), MainWindow(u"普通"_s), nullptr};
        w.onlyThis = Component(sfOnlyThisForm, w.own.get());
        w.onlyThis->SetActive(true);
        settle();
        showActive(w.own.get());
        showActive(w.plain.get());
        return w;
    }
    void TearDown() override
    {
        for (TSkinData *d : extra)
            manager->RemoveSkinData(d);
        ActiveSkinTest::TearDown();
    }
    int changed = 0;
    std::vector<TSkinData *> extra;
};

} // namespace

TEST_F(SkinManager, ChangeFormSkinsOneWindowAfreshInAQueuedAction)
{
    auto a = MainWindow(u"甲"_s), b = MainWindow(u"乙"_s);
    showActive(a.get());
    showActive(b.get());
    QPointer<TSkinForm> oldA = manager->FindForm(a.get()), oldB = manager->FindForm(b.get());
    ASSERT_TRUE(oldA && oldB);
    EXPECT_EQ(oldA->FormBorder, sbsSizeable);
    const QSize client = a->contentsRect().size();

    // The window became one of fixed size: its frame has to be worked out again.
    a->setFixedSize(a->size());
    data.ChangeForm(a.get());
    EXPECT_TRUE(manager->ActionPending());
    EXPECT_EQ(manager->FindForm(a.get()), oldA.data()); // nothing before the timer
    settle();
    EXPECT_TRUE(oldA.isNull()); // the old skinner is gone
    TSkinForm *newA = manager->FindForm(a.get());
    ASSERT_NE(newA, nullptr);
    EXPECT_EQ(newA->FormBorder, sbsSingle);
    EXPECT_EQ(newA->bw, QMargins(6, 24, 5, 4));
    EXPECT_TRUE(a->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(a->contentsRect().size(), client);
    EXPECT_NE(newA->Controllist()->SkinnerOf(a->findChild<QWidget *>(u"edit"_s)), nullptr);
    // The other window keeps its skinner, and the skin did not change.
    EXPECT_EQ(manager->FindForm(b.get()), oldB.data());
    EXPECT_EQ(changed, 0);

    // A window that was left alone (the disable tag) is skinned once it may be.
    auto c = MainWindow(u"丙"_s);
    c->setProperty("tag", 99);
    showActive(c.get());
    EXPECT_EQ(manager->FindForm(c.get()), nullptr);
    c->setProperty("tag", 0);
    data.ChangeForm(c.get());
    settle();
    EXPECT_NE(manager->FindForm(c.get()), nullptr);
    EXPECT_EQ(changed, 0);
}

TEST_F(SkinManager, EachWindowTakesTheSkinOfItsComponent)
{
    auto own = MainWindow(u"专用"_s), plain = MainWindow(u"普通"_s);
    auto onlyThis = Component(sfOnlyThisForm, own.get());
    auto dialogs = Component(sfDialog);
    dialogs->LoadFromStream(BorderSkin(3, 20, 21));
    onlyThis->SetActive(true);
    settle();

    QMessageBox box(QMessageBox::Information, u"提示"_s, u"保存设置成功"_s, QMessageBox::Ok);
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    QDialog dialog;
    dialog.resize(200, 100);
    struct Case {
        const char *what;
        QWidget *window;
        TSkinData *expected;
        int left; // the left border width of that skin
    };
    for (const Case &c : {Case{"the component's own window", own.get(), onlyThis.get(), 9},
                          Case{"another main window", plain.get(), &data, 6},
                          Case{"a message box", &box, dialogs.get(), 3},
                          Case{"a ready-made file dialog", &files, dialogs.get(), 3},
                          Case{"a dialog of the program", &dialog, &data, 6}}) {
        SCOPED_TRACE(c.what);
        showActive(c.window);
        TSkinForm *f = manager->FindForm(c.window);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fsd, c.expected);
        EXPECT_EQ(f->bw.left(), c.left);
    }

    // Switching the component off gives its own window back, and that one only.
    onlyThis->SetActive(false);
    settle();
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    EXPECT_FALSE(own->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_NE(manager->FindForm(plain.get()), nullptr);
    EXPECT_NE(manager->FindForm(&box), nullptr);
    box.close();
    files.close();
    dialog.close();
}

TEST_F(SkinManager, SwitchingAWindowsOwnComponentOffLeavesTheOtherWindowsSkinned)
{
    auto [own, plain, onlyThis] = ShowOwnAndPlain();
    ASSERT_EQ(manager->FindForm(own.get())->fsd, onlyThis.get());

    onlyThis->SetActive(false);
    settle();
    EXPECT_TRUE(manager->Active());
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    // A window opened now still takes the main skin...
    auto later = MainWindow(u"后开"_s);
    showActive(later.get());
    ASSERT_NE(manager->FindForm(later.get()), nullptr);
    EXPECT_EQ(manager->FindForm(later.get())->fsd, &data);
    QDialog dialog;
    dialog.resize(200, 100);
    showActive(&dialog);
    EXPECT_NE(manager->FindForm(&dialog), nullptr);
    dialog.close();
    // ...while the switched-off component's window keeps the system look
    // when it is activated again.
    showActive(own.get());
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    EXPECT_FALSE(own->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_NE(manager->FindForm(plain.get()), nullptr);

    // With no other skin on, switching it off ends skinning altogether.
    data.SetActive(false);
    settle();
    onlyThis->SetActive(true);
    settle();
    ASSERT_NE(manager->FindForm(own.get()), nullptr);
    onlyThis->SetActive(false);
    settle();
    EXPECT_FALSE(manager->Active());
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    auto last = MainWindow(u"最后"_s);
    showActive(last.get());
    EXPECT_EQ(manager->FindForm(last.get()), nullptr);
}

TEST_F(SkinManager, AComponentThatGoesAwayLeavesTheManager)
{
    auto [own, plain, onlyThis] = ShowOwnAndPlain();
    ASSERT_EQ(manager->FindForm(own.get())->fsd, onlyThis.get());
    onlyThis.reset();
    // its window has the system look back; activated again it takes the
    // main skin, the component being no more
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    EXPECT_FALSE(own->windowFlags().testFlag(Qt::FramelessWindowHint));
    showActive(plain.get());
    showActive(own.get());
    ASSERT_NE(manager->FindForm(own.get()), nullptr);
    EXPECT_EQ(manager->FindForm(own.get())->fsd, &data);
}

TEST_F(SkinManager, OnlyThisFormComponentReskinsItsWindowAlone)
{
    auto [own, plain, onlyThis] = ShowOwnAndPlain();
    int ownChanges = 0;
    onlyThis->OnSkinChanged = [&](TSkinData *) { ++ownChanges; };
    // A new skin for the component from a skin store: reloaded through the
    // manager's queued action.
    TSkinStore store;
    store.Store().Add()->SetData(BorderSkin(12, 26, 31));
    onlyThis->LoadFromCollection(&store, 0);
    EXPECT_TRUE(manager->ActionPending());
    settle();
    EXPECT_EQ(ownChanges, 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(manager->FindForm(own.get())->bw, QMargins(12, 26, 5, 4));
    EXPECT_EQ(manager->FindForm(plain.get())->bw, QMargins(6, 24, 5, 4));
}

TEST_F(SkinManager, NestedPartsControlsAndMenusOfASkinnedWindow)
{
    auto w = MainWindow(u"窗口"_s);
    showActive(w.get());
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    TSkinControlList *list = f->Controllist();

    // A control added now is skinned at once when asked, not only on the next walk.
    auto *button = new QPushButton(u"确定"_s, w->centralWidget());
    data.UpdateSkinControl(w.get(), button);
    ASSERT_NE(list->SkinnerOf(button), nullptr);
    EXPECT_EQ(list->SkinnerOf(button)->kind(), TSkinKind::Button);
    // ...and taken away again: the button has its own look back.
    data.DeleteGraphicControl(w.get(), button);
    EXPECT_EQ(list->SkinnerOf(button), nullptr);
    for (QObject *o : button->children())
        EXPECT_EQ(dynamic_cast<TSkinControl *>(o), nullptr);

    // Menus made after the window was skinned.
    auto *menu = new QMenu(w.get());
    menu->addAction(u"复制"_s);
    data.UpdateMenu(w.get());
    EXPECT_NE(dynamic_cast<TSkinMenuStyle *>(menu->style()), nullptr);

    // A window that is not skinned, or nothing to nest: nothing happens.
    QWidget loose;
    auto *looseMenu = new QMenu(&loose);
    auto *looseEdit = new QLineEdit(&loose);
    data.UpdateMenu(&loose);
    data.UpdateSkinControl(&loose, looseEdit);
    data.AddNestForm(&loose, looseEdit);
    data.AddNestForm(w.get(), nullptr);
    EXPECT_EQ(dynamic_cast<TSkinMenuStyle *>(looseMenu->style()), nullptr);
    EXPECT_EQ(list->SkinnerOf(looseEdit), nullptr);
    EXPECT_FALSE(looseEdit->testAttribute(Qt::WA_SetStyle));

    // The menu-bar switch holds the frame back while it is off; switching it
    // on paints the frame and lays the bar out again.
    const QPoint onLeftBorder(2, w->height() / 2);
    EXPECT_EQ(w->grab().toImage().pixel(onLeftBorder), frameColour(1, 1));
    data.UpdateMainMenu(false);
    EXPECT_FALSE(data.MenuMsg);
    EXPECT_NE(w->grab().toImage().pixel(onLeftBorder), frameColour(1, 1));
    w->menuBar()->hide();
    data.UpdateMainMenu(true);
    EXPECT_TRUE(data.MenuMsg);
    EXPECT_EQ(w->grab().toImage().pixel(onLeftBorder), frameColour(1, 1));
    EXPECT_EQ(f->MenuHeight, 0);
    w->menuBar()->show();
    data.UpdateMainMenu(true);
    EXPECT_EQ(f->MenuHeight, w->menuBar()->sizeHint().height());
}

TEST_F(SkinManager, SkinFormTakesAChildWindowWithoutItsFrame)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *child = new QFrame;
    auto *inner = new QLineEdit(child);
    layout->addWidget(child);
    host.resize(300, 200);
    showActive(&host);
    EXPECT_EQ(manager->FindForm(&host), nullptr); // a plain widget is no window to skin
    EXPECT_EQ(manager->FindForm(child), nullptr);

    const QRect before = child->geometry();
    ASSERT_TRUE(data.SkinForm(child));
    TSkinForm *f = manager->FindForm(child);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->sMainMenu);
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(child->geometry(), before);
    EXPECT_EQ(child->contentsMargins(), QMargins());
    EXPECT_NE(f->Controllist()->SkinnerOf(inner), nullptr);
    EXPECT_EQ(child->palette().color(QPalette::Window), QColor(200, 200, 200));
    EXPECT_FALSE(data.SkinForm(child)); // never twice
    // The flag lasts for that call only: a child is not attached otherwise.
    auto *other = new QFrame(&host);
    EXPECT_FALSE(manager->AddForm(other));
    EXPECT_TRUE(manager->DeleteForm(child));
}

TEST_F(SkinManager, FormEventsComeBeforeAndAfterSkinning)
{
    QStringList events;
    data.OnBeforeSkinForm = [&](TSkinData *sender, QWidget *form, const QString &name) {
        EXPECT_EQ(sender, &data);
        events << u"before "_s + name + (manager->FindForm(form) && form->testAttribute(Qt::WA_SetPalette)
                                               ? u" skinned"_s
                                               : u""_s);
    };
    data.OnAfterSkinForm = [&](TSkinData *, QWidget *form, const QString &name) {
        events << u"after "_s + name + (form->palette().color(QPalette::Window) == QColor(200, 200, 200)
                                              ? u" skinned"_s
                                              : u""_s);
    };
    QDialog dialog;
    dialog.resize(200, 100);
    showActive(&dialog);
    EXPECT_EQ(events, (QStringList{u"before QDialog"_s, u"after QDialog skinned"_s}));
    events.clear();
    data.LoadFromStream(BorderSkin(8, 22));
    settle();
    EXPECT_EQ(events, QStringList{u"after QDialog skinned"_s});
    data.OnBeforeSkinForm = nullptr;
    data.OnAfterSkinForm = nullptr;
}

TEST_F(SkinManager, LoadedSettlesActiveAndTheMenuSwitches)
{
    // A main component stored active without a skin cannot stay active.
    TSkinData empty;
    empty.SetActive(true);
    EXPECT_TRUE(empty.Active());
    empty.Loaded();
    EXPECT_FALSE(empty.Active());
    EXPECT_FALSE(manager->ActionPending());
    EXPECT_FALSE(InSet(empty.SkinControls, xcMenuItem)); // the menu bar is skinned
    EXPECT_TRUE(InSet(empty.SkinControls, xcSystemMenu));
    manager->RemoveSkinData(&empty);

    // Without the menu-bar switch the system menu goes instead.
    TSkinData noBar;
    noBar.SkinControls = SetOf({xcMenuItem, xcSystemMenu, xcButton});
    noBar.Loaded();
    EXPECT_EQ(noBar.SkinControls, SetOf({xcMenuItem, xcButton}));
    manager->RemoveSkinData(&noBar);

    // A component of its own window, stored active: the window is skinned at once.
    auto own = MainWindow(u"专用"_s);
    showActive(own.get());
    TSkinForm *before = manager->FindForm(own.get());
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(manager->DeleteForm(own.get()));
    TSkinData onlyThis;
    onlyThis.SkinFormtype = sfOnlyThisForm;
    onlyThis.SetOwner(own.get());
    onlyThis.SetActive(true); // before a skin: nothing queued
    onlyThis.LoadFromStream(BorderSkin(9, 30, 11));
    EXPECT_FALSE(manager->ActionPending());
    onlyThis.Loaded();
    TSkinForm *f = manager->FindForm(own.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fsd, &onlyThis);
    EXPECT_EQ(f->bw.left(), 9);
    manager->RemoveSkinData(&onlyThis); // gives the window back
    EXPECT_EQ(manager->FindForm(own.get()), nullptr);
    EXPECT_EQ(manager->state(), 1);
}

TEST_F(SkinManager, ThreadsAreRecordedOnce)
{
    data.InstallThread(7);
    data.InstallThread(7);
    data.InstallThread(9);
    EXPECT_EQ(manager->Threadlist(), (std::vector<quint64>{7, 9}));
    data.UnInstallThread(7);
    data.UnInstallThread(42);
    EXPECT_EQ(manager->Threadlist(), std::vector<quint64>{9});
    data.UnInstallThread(9);
}

TEST_F(SkinManager, OneCaptionButtonHintAtATime)
{
    auto w = MainWindow(u"窗口"_s);
    showActive(w.get());
    const QRect at(w->mapToGlobal(QPoint(100, 5)), QSize(16, 16));
    data.ActivateHint(at, u"Close"_s);
    EXPECT_TRUE(data.IsHint());
    ASSERT_TRUE(vq::test::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), u"Close"_s);
    data.ActivateHint(at, u"Minimize"_s); // one is showing: no other
    EXPECT_EQ(QToolTip::text(), u"Close"_s);
    data.HideHint();
    EXPECT_FALSE(data.IsHint());
    ASSERT_TRUE(vq::test::waitUntil([] { return !QToolTip::isVisible(); }));

    data.Options &= ~SetOf({xoCaptionButtonHint});
    data.ActivateHint(at, u"Close"_s);
    EXPECT_FALSE(data.IsHint());
    QApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(SkinDataHelpers, ChangePropertySetsEnumerationsByName)
{
    QFrame frame;
    QLineEdit edit;
    struct Case {
        const char *what;
        QObject *control;
        const char *prop, *value;
        bool set;
    };
    for (const Case &c : {Case{"frame shape", &frame, "frameShape", "Box", true},
                          Case{"echo mode", &edit, "echoMode", "Password", true},
                          Case{"an unknown value", &frame, "frameShadow", "Deep", false},
                          Case{"not an enumeration", &edit, "text", "Password", false},
                          Case{"a set of flags", &edit, "alignment", "AlignRight", false},
                          Case{"no such property", &edit, "Caption", "x", false},
                          Case{"no control", nullptr, "frameShape", "Box", false}}) {
        EXPECT_EQ(TSkinData::ChangeProperty(c.control, QString::fromLatin1(c.prop), QString::fromLatin1(c.value)),
                  c.set)
            << c.what;
    }
    EXPECT_EQ(frame.frameShape(), QFrame::Box);
    EXPECT_EQ(frame.frameShadow(), QFrame::Plain);
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

TEST(SkinDataHelpers, AppIconOnTheKeyColour)
{
    TSkinData sd;
    const QImage before = sd.SysIcon;
    QApplication::setWindowIcon(QIcon());
    sd.GetAppIcon();
    EXPECT_EQ(sd.SysIcon, before); // no icon: unchanged

    // A red square in the middle of a clear 32 x 32 icon.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.fillRect(8, 8, 16, 16, Qt::red);
    }
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    sd.GetAppIcon();
    QApplication::setWindowIcon(QIcon());
    ASSERT_EQ(sd.SysIcon.size(), QSize(16, 16));
    EXPECT_EQ(sd.SysIcon.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_EQ(sd.SysIcon.pixel(15, 15), qRgb(255, 0, 255));
    EXPECT_EQ(sd.SysIcon.pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(sd.SysIcon.pixel(5, 10), qRgb(255, 0, 0));
    EXPECT_EQ(sd.SysIcon.pixel(2, 10), qRgb(255, 0, 255));
}

namespace {

// A control of another library whose scroll bars are child controls.
class TVqEmbedHost : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace

TEST(SkinClassMap, EmbedScrollbarSkinsTheScrollingChildrenOnly)
{
    struct Case {
        const char *what;
        bool scrollSwitch;
        QStringList skinned; // object names with a scroll-bar skinner
    };
    for (const Case &c : {Case{"switch on", true, {u"memo"_s, u"list"_s, u"area"_s}},
                          Case{"switch off", false, {}}}) {
        SCOPED_TRACE(c.what);
        TSkinData sd;
        sd.SetSkin3rd({u"tvqembedhost=EmbedScrollbar"_s});
        if (!c.scrollSwitch)
            sd.SkinControls &= ~SetOf({xcScrollbar});
        QWidget root;
        auto *host = new TVqEmbedHost(&root);
        host->setObjectName(u"host"_s);
        const auto named = [](QWidget *w, const QString &name) {
            w->setObjectName(name);
            return w;
        };
        named(new QPlainTextEdit(host), u"memo"_s);
        named(new QListWidget(host), u"list"_s);
        auto *area = static_cast<QScrollArea *>(named(new QScrollArea(host), u"area"_s));
        named(new QPushButton(host), u"button"_s);
        named(new QLineEdit(host), u"edit"_s);
        named(new QPlainTextEdit(host), u"tagged"_s)->setProperty("tag", 99);
        auto *box = named(new QFrame(host), u"box"_s);
        named(new QPlainTextEdit(box), u"deeper"_s); // not a child of the host itself
        auto *inner = new QWidget;
        named(new QPushButton(inner), u"scrolledButton"_s);
        area->setWidget(inner);

        TSkinControlList list(&sd);
        list.InitControls(&root);
        QStringList skinned;
        for (TSkinControl *s : list.Controllist()) {
            EXPECT_EQ(s->kind(), TSkinKind::Scrollbar) << s->control()->objectName().toStdString();
            skinned << s->control()->objectName();
        }
        EXPECT_EQ(skinned, c.skinned);
        list.InitControls(&root); // a second walk adds nothing
        EXPECT_EQ(list.Controllist().size(), c.skinned.size());
    }
}

#include "test_SkinManager.moc"
