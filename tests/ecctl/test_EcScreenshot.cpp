// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of the extended controls together: the send-speed edit as the
// settings form shows it, framed edits, a gradient panel and the calculator.
#include "EcCalculator.h"
#include "EcNumericEdit.h"
#include "EcPanel.h"
#include "EcPanelDock.h"
#include "EcTestUtil.h"
#include "Screenshot.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QTimer>

using namespace vq::ec;

// Builds three windows from the extended controls and saves a picture of each, then checks a few
// values that show the controls were in the intended state. The first two tests switch to English
// number formatting before creating an edit, since their expected texts depend on it. Widgets are
// created with a parent or put in a layout, so the window on the stack deletes them. The pop-up
// test differs in its control flow: its picture is taken from a timer callback while the key press
// that opened the calculator is still being handled.
TEST(Screenshot, ExtendedControls)
{
    test::useEnglishNumbers();
    QWidget window;
    window.setWindowTitle(QStringLiteral("扩展控件"));
    auto *grid = new QGridLayout(&window);

    auto *header = new TEcPanel(&window);
    header->setBorderOuter(fsFlat);
    header->setFlatColorAdjustment(0);
    header->setVisualStyle(vsGradient);
    header->setGradientColorStyle(gcsCustom);
    header->setGradientColorStart(rgbColor(255, 255, 255));
    header->setGradientColorStop(rgbColor(153, 187, 234));
    header->setGradientDirection(gdVerticalEnd);
    header->setCaption(QStringLiteral("系统设置 · 发送速度"));
    header->setAlignment(taLeftJustify);
    header->setTextMargin(10);
    header->setMinimumHeight(36);
    // Row 0, column 0, one row high and two columns wide: the header lies over both the fields and
    // the calculator.
    grid->addWidget(header, 0, 0, 1, 2);

    auto *fields = new TEcPanel(&window);
    fields->setBorderOuter(fsGroove);
    fields->setVisualStyle(vsGradient);
    fields->setGradientColorStyle(gcsCustom);
    fields->setGradientColorStart(rgbColor(250, 250, 250));
    fields->setGradientColorStop(rgbColor(226, 232, 240));
    fields->setGradientDirection(gdHorizontalCenter);
    auto *form = new QFormLayout(fields);
    form->setContentsMargins(12, 12, 12, 12);

    auto *speed = new TEcNumericEdit(fields);
    speed->setObjectName(QStringLiteral("edt_SendSpeed"));
    // The limits are in place before the value. 200 lies between 10 and 600, so it stays as it is,
    // which the check at the end relies on.
    speed->setMax(600);
    speed->setMin(10);
    speed->setValue(200);
    speed->setMinimumWidth(120);
    form->addRow(QStringLiteral("每批号码数 (10-600):"), speed);

    auto *amount = new TEcNumericEdit(fields);
    amount->setIntegersOnly(false);
    // The part after the semicolon formats negative numbers, so -1234.5 shows as (1,234.50), with
    // brackets in place of the minus sign.
    amount->setDisplayFormat(QStringLiteral(",0.00;(,0.00)"));
    amount->setValue(-1234.5);
    amount->setCalculatorVisible(true);
    amount->setFrameVisible(true);
    amount->setFrameColor(rgbColor(127, 157, 185));
    form->addRow(QStringLiteral("带计算器:"), amount);

    auto *framed = new TEcEdit(fields);
    framed->setText(QStringLiteral("只读，信息色"));
    framed->setReadOnly(true);
    framed->setFrameVisible(true);
    framed->setFrameStyle(fsLowered);
    form->addRow(QStringLiteral("只读框:"), framed);

    auto *hint = new TEcEdit(fields);
    // No text is set on this edit, as a hint shows only while the field is empty.
    hint->setTextHint(QStringLiteral("输入号码后按 F4"));
    hint->setDropButtonVisible(true);
    hint->setFlatButtons(true);
    form->addRow(QStringLiteral("下拉按钮:"), hint);
    grid->addWidget(fields, 1, 0);

    auto *calc = new TEcCalculator(&window);
    calc->setResult(200);
    // Leaves the sum unfinished: without = or Enter the display holds the operand being typed,
    // "5.", and not 205.
    QTest::keyClicks(calc, QStringLiteral("+5"));
    grid->addWidget(calc, 1, 1, Qt::AlignTop);

    auto *status = new TEcPanel(&window);
    status->setBorderOuter(fsStatus);
    status->setBorderSides(sideBit(sdTop));
    status->setCaption(QStringLiteral("离开输入框时超出范围的值改为边界值"));
    status->setAlignment(taLeftJustify);
    status->setTextMargin(6);
    status->setMinimumHeight(24);
    grid->addWidget(status, 2, 0, 1, 2);

    window.resize(520, 300);
    vq::test::screenshot(&window, QStringLiteral("ecctl_extended_controls"));
    EXPECT_EQ(speed->text(), QStringLiteral("200"));
    EXPECT_EQ(amount->text(), QStringLiteral("(1,234.50)"));
    EXPECT_EQ(calc->DisplayText(), QStringLiteral("5."));
}

TEST(Screenshot, CalculatorPopup)
{
    test::useEnglishNumbers();
    QWidget form;
    auto *layout = new QFormLayout(&form);
    auto *speed = new TEcNumericEdit(&form);
    speed->setMax(600);
    speed->setMin(10);
    speed->setValue(200);
    speed->setCalculatorVisible(true);
    layout->addRow(QStringLiteral("每批号码数:"), speed);
    form.resize(300, 60);
    test::showActive(form);
    speed->setFocus();
    QString shot;
    // Must be queued before F4 is pressed. That key press doesn't return until the calculator
    // closes, so code after it would come too late to find the pop-up; the timer fires from the
    // event loop that runs meanwhile. Capturing by reference works because the callback runs
    // before the test's locals go.
    QTimer::singleShot(0, &form, [&] {
        TEcCalculator *calc = speed->DroppedCalculator();
        // A failed ASSERT returns from this callback only, not from the test.
        ASSERT_NE(calc, nullptr);
        QTest::keyClicks(calc, QStringLiteral("+5"));
        // The pop-up window as the user sees it under the edit.
        vq::test::screenshot(calc->window(), QStringLiteral("ecctl_calculator_popup"));
        // Return completes 200 + 5, hands the result to the edit and closes the pop-up, which lets
        // the F4 press below come back.
        QTest::keyClick(calc, Qt::Key_Return);
    });
    QTest::keyClick(speed, Qt::Key_F4);
    // 205 is within the limits, so they leave it unchanged.
    EXPECT_EQ(speed->text(), QStringLiteral("205"));
}

TEST(Screenshot, DockPanel)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // kept to the top: clients side by side, grabbers at their left
    auto *band = new TEcPanel(&window);
    band->setAlign(alTop);
    band->setBorderOuter(fsLowered);
    // Both panels are made dock sites before their DockManager() is used; keep that order.
    band->setDockSite(true);
    band->setMinimumHeight(90);
    for (const char *title : {"常用短语", "最近号码"}) {
        // Created without a parent, as InsertControl places it in the panel. The title is set
        // first, so it is there when the control is docked.
        auto *list = new QListWidget;
        list->setWindowTitle(QString::fromUtf8(title));
        list->addItems({QStringLiteral("早上好！祝您今天工作顺利。"), QStringLiteral("新年快乐，万事如意！")});
        band->DockManager()->InsertControl(list);
    }
    layout->addWidget(band);

    // filling the rest: clients stacked, grabbers on top
    auto *site = new TEcPanel(&window);
    site->setAlign(alClient);
    site->setBorderOuter(fsFlat);
    site->setBorderWidth(2);
    site->setDockSite(true);
    auto *text = new QPlainTextEdit;
    text->setWindowTitle(QStringLiteral("短信内容"));
    text->setPlainText(QStringLiteral("各位同事：周五下午三点在三楼会议室开会，请准时参加。"));
    site->DockManager()->InsertControl(text);
    auto *numbers = new QListWidget;
    numbers->setWindowTitle(QStringLiteral("接收号码"));
    numbers->addItems({QStringLiteral("13912345670 张伟"), QStringLiteral("13912345671 王芳")});
    site->DockManager()->InsertControl(numbers);
    // The stretch of 1 gives this panel the height left over, while the band above has none.
    layout->addWidget(site, 1);

    window.resize(460, 320);
    test::showActive(window);
    // Focus comes after the window is active: Qt gives a widget keyboard focus only in the active
    // window, and ClientActive below expects this client to have it.
    text->setFocus();
    vq::test::screenshot(&window, QStringLiteral("ecctl_dock_panel"));
    EXPECT_TRUE(TEcPanelDockManager::ClientActive(text));
    // Counts the text box and the number list; the two lists in the band belong to the other
    // panel's manager.
    EXPECT_EQ(site->DockManager()->Clients().size(), 2);
}
