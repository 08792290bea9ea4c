// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Lock.h"

#include "DialogLook.h"
#include "ui_Base.h"
#include "ui_ui_Lock.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

QPointer<TFormLock> g_showing;
vq::SharedText g_unlockPassword;

const QColor LockColor(213, 222, 242);

// A plain curtain over the whole of one window while the screen is locked:
// nothing of the window shows, and the window keeps its state underneath, so
// it is back as it was when the curtain goes.
class TLockCurtain : public QWidget
{
public:
    explicit TLockCurtain(QWidget *window) : QWidget(window)
    {
        setObjectName(u"LockCurtain"_s);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LockColor); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent()) {
            if (event->type() == QEvent::Resize) {
                setGeometry(parentWidget()->rect());
            } else if (event->type() == QEvent::ChildAdded
                       && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
                // a control added to the window later stays under the curtain
                QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// The curtains over every window of the program but the lock and what
// belongs to it, for as long as the object lives; a window that shows
// meanwhile gets one too. Message boxes stay readable: they tell, they hold
// no data, and one may have to be answered.
class TLockCurtains : public QObject
{
public:
    explicit TLockCurtains(const QWidget *lock) : FLock(lock)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            Cover(w);
        qApp->installEventFilter(this);
    }
    ~TLockCurtains() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<TLockCurtain> &c : std::as_const(FCurtains))
            delete c.data();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            Cover(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void Cover(QWidget *w)
    {
        if (!w->isWindow() || !w->isVisible() || w->windowType() == Qt::Desktop || qobject_cast<QMessageBox *>(w))
            return;
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p == FLock)
                return;
        for (const QObject *child : w->children())
            if (dynamic_cast<const TLockCurtain *>(child))
                return;
        FCurtains.append(new TLockCurtain(w));
    }

    const QWidget *FLock;
    QList<QPointer<TLockCurtain>> FCurtains;
};

} // namespace

TFormLock::TFormLock(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TFormLock>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 277, 152, 12, QColor(213, 222, 242), Qt::WindowStaysOnTopHint);
    QPalette white = ui->Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Panel1->setPalette(white);
    const QIcon icon = QIcon::fromTheme(u"system-lock-screen"_s, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    ui->Image1->setPixmap(icon.pixmap(33, 33));
    connect(ui->btnUnLock, &QPushButton::clicked, this, &TFormLock::btnUnLockClick);
    connect(ui->edtPass, &QLineEdit::returnPressed, this, &TFormLock::btnUnLockClick);
}

TFormLock::~TFormLock() = default;

void TFormLock::SetUnlockPassword(const QString &password)
{
    g_unlockPassword = password;
}

QString TFormLock::UnlockPassword()
{
    // Before any login there is no other password than the current one.
    const QString last = g_unlockPassword();
    return last.isEmpty() ? CurrentPassword() : last;
}

TFormLock *TFormLock::Showing()
{
    return g_showing.data();
}

bool TFormLock::ShouldLock(qint64 idleMilliseconds)
{
    return SystemConfig.bAutoLock && idleMilliseconds >= qint64(SystemConfig.iLockWaitTime) * 60000 && !g_showing;
}

bool TFormLock::LockWhenIdle(QWidget *owner)
{
    return ShouldLock(IdleMilliseconds()) && ShowLock(owner);
}

bool TFormLock::ShowLock(QWidget *owner)
{
    if (g_showing)
        return false;
    TFormLock lock(owner);
    lock.FCentreOn = owner ? owner->window() : nullptr;
    g_showing = &lock;
    {
        const TLockCurtains curtains(&lock);
        lock.exec();
    }
    g_showing = nullptr;
    return true;
}

void TFormLock::CentreOnOwner()
{
    if (!FCentreOn)
        return;
    QRect at(QPoint(0, 0), size());
    at.moveCenter(FCentreOn->geometry().center());
    setGeometry(at);
}

void TFormLock::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placed as it shows, not before: a skin gives the window its frame as
    // it is polished or shown, and the frame makes it larger.
    if (!event->spontaneous())
        CentreOnOwner();
}

void TFormLock::btnUnLockClick()
{
    done(Accepted);
}

void TFormLock::done(int result)
{
    if (result != Accepted)
        return; // the close button, Alt+F4 and Escape leave it locked
    if (ui->edtPass->text() != UnlockPassword()) {
        ShowInfoBox(u"密码错误!"_s, vq::ApplicationTitle());
        ui->edtPass->clear();
        ui->edtPass->setFocus();
        return;
    }
    QDialog::done(Accepted);
}

void TFormLock::reject()
{
    // Refused: only the password opens the lock.
}
