// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator: its engine by key sequences, the widget by clicks and keys.
#include "EcCalculator.h"
#include "EcTestUtil.h"

#include <QPainter>
#include <QSignalSpy>

using namespace vq::ec;

namespace {

// Feeds keys to an engine: digits, ".", + - * /, "=", "S" (set), "C".
void feed(TEcCalculatorEngine &e, const char *keys)
{
    for (const char *k = keys; *k; ++k) {
        switch (*k) {
        case '+': e.Operation(calcAdd); break;
        case '-': e.Operation(calcSubtract); break;
        case '*': e.Operation(calcMultiply); break;
        case '/': e.Operation(calcDivide); break;
        case '=': e.Equals(); break;
        case '.': e.Point(); break;
        case 'S': e.Set(); break;
        case 'C': e.Clear(); break;
        case ' ': break;
        default: e.Digit(*k - '0'); break;
        }
    }
}

} // namespace

TEST(CalculatorEngine, KeySequences)
{
    struct Case {
        double seed;
        const char *keys;
        const char *display;
        double result;
    };
    for (const Case &c : {
             Case{0, "12+3=", "15.", 15},
             Case{0, "12+3==", "18.", 18},
             Case{0, "7*6=", "42.", 42},
             Case{0, "10/4=", "2.5", 2.5},
             Case{0, "9-12=", "-3.", -3},
             Case{0, ".5", "0.5", 0},
             Case{0, ".5+1=", "1.5", 1.5},
             Case{0, "1.234", "1.234", 0},
             Case{0, "1.2.3", "1.23", 0}, // a second point is ignored
             Case{0, "2+3*4=", "20.", 20}, // left to right, as a pocket calculator
             Case{0, "12+3=4+1=", "5.", 5}, // a number typed after equals starts anew
             Case{0, "12+3=*2=", "30.", 30}, // an operator after equals goes on from the result
             Case{200, "S", "200.", 200},
             Case{200, "+5S", "205.", 205},
             // Typing without an operator and setting keeps the typed number.
             Case{200, "5S", "5.", 5},
             Case{200, "C", "0.", 0},
         }) {
        TEcCalculatorEngine e;
        e.SetResult(c.seed);
        feed(e, c.keys);
        EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QString::fromLatin1(c.display)) << c.keys;
        if (std::string(c.keys).find_first_of("=SC") != std::string::npos) {
            EXPECT_DOUBLE_EQ(double(e.Result()), c.result) << c.keys;
        }
    }
}

TEST(CalculatorEngine, ErrorStateUntilCleared)
{
    TEcCalculatorEngine e;
    feed(e, "5/0=");
    EXPECT_TRUE(e.ErrorOccurred());
    EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QStringLiteral("E"));
    feed(e, "3+4=S");
    EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QStringLiteral("E"));
    feed(e, "C");
    EXPECT_FALSE(e.ErrorOccurred());
    feed(e, "3+4=");
    EXPECT_DOUBLE_EQ(double(e.Result()), 7);
    // Overflow is an error too, not infinity on the display.
    TEcCalculatorEngine over;
    feed(over, "9999999999*");
    for (int i = 0; i < 2000 && !over.ErrorOccurred(); ++i)
        feed(over, "*"); // multiplies the result by the same number again
    EXPECT_TRUE(over.ErrorOccurred());
    EXPECT_EQ(over.DisplayText(QLatin1Char('.')), QStringLiteral("E"));
}

TEST(CalculatorEngine, DisplayFormats)
{
    TEcCalculatorEngine e;
    feed(e, "1.50");
    EXPECT_EQ(e.DisplayText(QLatin1Char(',')), QStringLiteral("1,50")); // digits typed stay shown
    e.Clear();
    feed(e, "100000*100000=*100000=*100000=");
    EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QStringLiteral("1E20."));
    // Past the range of a double the display still shows the number.
    e.Clear();
    feed(e, "10000000000*");
    for (int i = 0; i < 31; ++i)
        feed(e, "=");
    EXPECT_FALSE(e.ErrorOccurred());
    EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QStringLiteral("1E320."));
    feed(e, "/");
    feed(e, "3=");
    EXPECT_EQ(e.DisplayText(QLatin1Char('.')), QStringLiteral("3.33333333333333E319"));
}

TEST(Calculator, ClicksAndKeys)
{
    test::useEnglishNumbers();
    TEcCalculator calc;
    test::showActive(calc);
    EXPECT_EQ(calc.width(), calc.AutoSizeExtent());
    EXPECT_EQ(calc.HitTest(QPoint(0, 0)), ccValue);
    // Every key lies inside the calculator and no two overlap.
    for (int a = ccBtn0; a <= ccEqual; ++a) {
        const QRect r = calc.AreaRect(TEcCalculatorArea(a));
        EXPECT_TRUE(calc.rect().contains(r)) << a;
        EXPECT_EQ(calc.HitTest(r.center()), TEcCalculatorArea(a)) << a;
    }
    EXPECT_TRUE(calc.AreaRect(ccSet).isEmpty());

    QSignalSpy changes(&calc, &TEcCalculator::OnChange);
    auto click = [&](TEcCalculatorArea a) { QTest::mouseClick(&calc, Qt::LeftButton, {}, calc.AreaRect(a).center()); };
    click(ccBtn1);
    click(ccBtn2);
    click(ccAdd);
    click(ccBtn3);
    click(ccEqual);
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("15."));
    EXPECT_EQ(changes.count(), 1);
    // A press released over another key does nothing.
    QTest::mousePress(&calc, Qt::LeftButton, {}, calc.AreaRect(ccBtn7).center());
    QTest::mouseRelease(&calc, Qt::LeftButton, {}, calc.AreaRect(ccBtn8).center());
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("15."));

    QTest::keyClicks(&calc, QStringLiteral("c9*8="));
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("72."));
    QTest::keyClick(&calc, Qt::Key_Return);
    EXPECT_EQ(calc.DisplayText(), QStringLiteral("576."));
    EXPECT_EQ(calc.IntResult(), 576);

    // Only a pop-up calculator has a set key that reports.
    QSignalSpy sets(&calc, &TEcCalculator::OnSetBtnClick);
    calc.Press(ccSet);
    EXPECT_EQ(sets.count(), 0);
    calc.setIsPopup(true);
    EXPECT_FALSE(calc.AreaRect(ccSet).isEmpty());
    click(ccSet);
    EXPECT_EQ(sets.count(), 1);
}

TEST(Calculator, Colors)
{
    TEcCalculatorColors colors;
    EXPECT_EQ(colors.Display(), clWindow);
    EXPECT_EQ(colors.NumberBtns(), clBtnFace);
    EXPECT_EQ(colors.color(8), clNone);
    colors.setColor(1, rgbColor(200, 220, 255));
    TEcCalculator calc;
    calc.setCalculatorColors(colors);
    EXPECT_EQ(calc.CalculatorColors().NumberBtns(), rgbColor(200, 220, 255));
    EXPECT_EQ(calc.CalculatorColors().Calculator(), &calc);
    // The tinted key face is painted.
    calc.resize(calc.AutoSizeExtent(), calc.AutoSizeExtent());
    QImage img(calc.size(), QImage::Format_RGB32);
    QPainter p(&img);
    calc.PaintTo(p);
    p.end();
    const QRect key = calc.AreaRect(ccBtn5);
    EXPECT_EQ(img.pixel(key.left() + 4, key.top() + 4), qRgb(200, 220, 255));
}
