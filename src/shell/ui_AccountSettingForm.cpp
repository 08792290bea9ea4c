// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_AccountSettingForm.h"

#include "DialogLook.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ui_Base.h"
#include "ui_ui_AccountSettingForm.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The non-empty lines of a text file beside the program; empty when missing.
QStringList fileRows(const QString &name)
{
    QFile file(AppPath + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList rows;
    // The file is decoded as GBK; lines holding only spaces are dropped and the others lose their
    // outer spaces.
    for (const QString &line : vq::SplitTextLines(vq::gbk::decode(file.readAll()))) {
        if (!line.trimmed().isEmpty())
            rows << line.trimmed();
    }
    return rows;
}

// "host:port" of a row; a row without ":" names a host on port 80.
std::pair<QString, int> rowTarget(const QString &row)
{
    // Split at the first colon: "host:8080" gives port 8080, while "host:abc" gives 80 because the
    // port is no number.
    const qsizetype colon = row.indexOf(u':');
    if (colon < 0)
        return {row, 80};
    bool ok = false;
    const int port = row.mid(colon + 1).toInt(&ok);
    return {row.left(colon), ok ? port : 80};
}

bool isDottedAddress(const QString &host)
{
    // Four parts between dots are enough, whatever they contain: "a.b.c.d" counts, "a.b.c" does
    // not.
    return host.split(u'.').size() == 4;
}

// A whole number that can be a TCP port.
bool parsePort(const QString &text, int &port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    // On failure the caller's port is left untouched; b_SaveClick relies on this to keep the
    // transport's port.
    if (!ok || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

} // namespace

TVqAccountSettingForm::TVqAccountSettingForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TVqAccountSettingForm>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 332, 241, 12, QColor::fromRgb(DialogColor));

    // Runs before the signals are connected, so filling the lists calls neither cb_ModeChange nor
    // cb_ServerChange.
    FormCreate();

    connect(ui->cb_Mode, &QComboBox::currentIndexChanged, this, &TVqAccountSettingForm::cb_ModeChange);
    connect(ui->cb_Server, &QComboBox::currentIndexChanged, this, &TVqAccountSettingForm::cb_ServerChange);
    connect(ui->b_Save, &QPushButton::clicked, this, &TVqAccountSettingForm::b_SaveClick);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVqAccountSettingForm::~TVqAccountSettingForm() = default;

QStringList TVqAccountSettingForm::ServerRows()
{
    QStringList rows = fileRows(u"server.txt"_s);
    // The built-in hosts stand in only for a file that does not exist; a file without usable lines
    // gives an empty list.
    if (rows.isEmpty() && !QFile::exists(AppPath + u"server.txt"_s)) {
        for (const THostPort &hp : HostPorts)
            rows << hp.Host + u':' + hp.Port;
    }
    return rows;
}

QStringList TVqAccountSettingForm::AddressRows()
{
    QStringList rows = fileRows(u"IP.txt"_s);
    if (rows.isEmpty() && !QFile::exists(AppPath + u"IP.txt"_s)) {
        for (const THostPort &hp : HostPorts) {
            // Only the built-in hosts marked for direct address use belong in this list.
            if (hp.useIP)
                rows << hp.Host;
        }
    }
    return rows;
}

void TVqAccountSettingForm::FormCreate()
{
    using namespace ClientIni;
    const vq::IniDocument ini = vq::IniFile(ClientIniFileName()).load();
    auto text = [&](const vq::IniKey &k, const QString &def) {
        return ini.readString(k.sectionName(), k.keyName(), def);
    };
    auto index = [&](const vq::IniKey &k) { return ini.readInteger(k.sectionName(), k.keyName(), 0); };

    ui->edt_ProxyUser->setText(text(ProxyUser, {}));
    ui->edt_ProxyPass->setText(text(ProxyPass, {}));
    ui->edt_ProxyHost->setText(text(ProxyHost, {}));
    ui->edt_ProxyPort->setText(text(ProxyPort, u"80"_s));
    const int mode = index(ProxyMode);
    // A stored mode outside the list falls back to the first entry.
    ui->cb_Mode->setCurrentIndex(mode >= 0 && mode < ui->cb_Mode->count() ? mode : 0);

    ui->cb_IP->addItems(AddressRows());
    ui->cb_UseIP->setChecked(text(ClientIni::UseIP, u"0"_s) == u"1"_s);
    const int ipRow = index(IpIndex);
    // A stored row past the end of the list, as after the file got shorter, selects nothing.
    ui->cb_IP->setCurrentIndex(ipRow < ui->cb_IP->count() ? ipRow : -1);
    ui->edt_IPPort->setText(text(IpPort, IpPort.defText()));

    // Showing the stored row is no choice of the user: no check runs for it.
    ui->cb_Server->addItems(ServerRows());
    const int serverRow = index(ServerIndex);
    ui->cb_Server->setCurrentIndex(serverRow < ui->cb_Server->count() ? serverRow : -1);

    // These two show the address in use by the process, not one read from the ini file.
    ui->e_Host->setText(ServerHost());
    ui->e_Port->setText(ServerPort());

    // Visibility and enabling follow the mode the transport has now; cb_ModeChange takes over once
    // the user picks another one.
    const int currentMode = vq::NetProxyCopy().ProxyMode;
    ui->lab_ProxyHost->setVisible(currentMode != 3);
    ui->edt_ProxyHost->setVisible(currentMode != 3);
    ui->lab_ProxyPort->setVisible(currentMode != 3);
    ui->edt_ProxyPort->setVisible(currentMode != 3);
    if (currentMode == 0) {
        for (QLineEdit *e : {ui->edt_ProxyHost, ui->edt_ProxyPort, ui->edt_ProxyUser, ui->edt_ProxyPass})
            e->setEnabled(false);
    }
}

void TVqAccountSettingForm::cb_ModeChange(int mode)
{
    // Mode 0 disables all four proxy fields, modes 1 and 2 enable them all, and mode 3 hides host
    // and port but leaves user and password usable.
    const bool hostShown = mode != 3;
    ui->lab_ProxyHost->setVisible(hostShown);
    ui->edt_ProxyHost->setVisible(hostShown);
    ui->lab_ProxyPort->setVisible(hostShown);
    ui->edt_ProxyPort->setVisible(hostShown);
    ui->edt_ProxyHost->setEnabled(mode == 1 || mode == 2);
    ui->edt_ProxyPort->setEnabled(mode == 1 || mode == 2);
    ui->edt_ProxyUser->setEnabled(mode != 0);
    ui->edt_ProxyPass->setEnabled(mode != 0);
}

void TVqAccountSettingForm::cb_ServerChange(int row)
{
    // Taking a new number first makes the answer of any earlier check stale, also when this call
    // returns early without starting one.
    const int id = ++FCheckId;
    if (row < 0) {
        ui->p_NetStats->clear();
        return;
    }
    const QString text = ui->cb_Server->itemText(row);
    if (UseProxy) {
        // Through a proxy a direct check says nothing about the service.
        ui->p_NetStats->setText(text + u"经代理连接，不检测"_s);
        return;
    }
    ui->p_NetStats->setText(u"正在检测"_s + text + u"..."_s);
    const auto [host, port] = rowTarget(text);
    // The worker can outlive the window, so it holds a guarded pointer and looks at it only in the
    // code handed to the main thread.
    QPointer<TVqAccountSettingForm> self(this);
    if (!TUTParasiticThread::Create(
        {[self, id, text, host, port] {
            QElapsedTimer elapsed;
            elapsed.start();
            bool reachable = false;
            // An unreachable server may show as a false result or as an exception; both end as
            // "not reachable".
            try {
                vq::TUTTcpClient client;
                reachable = client.Connect(host, port);
            } catch (const vq::ENetError &) {
                reachable = false;
            }
            // The pause comes before the time is read, so a connection made in 120 ms is shown as
            // about 0.620 seconds.
            QThread::msleep(CheckPauseMs);
            const double seconds = double(elapsed.elapsed()) / 1000.0;
            // The lambda refers to the worker's locals, so this needs a call that returns only
            // after the lambda has run.
            vq::SyncToMainThread([&] {
                // The window may be gone, or another row chosen meanwhile.
                if (self && self->FCheckId == id)
                    self->ShowCheckResult(text, reachable, seconds);
            });
        }},
        {}))
        ui->p_NetStats->setText(vq::WorkerNotStartedText());
}

void TVqAccountSettingForm::ShowCheckResult(const QString &row, bool reachable, double seconds)
{
    if (reachable)
        ui->p_NetStats->setText(QString::asprintf("%.3f", seconds) + u"秒,"_s + row + u"网络正常"_s);
    else
        ui->p_NetStats->setText(row + u"网络不通"_s);
}

void TVqAccountSettingForm::b_SaveClick()
{
    const int row = ui->cb_Server->currentIndex();
    // With no server row chosen, nothing is saved and the window stays open.
    if (row < 0)
        return;
    const int mode = ui->cb_Mode->currentIndex();

    // A proxy port the transport could not use is refused before anything is
    // written. Modes without a proxy port keep the text as typed and the port
    // the transport had.
    int proxyPort = vq::NetProxyCopy().ProxyPort;
    // parsePort stands first so that it runs in every mode: a valid port is taken over even in
    // modes 0 and 3, but only modes 1 and 2 refuse a bad one.
    if (!parsePort(ui->edt_ProxyPort->text(), proxyPort) && (mode == 1 || mode == 2)) {
        ShowInfoBox(u"代理端口必须是1到65535之间的整数。"_s);
        ui->edt_ProxyPort->setFocus();
        ui->edt_ProxyPort->selectAll();
        return;
    }

    // A row without ":" names a host; its port falls back as a port that is
    // no number does.
    const QString text = ui->cb_Server->itemText(row);
    const qsizetype colon = text.indexOf(u':');
    const QString host = colon < 0 ? text : text.left(colon);
    const QString portText = colon < 0 ? QString() : text.mid(colon + 1);
    ui->e_Host->setText(host);
    ui->e_Port->setText(portText);

    bool ok = false;
    // "host:9000" gives 9000; "host" alone takes the port used so far, and 80 if that is no number
    // either. Unlike rowTarget, this tries the current port before 80.
    int port = portText.toInt(&ok, 10);
    if (!ok)
        port = ServerPort().toInt(&ok, 10);
    if (!ok)
        port = 80;
    ::UseIP = isDottedAddress(host);
    // Set only after the port fallback above, which still reads the old ServerPort.
    ServerHost = host;
    ServerPort = QString::number(port);

    // Starts from the current settings, so fields not set here keep their values.
    TskNetProxy proxy = vq::NetProxyCopy();
    proxy.ProxyMode = mode;
    proxy.ProxyHost = ui->edt_ProxyHost->text().trimmed();
    proxy.ProxyPort = proxyPort;
    proxy.ProxyUser = ui->edt_ProxyUser->text().trimmed();
    proxy.ProxyPass = ui->edt_ProxyPass->text().trimmed();
    proxy.Host = host;
    proxy.Port = port;

    const bool written = vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        using namespace ClientIni;
        auto put = [&](const vq::IniKey &k, const QString &value) {
            ini.writeString(k.sectionName(), k.keyName(), value);
        };
        put(Host, host);
        put(Port, QString::number(port));
        put(ServerIndex, QString::number(row));
        put(ProxyMode, QString::number(mode));
        put(ProxyHost, proxy.ProxyHost);
        // Stores the text as typed, which in modes 0 and 3 may differ from the port number given
        // to the transport.
        put(ProxyPort, ui->edt_ProxyPort->text().trimmed());
        put(ProxyUser, proxy.ProxyUser);
        put(ProxyPass, proxy.ProxyPass);
        put(ClientIni::UseIP, ::UseIP ? u"1"_s : u"0"_s);
        put(IpHost, ui->cb_IP->currentText());
        put(IpPort, ui->edt_IPPort->text());
        put(IpIndex, QString::number(ui->cb_IP->currentIndex()));
    });
    // Applied whether or not the file was written; a failed write costs only the stored copy, as
    // the message says.
    vq::SetNetProxy(proxy);
    if (!written)
        ShowInfoBox(u"无法保存网络设置到 "_s + ClientIniFileName() + u"，本次运行仍使用新的设置。"_s);
    accept();
}
