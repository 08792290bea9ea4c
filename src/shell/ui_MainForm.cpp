// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: construction (tool bar, branding, menus, status bar),
// window size, closing and the account header.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "NotifyPopUp.h"
#include "ProgramFolder.h"
#include "ui_AboutDlg.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ut_DBThread.h"
#include "ut_GlobalData.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

TVqMainForm *VqMainForm = nullptr;

namespace {

// Colours as the toolkit stores them: 0x00BBGGRR.
QColor bgr(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QFont songFont(int pixelSize)
{
    QFont f(u"宋体"_s);
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace

TVqMainForm::TVqMainForm(QWidget *owner) : QMainWindow(owner), ui(std::make_unique<Ui::TVqMainForm>())
{
    VqMainForm = this;
    vq::SetVqMainForm(this);
    ui->setupUi(this);
    setObjectName(u"VqMainForm"_s);
    setFont(songFont(12));

    t_Task = new QTimer(this);
    t_Task->setObjectName(u"t_Task"_s);
    t_Task->setInterval(30000);
    smstime = new QTimer(this);
    smstime->setObjectName(u"smstime"_s);
    smsshow = new QTimer(this);
    smsshow->setObjectName(u"smsshow"_s);
    smsshow->setInterval(1000);

    // Status bar: four fixed panels.
    const int widths[] = {50, 333, 186, 50};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(ui->sb_Main);
        panel->setObjectName(u"sb_MainPanel"_s + QString::number(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 3)
            ui->sb_Main->addWidget(panel, 1);
        else
            ui->sb_Main->addWidget(panel);
        m_panels << panel;
    }
    m_panels[0]->setText(u"提示"_s);

    ui->pb_UserInfo->installEventFilter(this);
    ui->pb_SmsInfo->installEventFilter(this);
    ui->Wb_Broadcast2->viewport()->installEventFilter(this);
    ui->WebBrowser1->viewport()->installEventFilter(this);
    QPalette notice = ui->p_wbBroadcast->palette();
    notice.setColor(QPalette::Window, bgr(15916757));
    ui->p_wbBroadcast->setPalette(notice);

    // 1. Formats of the program's dates and times.
    SetLocaleFormats();
    // 2. and 3. The tool bar from the shared image lists.
    BuildToolBar();
    // 4. Branding.
    ApplyBranding();
    WireMenus();
    WireCommands();
    // 5. The skin menu and the skin component.
    FSkinData = vq::shell::CreateSkinData(this);
    FindAllSkin(ui->nmuSkin, AppPath + u"Skins/"_s);
    // 6. The notification component.
    FNotifier = new TNotifyPopUp(this);
    FNotifier->setObjectName(u"FNotifier"_s);
    FSendPages = vq::shell::CreateSendPages();
    WireBackgroundWork();

    FormCreate();
}

TVqMainForm::~TVqMainForm()
{
    if (FDamageCheckStop)
        *FDamageCheckStop = true; // its result has no window to reach
    if (FLogo)
        delete FLogo.data();
    // The browser's widgets are children of this window; drop the browser
    // while they still exist.
    m_defaultBrowser.reset();
    FSendPages.reset();
    FDBStart.reset();
    if (vq::VqMainForm() == this)
        vq::SetVqMainForm(nullptr);
    if (VqMainForm == this)
        VqMainForm = nullptr;
}

void TVqMainForm::SetLocaleFormats()
{
    // The program's texts use ProgramLocaleFormats(); QLocale gives Chinese
    // names of days and months. Nothing of the desktop's settings changes.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// ---------------------------------------------------------------------------
// Tool bar

QAction *TVqMainForm::AddToolButton(QAction *action)
{
    ui->tb_Tools->addAction(action);
    if (auto *button = ToolButton(action)) {
        button->setObjectName(u"tb_"_s + action->objectName());
        button->setMinimumWidth(73);
    }
    return action;
}

QAction *TVqMainForm::AddToolSeparator(int width)
{
    auto *spacer = new QWidget(ui->tb_Tools);
    spacer->setFixedWidth(width);
    return ui->tb_Tools->addWidget(spacer);
}

QAction *TVqMainForm::AddDropDownToolButton(QAction *action, QMenu *menu)
{
    AddToolButton(action);
    if (auto *button = ToolButton(action)) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return action;
}

QToolButton *TVqMainForm::ToolButton(QAction *action) const
{
    return qobject_cast<QToolButton *>(ui->tb_Tools->widgetForAction(action));
}

void TVqMainForm::BuildToolBar()
{
    // Image index of each action in the shared lists.
    const std::pair<QAction *, int> images[] = {
        {ui->ActionImpCards, 0},   {ui->ActionSearchCard, 1}, {ui->ActionSmsHistory, 2},
        {ui->ActionPay, 3},        {ui->ActionViewManual, 4}, {ui->ActionNewGroupOrCard, 5},
        {ui->ActionChangeState, 6}, {ui->ActionReceive, 7},   {ui->ActionUpdate, 8},
        {ui->ActionRepeatSend, 10}, {ui->ActionExcelSms, 11}, {ui->ActionComplain, 12},
    };
    if (GlobalData) {
        for (const auto &[action, index] : images)
            action->setIcon(GlobalData->il_ToolbarIcons3.Icon(index));
    }

    pm_New = new QMenu(this);
    pm_New->setObjectName(u"pm_New"_s);
    auto *newGroup = pm_New->addAction(ui->ActionNewGroup->text());
    newGroup->setObjectName(u"mi_NewGroup"_s);
    auto *newCard = pm_New->addAction(ui->ActionNewCard->text());
    newCard->setObjectName(u"mi_NewCard"_s);
    connect(newGroup, &QAction::triggered, ui->ActionNewGroup, &QAction::trigger);
    connect(newCard, &QAction::triggered, ui->ActionNewCard, &QAction::trigger);

    // Left to right: the state, "新建" and the nine buttons, a 3-pixel
    // separator between each two; each button's separator is the one on
    // its left.
    AddToolButton(ui->ActionChangeState);
    m_separatorLeft.insert(ui->ActionNewGroupOrCard, AddToolSeparator(3));
    AddDropDownToolButton(ui->ActionNewGroupOrCard, pm_New);
    for (QAction *action : {ui->ActionImpCards, ui->ActionSearchCard, ui->ActionSmsHistory, ui->ActionReceive,
                            ui->ActionExcelSms, ui->ActionPay, ui->ActionUpdate, ui->ActionViewManual,
                            ui->ActionComplain}) {
        m_separatorLeft.insert(action, AddToolSeparator(3));
        AddToolButton(action);
    }
}

void TVqMainForm::ApplyBranding()
{
    auto hideButton = [this](QAction *action) {
        action->setVisible(false);
        if (QAction *sep = m_separatorLeft.value(action))
            sep->setVisible(false);
    };
    if (!ShowPay) {
        hideButton(ui->ActionPay);
        ui->mi_AccountCharge->setVisible(false);
    }
    if (!ShowUpdate) {
        hideButton(ui->ActionUpdate);
        ui->mi_HelpCheckUpdate->setVisible(false);
        ui->N6->setVisible(false);
    }
    if (!ShowRegister)
        ui->mi_AccountRegister->setVisible(false);
    ui->labBroadCast->setText(NoticeText);
    ui->labBroadCast->setVisible(!WebBroadcast);
    if (AgentId.compare(u"vorqline"_s, Qt::CaseInsensitive) != 0) {
        hideButton(ui->ActionViewManual);
        ui->mi_helper->setVisible(false);
        ui->mi_HelpBrk->setVisible(false);
    }
    QApplication::setApplicationDisplayName(AppTitle);
    setWindowTitle(AppTitle);
    if (!MainIconHandle.isNull()) {
        QApplication::setWindowIcon(MainIconHandle);
        setWindowIcon(MainIconHandle);
    }
}

void TVqMainForm::WireMenus()
{
    // Menu items that run an action take its caption.
    const std::pair<QAction *, QAction *> runs[] = {
        {ui->mi_AccountCharge, ui->ActionPay},       {ui->mi_CardsSearch, ui->ActionSearchCard},
        {ui->mi_CardsNewGroup, ui->ActionNewGroup},  {ui->mi_CardsNewCard, ui->ActionNewCard},
        {ui->mi_CardsImp, ui->ActionImpCards},       {ui->N8, ui->ActionRepeatSend},
        {ui->mi_HelpCheckUpdate, ui->ActionUpdate},  {ui->mi_helper, ui->ActionViewManual},
    };
    for (const auto &[item, action] : runs) {
        if (item != ui->mi_AccountCharge && item != ui->mi_HelpCheckUpdate && item != ui->mi_helper)
            item->setText(action->text());
        connect(item, &QAction::triggered, action, &QAction::trigger);
    }
    connect(ui->ActionChangeState, &QAction::triggered, this, ShowingErrors(this, &TVqMainForm::ActionChangeStateExecute));
    connect(ui->p_Pages, &QStackedWidget::currentChanged, this,
            [this](int) { ShowNavigateBarOf(ui->p_Pages->currentWidget()); });
    connect(ui->ActionNewGroupOrCard, &QAction::triggered, this, [this] {
        if (auto *button = ToolButton(ui->ActionNewGroupOrCard))
            button->showMenu();
    });
    connect(ui->mi_ViewLogs, &QAction::triggered, this, ShowingErrors(this, &TVqMainForm::mi_ViewLogsClick));
    connect(ui->mi_HelpAbout, &QAction::triggered, this, [this] {
        TAboutBox about(this);
        about.exec();
    });
    connect(ui->ActionPay, &QAction::triggered, this, [] { OpenWithExplorer(PayUrl); });
    connect(ui->mi_AccountRegister, &QAction::triggered, this, [] { OpenWithExplorer(RegisterUrl); });
    connect(ui->ActionExcelSms, &QAction::triggered, this, ShowingErrors([this] { FSendPages->ShowExcelSms(this); }));
    connect(ui->mi_MmsWareHouse, &QAction::triggered, this, ShowingErrors([this] { FSendPages->ShowMmsWareHouse(this); }));
}

void TVqMainForm::mi_ViewLogsClick()
{
    // The item toggles its own check mark; the panel shows exactly when it is
    // checked.
    ui->gb_Debug->setVisible(ui->mi_ViewLogs->isChecked());
}

// ---------------------------------------------------------------------------
// Status bar

QString TVqMainForm::StatusPanelText(int index) const
{
    return m_panels.value(index) ? m_panels[index]->text() : QString();
}

void TVqMainForm::SetStatusPanelText(int index, const QString &text)
{
    if (QLabel *panel = m_panels.value(index))
        panel->setText(text);
}

void TVqMainForm::WriteStatePanel()
{
    SetStatusPanelText(2, CurrentUser() + u"   "_s + u"当前状态："_s + ConnectState);
}

void TVqMainForm::WriteDatePanel()
{
    // The panel says the day of the windows' clock, and says it anew right
    // after midnight: a window left open overnight shows the new date and
    // lunar day.
    const QDateTime now = vq::CurrentDateTime();
    SetStatusPanelText(3, vq::shell::DatePanelText(now.date()));
    if (!FDateTimer)
        FDateTimer = std::make_unique<vq::TUITimer>([this] { WriteDatePanel(); });
    const qint64 untilMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    // a second past midnight, so a clock a little early still reads the new day
    FDateTimer->Start(int(qBound<qint64>(1000, untilMidnight + 1000, 25LL * 3600 * 1000)));
}

// ---------------------------------------------------------------------------
// Window size and closing

void TVqMainForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        resize(ReadClientInteger(ClientIni::MainWidth), ReadClientInteger(ClientIni::MainHeight));
        // Centred on the desktop the first time.
        if (!FPlaced) {
            FPlaced = true;
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        ui->gb_Broadcast->setVisible(WebBroadcast);
        ui->p_wbBroadcast->setVisible(!WebBroadcast);
        ui->labBroadCast->setVisible(!WebBroadcast);
    }
    QMainWindow::showEvent(event);
}

void TVqMainForm::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery: the size is kept whatever the answer.
    WriteClientInteger(ClientIni::MainWidth, width());
    WriteClientInteger(ClientIni::MainHeight, height());
    // The receivers not yet sent stay for the next start: the question says
    // how many, job by job.
    QString question = u"确定要退出系统？"_s;
    // The MMS pages' jobs keep theirs as the SMS jobs do.
    if (const QStringList unsent = TVqSmsSender::UnsentOnPages() + TVqSmsSender::MmsUnsentOnPages();
        !unsent.isEmpty())
        question += u"\r\r"_s + unsent.join(u"\r"_s) + u"\r(下次登录时会提示重新加载)"_s;
    if (!ShowConfirmBox(question, u"退出系统"_s)) {
        event->ignore();
        return;
    }
    // FormClose: the power-off waits until the closing steps have saved the
    // settings (the main routine runs it).
    if (SystemConfig.bAutoShutDown)
        FPowerOff = true;
    event->accept();
}

// ---------------------------------------------------------------------------
// Account header and web panels

bool TVqMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        if (watched == ui->pb_UserInfo) {
            pb_UserInfoPaint();
            return true;
        }
        if (watched == ui->pb_SmsInfo) {
            pb_SmsInfoPaint();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->Wb_Broadcast2->viewport()) {
            OpenWithExplorer(HomepageUrl);
            return true;
        }
        if (watched == ui->WebBrowser1->viewport()) {
            QUrl game = QUrl(GameNotifyUrl).resolved(QUrl(u"game2.aspx"_s));
            game.setQuery(u"userid="_s + CurrentUser());
            OpenWithExplorer(game.toString());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QList<TVqMainForm::HeaderPiece> TVqMainForm::UserInfoPieces() const
{
    const QString sms = u"["_s + UserInfo.value(vq::userinfo::SmsBalance) + u"]"_s;
    if (sms == u"[]"_s)
        return {{ConnectState != u"联机"_s ? u"您正在脱机使用本软件"_s : u"正在获取用户信息..."_s, bgr(8912896), 5}};
    const QColor text = palette().color(QPalette::WindowText);
    return {
        {CurrentUser(), bgr(8912896), 5},
        {u"["_s + UserInfo.value(vq::userinfo::CompanyName) + u"]"_s, bgr(26316), 10},
        {u",剩余短信:"_s, text, 15},
        {sms, bgr(26316), 20},
        {u"条"_s, text, 20},
        {u",彩信:"_s, text, 20},
        {u"["_s + UserInfo.value(vq::userinfo::MmsBalance) + u"]"_s, bgr(26316), 20},
        {u"条"_s, text, 20},
    };
}

void TVqMainForm::ShowUserInfo()
{
    // The whole line also as the tool tip: a narrow window cuts the header.
    QString line;
    for (const HeaderPiece &piece : UserInfoPieces())
        line += piece.piece;
    ui->pb_UserInfo->setToolTip(line);
    ui->pb_UserInfo->update();
}

void TVqMainForm::pb_UserInfoPaint()
{
    QPainter p(ui->pb_UserInfo);
    QFont font(u"宋体"_s, 9);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int y = 5 + fm.ascent();
    QString before;
    for (const HeaderPiece &piece : UserInfoPieces()) {
        p.setPen(piece.colour);
        p.drawText(fm.horizontalAdvance(before) + piece.offset, y, piece.piece);
        before += piece.piece;
    }
}

void TVqMainForm::pb_SmsInfoPaint()
{
    const QString state = UserInfo.value(vq::userinfo::ChannelState);
    if (state.isEmpty())
        return;
    QPainter p(ui->pb_SmsInfo);
    const QColor colour = state.contains(u"正常"_s) ? bgr(32768) : bgr(255);
    p.setPen(QPen(colour, 1));
    for (int i = 1; i <= 5; ++i)
        p.drawLine(4 * i + 5, 14 - 2 * i, 4 * i + 5, 16);
    QFont font(u"宋体"_s, 9);
    p.setFont(font);
    p.drawText(35, 5 + QFontMetrics(font).ascent(), state);
}
