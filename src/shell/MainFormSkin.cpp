// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's skin loading and skin menu, and the splash picture.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "ProgramFolder.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// Skins

void TVqMainForm::RefreshSkin()
{
    // The stored name is a path relative to the Skins folder, such as "Blue\a.skn". An empty name
    // would make the path the folder itself, so it counts as no skin and ends in the plain look.
    const QString name = ReadClientString(ClientIni::SkinName);
    const QString path = vq::platform::nativePath(AppPath + u"Skins\\"_s + name);
    const bool exists = !name.isEmpty() && QFileInfo(path).isFile();
    if (exists && FSkinData->LoadFromFile(path)) {
        if (!FSkinData->Active())
            FSkinData->SetActive(true);
    } else {
        FSkinData->SetActive(false);
        // A skin that is there but cannot be used was shown its message once;
        // the plain look becomes the choice, so later starts say nothing.
        if (exists)
            SetSkin(QString());
    }
}

// Stores the choice and changes nothing on screen: callers that want it seen call RefreshSkin
// afterwards. RefreshSkin can therefore call this itself without recursion.
void TVqMainForm::SetSkin(const QString &fileName)
{
    QString name = fileName;
    const qsizetype amp = name.indexOf(u'&');
    if (amp >= 0)
        name.remove(amp, 1);
    WriteClientString(ClientIni::SkinName, name);
}

// Calls itself for each subfolder with that folder's new submenu as parent. The entry for the
// system look is added only when the parent is nmuSkin, so submenus don't repeat it.
void TVqMainForm::FindAllSkin(QMenu *parent, const QString &folder)
{
    // Only skin files are offered: anything else in the folder is no skin.
    const QDir dir(vq::platform::nativePath(folder));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDir::Name | QDir::DirsFirst);
    // Paths are taken from the Skins root at every depth, not from the folder being read:
    // Skins/Blue/a.skn becomes "Blue\a.skn", which RefreshSkin can append to "Skins\".
    const QDir skins(vq::platform::nativePath(AppPath + u"Skins/"_s));
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            FindAllSkin(AddMenu(parent, entry.fileName()), entry.filePath());
        } else if (entry.suffix().compare(u"skn"_s, Qt::CaseInsensitive) == 0) {
            QString relative = skins.relativeFilePath(entry.filePath());
            relative.replace(u'/', u'\\');
            AddSkinMenu(parent, entry.completeBaseName(), relative);
        }
    }
    if (parent == ui->nmuSkin) {
        // The way back to the system's own frames and menus.
        parent->addSeparator();
        QAction *native = parent->addAction(u"系统默认外观"_s);
        native->setObjectName(u"mi_NativeLook"_s);
        connect(native, &QAction::triggered, this, [this] {
            SetSkin(QString());
            RefreshSkin();
        });
    }
}

QMenu *TVqMainForm::AddMenu(QMenu *parent, const QString &caption)
{
    // QMenu reads a single "&" as a shortcut mark, so each one is doubled to show as itself.
    QString text = caption;
    text.replace(u"&"_s, u"&&"_s);
    QMenu *menu = parent->addMenu(text);
    menu->setProperty("tag", 0);
    return menu;
}

QAction *TVqMainForm::AddSkinMenu(QMenu *parent, const QString &caption, const QString &relativeFile)
{
    // A literal "&" shows as "&&"; SetSkin removes the first "&" again.
    QString text = caption;
    text.replace(u"&"_s, u"&&"_s);
    QAction *item = parent->addAction(text);
    // Only the first "&" is doubled here, unlike in the caption, because SetSkin removes just one:
    // "R&B&C.skn" is kept as "R&&B&C.skn" and saved as "R&B&C.skn" again.
    QString stored = relativeFile;
    const qsizetype amp = stored.indexOf(u'&');
    if (amp >= 0)
        stored.insert(amp, u'&');
    item->setData(stored);
    connect(item, &QAction::triggered, this, [this, item] { MyMenuClick(item); });
    return item;
}

void TVqMainForm::MyMenuClick(QAction *item)
{
    SetSkin(item->data().toString());
    RefreshSkin();
}

// ---------------------------------------------------------------------------
// Splash

namespace {

// The splash window. It tracks whether F6 is held and passes clicks on the picture to the owner's
// CloseLogo, which reads f6Down to decide whether the log view opens too.
class TLogoForm : public QDialog
{
public:
    TLogoForm(TVqMainForm *owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), m_owner(owner) {}
    bool f6Down = false;
    // The delay runs on the windows' clock, which tests can move.
    std::unique_ptr<vq::TUITimer> timer;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F6)
            f6Down = true;
        QDialog::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        // A held key sends repeated release events as well; skipping those keeps f6Down true until
        // the key really goes up.
        if (event->key() == Qt::Key_F6 && !event->isAutoRepeat())
            f6Down = false;
        QDialog::keyReleaseEvent(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_owner->CloseLogo(watched);
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    TVqMainForm *m_owner;
};

} // namespace

// Blocks in exec until the splash is closed; without a picture file it returns at once and shows
// nothing.
void TVqMainForm::ShowLogo()
{
    const QString picture = AppPath + u"images/"_s + LogoPicture;
    if (LogoPicture.isEmpty() || !QFileInfo(picture).isFile())
        return;
    auto *logo = new TLogoForm(this);
    logo->setObjectName(u"LogoForm"_s);
    logo->setFont(font());
    logo->setFixedSize(480, 272);
    // The offset is half of the fixed 480 by 272 size, which centres the window; a new size must
    // change both, and the picture's geometry.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        logo->move(screen->geometry().center() - QPoint(240, 136));

    auto *image = new QLabel(logo);
    image->setObjectName(u"imgLogo"_s);
    image->setGeometry(0, 0, 480, 272);
    image->setScaledContents(true);
    image->setPixmap(QPixmap(picture));
    image->installEventFilter(logo);

    // Created after the picture, so it is drawn on top of it.
    auto *label = new QLabel(u"正在启动"_s + AppTitle + u",请稍候..."_s, logo);
    label->setObjectName(u"labLogo"_s);
    QFont bold = font();
    bold.setPointSize(16);
    bold.setBold(true);
    label->setFont(bold);
    label->setStyleSheet(u"color: white; background: transparent;"_s);
    label->adjustSize();
    label->move(30, logo->height() - 80);

    logo->timer = std::make_unique<vq::TUITimer>([this] { CloseLogo(nullptr); });
    // A delay of 0 leaves the splash to a click.
    if (LogoDelay > 0)
        logo->timer->Start(LogoDelay);

    // Set before exec, because CloseLogo finds the window through FLogo once the timer or a click
    // calls it.
    FLogo = logo;
    logo->exec();
}

// The timer passes null and a click passes the picture label, so only a click can open the logs. A
// call after the splash has closed does nothing.
void TVqMainForm::CloseLogo(QObject *sender)
{
    auto *logo = dynamic_cast<TLogoForm *>(FLogo.data());
    if (!logo || !logo->isVisible())
        return;
    if (sender && sender->objectName() == u"imgLogo"_s && logo->f6Down) {
        // The menu entry is shown before it is triggered and stays visible afterwards; the splash
        // closes once the trigger returns.
        ui->mi_ViewLogs->setVisible(true);
        ui->mi_ViewLogs->trigger();
    }
    logo->close();
}
