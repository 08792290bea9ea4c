// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_LoginDialog.h"

#include "DialogLook.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "ui_AccountSettingForm.h"
#include "ui_Base.h"
#include "ui_Lock.h"
#include "ui_ServiceWait.h"
#include "ui_ui_LoginDialog.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

// The labels' colour: their background, and the text of two of them.
const QColor kLabelColor(45, 97, 172);

// The two parts are joined without a separator, so AppPath has to end with one.
QString pictureFile(const QString &relative)
{
    return vq::platform::nativePath(AppPath + relative);
}

} // namespace

void ApplyAccountSettings(const vq::NameValueList &reply)
{
    // The reply nests one list in another: its items are text lines that are parsed again into
    // names and values.
    const vq::NameValueList settings = vq::NameValueList::fromLines(vq::ReplyItems(reply));
    auto take = [&](const QString &name, QString &target) {
        const QString value = settings.value(name);
        if (!value.isEmpty())
            target = value;
    };
    // This only switches the status on. A reply without a number leaves the value of an earlier
    // login in place.
    if (!settings.value(u"主叫号码"_s).isEmpty())
        CallerIdStatus = u"已开通"_s;
    take(u"发送内容显示简称"_s, ShowShortName);
    take(u"简称显示风格"_s, ShortNameStyle);
    take(u"NormalSmsLength"_s, NormalSmsLength);
    take(u"LongSmsLength"_s, LongSmsLength);
    take(u"MaxSmsLength"_s, MaxSmsLength);
    // CurrentPassword must already hold the password that was just accepted; Login sets it before
    // sending its request.
    TFormLock::SetUnlockPassword(CurrentPassword());
}

// Fields are filled before the signals are connected, so filling them does not run UserChange.
// That is why LoadLoginConfig is called here directly.
TVqLoginDialog::TVqLoginDialog(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TVqLoginDialog>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 335, 211, 13, QColor::fromRgb(DialogColor));
    setWindowIcon(QApplication::windowIcon());
    ui->username_edit->lineEdit()->setMaxLength(20);

    ui->username_edit->addItems(CommaTextToList(RecentUsers));
    const QString user = CurrentUser();
    // MatchFixedString alone ignores case; with the second flag "Anna" and "anna" are two
    // different users.
    const int index = ui->username_edit->findText(user, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The index is -1 when the user is not in the recent list. Setting it changes the edit text,
    // so the name is written afterwards and shows in either case.
    ui->username_edit->setCurrentIndex(index);
    ui->username_edit->setEditText(user);
    LoadLoginConfig(ui->username_edit->currentText());

    LoadPictures();

    // The four labels carry the background colour RGB (45, 97, 172) but stay
    // see-through over the background picture: "记住密码" and "注册新账号"
    // write in that same colour, so a filled background would hide them.
    for (QLabel *label : {ui->username_label, ui->password_label, ui->Label2, ui->labRegister}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, kLabelColor);
        const bool blue = label == ui->Label2 || label == ui->labRegister;
        pal.setColor(QPalette::WindowText, blue ? kLabelColor : QColor(Qt::black));
        label->setPalette(pal);
        label->setAutoFillBackground(false);
    }
    ui->labRegister->setVisible(ShowRegister);

    // Labels have no click signal, so eventFilter turns mouse releases on these two into clicks.
    // The combo box and its line edit are both watched for the Delete key.
    ui->Label2->installEventFilter(this);
    ui->labRegister->installEventFilter(this);
    ui->username_edit->installEventFilter(this);
    ui->username_edit->lineEdit()->installEventFilter(this);

    connect(ui->login_button, &QPushButton::clicked, this, &TVqLoginDialog::LoginButtonClick);
    connect(ui->crm_button, &QPushButton::clicked, this, &TVqLoginDialog::CrmButtonClick);
    connect(ui->setting_button, &QPushButton::clicked, this, &TVqLoginDialog::SettingButtonClick);
    connect(ui->username_edit, &QComboBox::currentTextChanged, this, &TVqLoginDialog::UserChange);
    connect(ui->password_edit, &QLineEdit::returnPressed, this, &TVqLoginDialog::PasswordKeyup);
}

TVqLoginDialog::~TVqLoginDialog() = default;

void TVqLoginDialog::LoadPictures()
{
    // The second picture is tried only when logo.bmp exists but cannot be loaded. With no logo.bmp
    // the pixmap stays null and the title is shown.
    QPixmap logo;
    if (QFileInfo::exists(pictureFile(u"images/logo.bmp"_s)) && !logo.load(pictureFile(u"images/logo.bmp"_s)))
        logo.load(pictureFile(u"images/logo2.bmp"_s));
    if (!logo.isNull()) {
        ui->logo_image->setPixmap(logo);
    } else {
        // Without a branding picture the band carries the product's title.
        ui->logo_image->setText(AppTitle);
        ui->logo_image->setStyleSheet(
            u"color: white; font-size: 20px; font-weight: bold; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
            " stop:0 #3d75c4, stop:1 %1);"_s.arg(kLabelColor.name()));
    }
    if (QFileInfo::exists(pictureFile(u"images/login_bg.bmp"_s)))
        ui->back_image->setPixmap(QPixmap(pictureFile(u"images/login_bg.bmp"_s)));
    TVqUIHelper::SetBtnImage(ui->setting_button, AppPath + u"images/setting_btn.bmp"_s);
    TVqUIHelper::SetBtnImage(ui->login_button, AppPath + u"images/login_btn.bmp"_s);
    TVqUIHelper::SetBtnImage(ui->crm_button, AppPath + u"images/crm_btn.bmp"_s);
}

void TVqLoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->login_button->setFocus();
}

// Returning true consumes an event. Keys that username_editKeyDown does not handle go on to the
// field, so ordinary typing still works.
bool TVqLoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->labRegister) {
            labRegisterClick();
            return true;
        }
        // Label2 acts as the caption of the check box, so clicking it toggles the box.
        if (watched == ui->Label2) {
            ui->remember_pwd->toggle();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress
        && (watched == ui->username_edit || watched == ui->username_edit->lineEdit())) {
        if (username_editKeyDown(static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TVqLoginDialog::LoadLoginConfig(const QString &user)
{
    // This runs on each change of the name, so half-typed names arrive too. With "anna" in the
    // list, "ann" clears the password and "anna" brings the remembered one back. The check box is
    // left alone for an unlisted name.
    if (ui->username_edit->findText(user, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        ui->password_edit->clear();
        return;
    }
    // Anything but exactly "Yes", a missing entry included, counts as not remembered.
    const bool remembered = ReadClientString(ClientIni::UserRemember, user) == u"Yes"_s;
    ui->remember_pwd->setChecked(remembered);
    if (remembered)
        ui->password_edit->setText(UnscramblePassword(ReadClientString(ClientIni::UserPassword, user), user));
    else
        ui->password_edit->clear();
}

void TVqLoginDialog::SaveLoginConfig()
{
    const QString user = CurrentUser();
    const bool remember = ui->remember_pwd->isChecked();
    // The user name takes part in the scrambling, so LoadLoginConfig must pass the same name to
    // read it back. Without the check mark an empty string overwrites a password stored earlier.
    const QString stored = remember ? ScramblePassword(CurrentPassword(), user) : QString();
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        ini.writeString(user, ClientIni::UserRemember.keyName(), remember ? u"Yes"_s : u"No"_s);
        ini.writeString(user, ClientIni::UserPassword.keyName(), stored);
        ini.writeString(ClientIni::Username.sectionName(), ClientIni::Username.keyName(), user);
    });
}

void TVqLoginDialog::DeleteLoginConfig()
{
    const QString user = CurrentUser();
    // An empty name would be no user's section; a refused one never had one.
    if (IsValidUserName(user))
        vq::IniFile(ClientIniFileName()).eraseSection(user);
}

// The order matters: name check, request, user folder, and only then the online state and the
// saved settings. Each failure returns before ConnectState changes and leaves its reason in
// FErrorDescription.
bool TVqLoginDialog::Login()
{
    const QString user = ui->username_edit->currentText();
    CurrentUser = user;
    CurrentPassword = ui->password_edit->text();
    // The name becomes a folder and a settings section: one that can't be
    // either is refused before anything is sent.
    if (const QString error = UserNameError(user); !error.isEmpty()) {
        FErrorDescription = error;
        return false;
    }

    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    // Only "0" is success; a reply with no result is treated as a refusal.
    if (reply.value(u"result"_s) != u"0"_s) {
        FErrorDescription = reply.value(u"description"_s);
        return false;
    }

    try {
        SelectUserDataPath(user);
    } catch (const vq::FolderError &e) {
        FErrorDescription = u"无法创建用户文件夹。"_s + e.message();
        return false;
    }
    ConnectState = u"联机"_s;
    ApplyAccountSettings(reply);

    if (ui->username_edit->findText(user, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        // Unblocked, a text change here could run LoadLoginConfig for a user with nothing saved
        // yet. That would clear the check box, and SaveLoginConfig below would then store "No".
        const QSignalBlocker block(ui->username_edit);
        ui->username_edit->addItem(user);
        ui->username_edit->setEditText(user);
    }
    StoreRecentUsers();
    SaveLoginConfig();
    accept();
    return true;
}

void TVqLoginDialog::LoginButtonClick()
{
    if (!Login())
        ShowInfoBox(u"登录失败：请重新登录！失败原因："_s + u"\r\r"_s + FErrorDescription, vq::ApplicationTitle());
}

void TVqLoginDialog::CrmButtonClick()
{
    // Offline use bypasses Login: no name or password is checked, and neither the recent names nor
    // the login settings are written.
    ConnectState = u"脱机"_s;
    accept();
}

void TVqLoginDialog::SettingButtonClick()
{
    TVqAccountSettingForm form(this);
    form.exec();
}

void TVqLoginDialog::labRegisterClick()
{
    OpenWithExplorer(RegisterUrl);
}

void TVqLoginDialog::UserChange(const QString &text)
{
    LoadLoginConfig(text);
}

bool TVqLoginDialog::username_editKeyDown(int key)
{
    QComboBox *combo = ui->username_edit;
    const int index = combo->currentIndex();
    // The current index can outlast edits to the text, so the two are compared. With "anna"
    // selected and unedited, Delete removes the entry; once the text is "ann", Delete is an
    // ordinary editing key.
    if (key != Qt::Key_Delete || index < 0 || combo->itemText(index) != combo->currentText())
        return false;
    // DeleteLoginConfig erases the section of CurrentUser, so the name is taken before removeItem
    // shifts the entries.
    CurrentUser = combo->itemText(index);
    {
        // Removing the current entry can make the combo box select a neighbour, whose password
        // would then be loaded.
        const QSignalBlocker block(combo);
        combo->removeItem(index);
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    // UserChange did not run while signals were blocked, so the password and check mark are reset
    // by hand.
    ui->password_edit->clear();
    ui->remember_pwd->setChecked(false);
    StoreRecentUsers();
    DeleteLoginConfig();
    return true;
}

// Copies the combo box's entries in their order, so callers must add or remove a name first.
void TVqLoginDialog::StoreRecentUsers()
{
    QStringList items;
    for (int i = 0; i < ui->username_edit->count(); ++i)
        items << ui->username_edit->itemText(i);
    RecentUsers = ListToCommaText(items);
}

void TVqLoginDialog::PasswordKeyup()
{
    // Going through the button means Enter does nothing while the button is disabled.
    ui->login_button->click();
}
