// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SystemForm.h"
#include "ui_ui_SystemForm.h"

#include "Gbk.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "WholeFile.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_RecvSet.h"
#include "ui_SmsSender.h"
#include "ui_ui_RecvSet.h"
#include "ut_Vorqline.h"

#include <QButtonGroup>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Runs the system settings dialog, whose pages cover system options, history clearing, birthday
// greetings, holiday reminders and automatic answers. ShowPage allows one form at a time; the
// constructor wires the widgets and ends with LoadValues, which fills them from the client INI
// file, SystemConfig, the holiday file and the logs database. Pages are saved separately by their
// own buttons, so closing the form stores nothing further. Fields with an example text carry the
// "showsExample" property, which keeps that text from being taken as input.
QPointer<TVqSystemForm> g_showingSystemForm;

// Shared by readTime and timeText so that a time written to a setting reads back the same: 24-hour
// clock, two digits for each part.
const QString TimeFormat = u"HH:mm:ss"_s;

QTime readTime(const QString &text)
{
    // Only the first eight characters count, so "08:30:00.000" reads as 08:30:00. Text that
    // doesn't parse gives an invalid QTime, which QTimeEdit::setTime ignores, leaving the field as
    // it was.
    return QTime::fromString(text.left(8), TimeFormat);
}

QString timeText(const QTimeEdit *edit)
{
    return edit->time().toString(TimeFormat);
}

} // namespace

// LoadValues also compares stored greetings with the first two texts, so a stored example comes up
// as an example and not as typed text.
const QString TVqSystemForm::BirthdayExample = u"例如：尊敬的{姓名}您好，祝您生日快乐！----xxx"_s;
const QString TVqSystemForm::HolidayExample = u"例如：今天是[节日]"_s;
const QString TVqSystemForm::MobilesExample = u"例如：13800138000,13900139000,13700137000"_s;

// The comma is the separator, so no name may contain one. The static list is split on the first
// call and shared afterwards; the constructor puts it into lst_HolidaySrc.
const QStringList &TVqSystemForm::Festivals()
{
    static const QStringList list = QStringLiteral(
        "春节,端午节,腊八节,龙抬头,七夕情人节,盂兰盆节,元宵节,中秋节,重阳节,爱耳日,澳门回归纪念日,儿童节,"
        "父亲节,父亲节,妇女节,妇女节,感恩节,感恩节,国际爱牙日,国际奥林匹克日,国际博物馆日,国际大学生节,"
        "国际儿童节,国际反毒品日,国际和平日,国际护士节,国际家庭日,国际篮球日,国际劳动节,国际聋人节,国际盲人节,"
        "国际牛奶日,国际扫盲日,国际消费日,国际住房日,国庆节,国庆节,记者日,建党节,建军节,建军节,教师节,警察日,"
        "劳动节,老人节,老人节,母亲节,母亲节,平安夜,青年节,清明节,情人节,全国爱眼日,全国土地日,全国助残日,"
        "圣诞节,圣诞节,世界地球日,世界电信日,世界动物日,世界红十字日,世界环境日,世界粮食日,世界旅游日,"
        "世界气象日,世界气象日,世界人口日,世界森林日,世界湿地日,世界水日,世界卫生日,世界无烟日,世界邮政日,"
        "世界足球日,万圣节,万圣节,西方情人节,香港回归日,消防宣传日,愚人节,愚人节,元旦节,元旦节,植树节,"
        "中国记者日,中国青年节")
                                        .split(u',');
    return list;
}

QString TVqSystemForm::HolidayFileName()
{
    return AppPath + u"HOLIDAY.DAY"_s;
}

TVqSystemForm *TVqSystemForm::Showing()
{
    return g_showingSystemForm;
}

// Returns false without opening anything when a form already exists, else true after the user has
// closed the one it ran. exec blocks meanwhile, so the form can live on the stack.
bool TVqSystemForm::ShowPage(QWidget *owner, bool clearing)
{
    if (g_showingSystemForm)
        return false;
    TVqSystemForm form(owner);
    // The two pages exclude each other: clearing leaves only t_Logs of the pair, otherwise only
    // t_System. The other tabs keep their visibility.
    form.ui->pc_System->setTabVisible(form.ui->pc_System->indexOf(form.ui->t_System), !clearing);
    form.ui->pc_System->setTabVisible(form.ui->pc_System->indexOf(form.ui->t_Logs), clearing);
    form.ui->pc_System->setCurrentWidget(clearing ? form.ui->t_Logs : form.ui->t_System);
    form.exec();
    return true;
}

// Sets up the widgets before it loads any value: LoadValues at the end needs m_speed, the
// connections and the fields' example state to be in place already.
TVqSystemForm::TVqSystemForm(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TVqSystemForm>())
{
    ui->setupUi(this);
    g_showingSystemForm = this;
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    setFont(font);
    resize(560, 470);

    m_speed = vq::shell::CreateNumericEdit(ui->p_Speed);
    QWidget *speed = m_speed->Widget();
    speed->setObjectName(u"edtSpeed"_s);
    ui->p_Speed->layout()->addWidget(speed);
    m_speed->SetRange(10, 600);
    m_speed->SetDisplayFormat(u",0;(,0)"_s);
    m_speed->SetValue(200);

    // Ids 0 and 1 match the type number that LoadValues reads and b_OkClick writes, though both
    // work on the buttons directly.
    auto *types = new QButtonGroup(ui->rg_BirthDay);
    types->addButton(ui->rb_Yinli, 0);
    types->addButton(ui->rb_Yangli, 1);
    ui->rb_Yinli->setChecked(true);

    // Day and advance fields take digits only.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
    // The pattern also accepts an empty field, so the save handlers test for that themselves.
    for (QLineEdit *e : {ui->edt_Yinli, ui->edt_Yangli, ui->edt_BirthAdvanceDay, ui->edt_HolidayAdvanceday})
        e->setValidator(digits);

    for (QWidget *field : {static_cast<QWidget *>(ui->m_BirthdayContent), static_cast<QWidget *>(ui->m_HolidayContent),
                           static_cast<QWidget *>(ui->edt_HolidayMobiles)}) {
        // The filter sees the focus changes that swap example and input. The example goes in at
        // once, since LoadValues overwrites it only where a setting has text.
        field->installEventFilter(this);
        ShowExample(field, true);
    }
    // Its mouse press is caught in eventFilter, which opens pm_Fields under it.
    ui->labFields->installEventFilter(this);
    ui->labFields->setCursor(Qt::PointingHandCursor);
    pm_Fields = new QMenu(this);
    pm_Fields->setObjectName(u"pm_Fields"_s);

    ui->lst_HolidaySrc->addItems(Festivals());
    ui->lv_Response->setColumnWidth(0, 50);
    ui->lv_Response->setColumnWidth(1, 200);

    // This follows later changes only: toggled isn't sent when setChecked changes nothing, so
    // LoadValues sets the enabled state itself too.
    connect(ui->cb_ATUpLoad, &QCheckBox::toggled, ui->dtp_UpTime, &QWidget::setEnabled);
    connect(ui->cb_ATTime, &QCheckBox::toggled, ui->dtp_AtTime, &QWidget::setEnabled);
    connect(ui->btnSave, &QPushButton::clicked, this, ShowingErrors(this, &TVqSystemForm::btnSaveClick));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnClearAll, &QPushButton::clicked, this, ShowingErrors([this] { ClearHistory(true); }));
    connect(ui->btnClearSelect, &QPushButton::clicked, this, ShowingErrors([this] { ClearHistory(false); }));
    connect(ui->b_Ok, &QPushButton::clicked, this, ShowingErrors(this, &TVqSystemForm::b_OkClick));
    connect(ui->b_Save, &QPushButton::clicked, this, ShowingErrors(this, &TVqSystemForm::b_SaveClick));
    connect(ui->labRight, &QToolButton::clicked, this, [this] { MoveFestival(true); });
    connect(ui->labLeft, &QToolButton::clicked, this, [this] { MoveFestival(false); });
    connect(ui->b_ResponseSave, &QPushButton::clicked, this, ShowingErrors(this, &TVqSystemForm::b_ResponseSaveClick));
    connect(ui->b_ResponseAdd, &QPushButton::clicked, this, ShowingErrors([this] { EditAnswer(true); }));
    connect(ui->b_ResponseModify, &QPushButton::clicked, this, ShowingErrors([this] { EditAnswer(false); }));
    connect(ui->b_ResponseDel, &QPushButton::clicked, this, ShowingErrors(this, &TVqSystemForm::DeleteAnswer));

    LoadValues();
}

TVqSystemForm::~TVqSystemForm() = default;

// Runs for a cancel as well as an accept, since a page may have been saved earlier while the form
// stayed open.
void TVqSystemForm::done(int result)
{
    // What the pages saved takes effect at once.
    LoadClientSettings();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// Example texts

QString TVqSystemForm::FieldText(QWidget *field) const
{
    // An example on show counts as an empty field, so callers never check or save it as the user's
    // text.
    if (field->property("showsExample").toBool())
        return {};
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    // The cast is unchecked: a field passed here must be a QLineEdit or a QPlainTextEdit.
    return static_cast<QPlainTextEdit *>(field)->toPlainText();
}

// Puts real text into the field. Clearing the property makes FieldText return it, and the palette
// drops the colour that ShowExample gave.
void TVqSystemForm::SetFieldText(QWidget *field, const QString &text)
{
    field->setProperty("showsExample", false);
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setText(text);
    else
        static_cast<QPlainTextEdit *>(field)->setPlainText(text);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    field->setPalette(pal);
}

// With example false the field is emptied for typing, not merely recoloured; callers use that only
// while the example shows, or input would be lost.
void TVqSystemForm::ShowExample(QWidget *field, bool example)
{
    if (!example) {
        SetFieldText(field, {});
        return;
    }
    const QString text = field == ui->m_BirthdayContent ? BirthdayExample
                         : field == ui->m_HolidayContent ? HolidayExample
                                                        : MobilesExample;
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        edit->setText(text);
        edit->setCursorPosition(0);
    } else {
        static_cast<QPlainTextEdit *>(field)->setPlainText(text);
    }
    field->setProperty("showsExample", true);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, palette().color(QPalette::Button).darker(150));
    field->setPalette(pal);
}

// The property has three states: not set for widgets without an example, true while it shows,
// false while the field holds input. Focus in clears an example; focus out brings it back when
// nothing but blanks is left. The event is passed on in each case, so the widgets still react
// normally.
bool TVqSystemForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusIn && field && field->property("showsExample").toBool())
        ShowExample(field, false);
    else if (event->type() == QEvent::FocusOut && field && field->property("showsExample").isValid()
             && !field->property("showsExample").toBool() && FieldText(field).trimmed().isEmpty())
        ShowExample(field, true);
    else if (event->type() == QEvent::MouseButtonPress && watched == ui->labFields)
        ShowFieldsMenu();
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Loading

void TVqSystemForm::LoadValues()
{
    // LoadAnswers below and RunLogsStatement work through FManager, so it has to be set first.
    FManager = vq::db::TVqDBHelper::Instance()->Logs();
    LoadAnswers();

    const QDate today = QDate::currentDate();
    ui->dDateBegin->setDate(today);
    ui->dDateEnd->setDate(today);
    ui->dTimeBegin->setTime(QTime(0, 0, 1));
    // The whole of the end day.
    ui->dTimeEnd->setTime(QTime(23, 59, 59));

    ui->cb_Birthday->setChecked(ReadClientBool(ClientIni::BirthdayAuto));
    // Anything but 1 counts as 0. There is one stored day for both types, and it goes into the
    // field of the chosen type: with type 1 and day 3, edt_Yangli shows 3.
    const int type = ReadClientInteger(ClientIni::BirthdayType) == 1 ? 1 : 0;
    (type == 1 ? ui->rb_Yangli : ui->rb_Yinli)->setChecked(true);
    (type == 1 ? ui->edt_Yangli : ui->edt_Yinli)->setText(ReadClientString(ClientIni::BirthdayDay));
    const QString birthday = ReadClientString(ClientIni::BirthdayContent);
    if (!birthday.trimmed().isEmpty() && birthday != BirthdayExample)
        SetFieldText(ui->m_BirthdayContent, birthday);
    ui->cb_ATTime->setChecked(ReadClientBool(ClientIni::BirthdayIsAtTime));
    ui->dtp_AtTime->setEnabled(ui->cb_ATTime->isChecked());
    ui->edt_BirthAdvanceDay->setText(QString::number(ReadClientInteger(ClientIni::BirthdayAdvanceDay)));
    // Read straight from the file so that a missing key can give 09:00:00 as the time.
    ui->dtp_AtTime->setTime(readTime(vq::IniFile(ClientIniFileName())
                                         .readString(ClientIni::BirthdayAtTime.sectionName(),
                                                     ClientIni::BirthdayAtTime.keyName(), u"09:00:00"_s)));

    ui->cb_RecvAuto->setChecked(ReadClientBool(ClientIni::RecvAuto));
    ui->cb_RecvBox->setChecked(ReadClientBool(ClientIni::RecvBox));
    ui->cb_RecvVoice->setChecked(ReadClientBool(ClientIni::RecvVoice));
    ui->cb_RecvSms->setChecked(ReadClientBool(ClientIni::RecvSms));
    ui->edt_Response1->setText(ReadClientString(ClientIni::RecvContent1));
    ui->edt_Response2->setText(ReadClientString(ClientIni::RecvContent2));

    ui->cb_Holiday->setChecked(ReadClientBool(ClientIni::HolidayAuto));
    ui->cb_ATTimeHoliday->setChecked(ReadClientBool(ClientIni::HolidayIsAtTime));
    ui->dtp_HolidayTime->setTime(readTime(ReadClientString(ClientIni::HolidayAtTime)));
    ui->edt_HolidayAdvanceday->setText(QString::number(ReadClientInteger(ClientIni::HolidayAdvanceDay)));
    const QString mobiles = ReadClientString(ClientIni::HolidayMobiles);
    if (!mobiles.isEmpty())
        SetFieldText(ui->edt_HolidayMobiles, mobiles);
    const QString holiday = ReadClientString(ClientIni::HolidayContent);
    if (!holiday.isEmpty() && holiday != HolidayExample)
        SetFieldText(ui->m_HolidayContent, holiday);
    // A file that can't be opened leaves the chosen list empty, without a message.
    QFile chosen(vq::platform::nativePath(HolidayFileName()));
    if (chosen.open(QIODevice::ReadOnly)) {
        const QStringList lines = vq::gbk::decode(chosen.readAll()).split(u'\n');
        for (QString line : lines) {
            // Saved lines end in CR LF: the split leaves the CR on each name and an empty last
            // piece, both dropped here.
            line.remove(u'\r');
            if (!line.isEmpty())
                ui->lst_HolidayDst->addItem(line);
        }
    }

    const TSystem &s = SystemConfig;
    // The desktop's own automatic login does this on this system: the
    // option is shown for what it was, but can't be set, and no password
    // is shown or kept.
    ui->cb_AutoLogin->setChecked(false);
    ui->edtSysUser->setText(s.sSysUser);
    ui->edtSysPass->clear();
    for (QWidget *w : {static_cast<QWidget *>(ui->cb_AutoLogin), static_cast<QWidget *>(ui->lab_SysUser),
                       static_cast<QWidget *>(ui->edtSysUser), static_cast<QWidget *>(ui->lab_SysPass),
                       static_cast<QWidget *>(ui->edtSysPass)})
        w->setEnabled(false);
    ui->cb_AutoLoginSoft->setChecked(s.bAutoLoginSoft);
    ui->edtSoftUser->setText(s.sSoftUser);
    ui->edtSoftPass->setText(s.sSoftPass);
    ui->cb_AutoLock->setChecked(s.bAutoLock);
    ui->edtLockWaitTime->setValue(s.iLockWaitTime);
    ui->cb_AutoRunSoft->setChecked(s.bAutoRunSoft);
    ui->cb_AutoMind->setChecked(s.bAutoMind);
    ui->cb_AutoShutDown->setChecked(s.bAutoShutDown);
    ui->cb_ATUpLoad->setChecked(s.bAtUpLoad);
    ui->dtp_UpTime->setEnabled(s.bAtUpLoad);
    ui->dtp_UpTime->setTime(readTime(s.dtp_UpTime));
    ui->cb_AtDownLoad->setChecked(s.bAtDownLoad);
    ui->dtp_DownTime->setTime(readTime(s.dtp_DownTime));
    ui->cb_AutoShowStats->setChecked(s.bAutoShowStats);
    ui->cb_AutoClearMobile->setChecked(s.bAutoClearMobile);
    ui->cb_Auto->setChecked(s.bAuto);
    ui->cbNump->setChecked(s.bSetSpeed);
    m_speed->SetValue(s.SendSpeed);
    // These two settings are texts: only "是" ticks the box, and btnSaveClick writes "是" or "否"
    // back.
    ui->cb_CardUpdate->setChecked(::UpdateCardByMobile == u"是"_s);
    ui->cb_CardName->setChecked(::UpdateCardByName == u"是"_s);
    ui->cb_CardSame->setChecked(::UpdateCardSame);
    ui->cb_AutoUpdate->setChecked(::AutoUpdate);
}

// ---------------------------------------------------------------------------
// Page "系统设置"

void TVqSystemForm::btnSaveClick()
{
    // The speed edit takes its typed value when it loses the focus.
    if (m_speed->Widget()->hasFocus())
        ui->btnSave->setFocus();
    TSystem &s = SystemConfig;
    s.iStat = 0;
    s.bAutoLogin = false;
    s.sSysPass.clear();
    s.bAutoLoginSoft = ui->cb_AutoLoginSoft->isChecked();
    s.sSoftUser = ui->edtSoftUser->text();
    s.sSoftPass = ui->edtSoftPass->text();
    s.bAutoLock = ui->cb_AutoLock->isChecked();
    s.iLockWaitTime = ui->edtLockWaitTime->value();
    s.bAutoMind = ui->cb_AutoMind->isChecked();
    s.bAutoShutDown = ui->cb_AutoShutDown->isChecked();
    s.bAtUpLoad = ui->cb_ATUpLoad->isChecked();
    s.dtp_UpTime = timeText(ui->dtp_UpTime);
    s.bAtDownLoad = ui->cb_AtDownLoad->isChecked();
    s.dtp_DownTime = timeText(ui->dtp_DownTime);
    s.bAutoShowStats = ui->cb_AutoShowStats->isChecked();
    s.bAutoClearMobile = ui->cb_AutoClearMobile->isChecked();
    s.bAuto = ui->cb_Auto->isChecked();
    s.bSetSpeed = ui->cbNump->isChecked();
    s.SendSpeed = m_speed->IntValue();
    ::UpdateCardByMobile = ui->cb_CardUpdate->isChecked() ? u"是"_s : u"否"_s;
    ::UpdateCardByName = ui->cb_CardName->isChecked() ? u"是"_s : u"否"_s;
    ::UpdateCardSame = ui->cb_CardSame->isChecked();
    ::AutoUpdate = ui->cb_AutoUpdate->isChecked();
    ClearAutoLogon();
    // The switch keeps what the entry is: one that could not be changed
    // stays as it was, and the user hears why.
    QString autoRunFailure;
    // SetAutoRun is called only for a real change. It returns the cause of a failure, empty on
    // success; on failure the box goes back to the stored state.
    if (ui->cb_AutoRunSoft->isChecked() != s.bAutoRunSoft) {
        autoRunFailure = SetAutoRun(ui->cb_AutoRunSoft->isChecked());
        if (autoRunFailure.isEmpty())
            s.bAutoRunSoft = ui->cb_AutoRunSoft->isChecked();
        else
            ui->cb_AutoRunSoft->setChecked(s.bAutoRunSoft);
    }
    SaveSystemSettings();
    ShowInfoBox(autoRunFailure.isEmpty() ? u"保存设置成功！"_s
                                         : u"设置已保存，但开机自动运行未能更改：\r\n"_s + autoRunFailure);
}

// ---------------------------------------------------------------------------
// Page "数据清理"

bool TVqSystemForm::RunLogsStatement(const QString &sql)
{
    // These errors end here as a message box and false, so callers show success or reload only
    // after true.
    try {
        FManager->CreateDatabaseAccess()->ExecuteNonQuery(sql);
        return true;
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message());
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TVqSystemForm::ClearHistory(bool all)
{
    auto ask = [](const QString &text) {
        // Anything but an explicit Yes, closing the box included, deletes nothing.
        return vq::MessageBox(text, vq::ApplicationTitle(), QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    QString sql;
    if (all) {
        if (!ask(u"你要删除所有短信历史发送记录？"_s))
            return;
        sql = u"Delete * from 短信发送表"_s;
    } else {
        // Both limits are part of the range. LoadValues presets them to today from 00:00:01 to
        // 23:59:59; an end before the start matches no record.
        const QString b = ui->dDateBegin->date().toString(u"yyyy-MM-dd"_s) + u' ' + timeText(ui->dTimeBegin);
        const QString e = ui->dDateEnd->date().toString(u"yyyy-MM-dd"_s) + u' ' + timeText(ui->dTimeEnd);
        if (!ask(u"您确定要删除您所选时间段内的短信发送记录？"_s))
            return;
        sql = u"Delete * from 短信发送表 where 提交时间>="_s + vq::db::QuotedStr(b) + u" and 提交时间<="_s
              + vq::db::QuotedStr(e) + u' ';
    }
    if (RunLogsStatement(sql))
        ShowInfoBox(u"清理历史发送数据完毕！"_s);
}

// ---------------------------------------------------------------------------
// Page "生日设置"

void TVqSystemForm::b_OkClick()
{
    // Only the day field of the chosen type is checked and saved; text in the other is dropped.
    const int type = ui->rb_Yangli->isChecked() ? 1 : 0;
    const QString day = (type == 1 ? ui->edt_Yangli : ui->edt_Yinli)->text();
    const QString content = FieldText(ui->m_BirthdayContent);
    // Nothing is written unless the whole page is sound.
    if (day.isEmpty() || ui->edt_BirthAdvanceDay->text().isEmpty()) {
        ShowInfoBox(u"天数不能为空！"_s);
        return;
    }
    // An example still showing reads as empty and is refused too, but only while greetings are on;
    // with them off, an empty text is stored.
    if (ui->cb_Birthday->isChecked() && content.trimmed().isEmpty()) {
        ShowInfoBox(u"自动回复内容不能为空！"_s);
        return;
    }
    // A greeting goes out with nobody to ask: a placeholder no column of
    // the address book fills is asked about now, while greetings are on,
    // 否 writing nothing. An address book that cannot be read keeps no
    // setting from being saved.
    QStringList unknown;
    try {
        if (ui->cb_Birthday->isChecked())
            unknown = TVqSmsSender::NoColumnPlaceholders(content);
    } catch (const std::exception &) {
    }
    if (!unknown.isEmpty()
        && vq::MessageBox(u"生日祝福中的%1无法替换(通讯录中没有这一栏),将原样发送。\r\r是否仍然保存?"_s.arg(
                              unknown.join(u"、"_s)),
                          QString(), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        const QString section = u"BIRTHDAY"_s;
        ini.writeString(section, u"AUTO"_s, ui->cb_Birthday->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"TYPE"_s, QString::number(type));
        // The conversion drops leading zeros, so "007" is stored as 7; digits beyond the int range
        // make toInt return 0.
        ini.writeString(section, u"DAY"_s, QString::number(day.toInt()));
        ini.writeString(section, u"CONTENT"_s, content);
        ini.writeString(section, u"ISATTIME"_s, ui->cb_ATTime->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"ADVANCEDAY"_s, QString::number(ui->edt_BirthAdvanceDay->text().toInt()));
        ini.writeString(section, u"ATTIME"_s, timeText(ui->dtp_AtTime));
    });
    ShowInfoBox(u"保存设置成功！"_s);
}

void TVqSystemForm::ShowFieldsMenu()
{
    pm_Fields->clear();
    QStringList fields;
    try {
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->Engine()->GetTableFields(u"名片信息表"_s,
                                                                                                    fields);
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message());
        return;
    }
    std::sort(fields.begin(), fields.end());
    for (const QString &name : fields) {
        QAction *item = pm_Fields->addAction(name);
        // The name is captured by value: popup returns at once, and the loop variable is gone by
        // the time an item is chosen.
        connect(item, &QAction::triggered, this, [this, name] {
            // With the property still true, FieldText would return nothing for the inserted
            // placeholder.
            if (ui->m_BirthdayContent->property("showsExample").toBool())
                ShowExample(ui->m_BirthdayContent, false);
            QTextCursor cursor = ui->m_BirthdayContent->textCursor();
            // The placeholder goes in at the cursor, replacing a selection, in the form {姓名}; the
            // cursor then moves to the end of the text.
            cursor.insertText(u'{' + name + u'}');
            cursor.movePosition(QTextCursor::End);
            ui->m_BirthdayContent->setTextCursor(cursor);
        });
    }
    pm_Fields->popup(ui->labFields->mapToGlobal(QPoint(0, ui->labFields->height())));
}

// ---------------------------------------------------------------------------
// Page "提醒设置"

void TVqSystemForm::MoveFestival(bool toChosen)
{
    // Choosing copies the name and leaves the source list whole, so removing it from the chosen
    // list later loses nothing.
    if (toChosen) {
        if (QListWidgetItem *item = ui->lst_HolidaySrc->currentItem())
            ui->lst_HolidayDst->addItem(item->text());
    } else if (QListWidgetItem *item = ui->lst_HolidayDst->currentItem()) {
        delete item;
    }
}

void TVqSystemForm::b_SaveClick()
{
    // FieldText gives an empty text while the example shows, so example numbers don't pass the
    // test below.
    const QString mobiles = FieldText(ui->edt_HolidayMobiles).trimmed();
    if (ui->cb_Holiday->isChecked()) {
        if (ui->lst_HolidayDst->count() == 0) {
            ShowInfoBox(u"选择发送短信提醒后，提醒节日列表不能为空！"_s);
            return;
        }
        if (mobiles.isEmpty()) {
            ShowInfoBox(u"选择发送短信提醒后，发送号码不能为空！"_s);
            return;
        }
    }
    // Tested even with reminders off, since the value is written in either case.
    if (ui->edt_HolidayAdvanceday->text().isEmpty()) {
        ShowInfoBox(u"提前天数不能为空！"_s);
        return;
    }
    QStringList chosen;
    for (int i = 0; i < ui->lst_HolidayDst->count(); ++i)
        chosen << ui->lst_HolidayDst->item(i)->text();
    // One GBK line per name, in list order, with CR LF at its end; LoadValues reads the same form.
    // An empty list gives an empty file.
    QByteArray bytes;
    for (const QString &name : chosen)
        bytes += vq::gbk::encode(name) + "\r\n";
    // The festival file comes first: when it can't be written, the handler stops before the INI
    // file is touched.
    if (const QString cause = vq::platform::ReplaceFileWhole(vq::platform::nativePath(HolidayFileName()), bytes);
        !cause.isEmpty()) {
        ShowInfoBox(u"无法写入文件 "_s + HolidayFileName() + u"："_s + cause);
        return;
    }
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        const QString section = u"HOLIDAY"_s;
        ini.writeString(section, u"AUTO"_s, ui->cb_Holiday->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"ISATTIME"_s, ui->cb_ATTimeHoliday->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"ATTIME"_s, timeText(ui->dtp_HolidayTime));
        ini.writeString(section, u"ADVANCEDAY"_s, QString::number(ui->edt_HolidayAdvanceday->text().toInt()));
        // An empty text only gets this far with reminders off; the numbers stored before are then
        // kept.
        if (!mobiles.isEmpty())
            ini.writeString(section, u"MOBILES"_s, mobiles);
        ini.writeString(section, u"CONTENT"_s, FieldText(ui->m_HolidayContent).trimmed());
    });
    ShowInfoBox(u"设置成功！"_s);
}

// ---------------------------------------------------------------------------
// Page "收信设置"

void TVqSystemForm::LoadAnswers()
{
    // Read into local lists first, so a failed query leaves the members and the shown rows as they
    // were.
    QStringList ids, recvs, answers;
    try {
        FManager->CreateDatabaseAccess()->ReadColumns(u"select 记录编号,接收内容,回复内容 from 短信回复表"_s,
                                                      {&ids, &recvs, &answers});
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message());
        return;
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromLocal8Bit(e.what()));
        return;
    }
    FIds = ids;
    FRecvContents = recvs;
    FResponses = answers;
    ui->lv_Response->clear();
    // The ids set the number of rows; value gives an empty text where another column is shorter.
    // Column 0 holds the record number that EditAnswer and DeleteAnswer read back.
    for (int i = 0; i < FIds.size(); ++i)
        ui->lv_Response->addTopLevelItem(
            new QTreeWidgetItem({FIds[i], FRecvContents.value(i), FResponses.value(i)}));
}

void TVqSystemForm::EditAnswer(bool adding)
{
    QTreeWidgetItem *row = ui->lv_Response->currentItem();
    // Adding needs no row, changing does. A second dialog isn't opened while one exists.
    if (TVqRecvSet::Showing() || (!adding && !row))
        return;
    TVqRecvSet dialog(this);
    if (!adding) {
        dialog.ui->edt_RecvContent->setText(row->text(1));
        dialog.ui->edt_Response->setText(row->text(2));
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // QuotedStr makes each a complete SQL literal, so no quotes are added in the statements below.
    const QString recv = vq::db::QuotedStr(dialog.ui->edt_RecvContent->text().trimmed());
    const QString answer = vq::db::QuotedStr(dialog.ui->edt_Response->text().trimmed());
    // An insert names no record number, leaving it to the database; LoadAnswers then fetches it.
    // An update finds its record by column 0, turned into a number first so that nothing else gets
    // into the statement.
    const QString sql = adding ? u"insert into 短信回复表(接收内容,回复内容) values("_s + recv + u',' + answer + u')'
                               : u"update 短信回复表 set  接收内容 ="_s + recv + u",回复内容 ="_s + answer
                                     + u" where 记录编号= "_s + QString::number(row->text(0).toLongLong());
    if (RunLogsStatement(sql))
        LoadAnswers();
}

void TVqSystemForm::DeleteAnswer()
{
    QTreeWidgetItem *row = ui->lv_Response->currentItem();
    if (!row)
        return;
    // Reloading deletes the rows, so row must not be used after LoadAnswers.
    if (RunLogsStatement(u"delete * from 短信回复表 where 记录编号="_s + QString::number(row->text(0).toLongLong())))
        LoadAnswers();
}

void TVqSystemForm::b_ResponseSaveClick()
{
    // Saves just the switches and the two texts of the page; the answer list goes to the database
    // as soon as it is edited. The texts may be empty.
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        const QString section = u"RECV"_s;
        ini.writeString(section, u"AUTO"_s, ui->cb_RecvAuto->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"BOX"_s, ui->cb_RecvBox->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"VOICE"_s, ui->cb_RecvVoice->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"SMS"_s, ui->cb_RecvSms->isChecked() ? u"1"_s : u"0"_s);
        ini.writeString(section, u"CONTENT1"_s, ui->edt_Response1->text().trimmed());
        ini.writeString(section, u"CONTENT2"_s, ui->edt_Response2->text().trimmed());
    });
    ShowInfoBox(u"设置成功！"_s);
}
