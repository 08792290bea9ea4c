// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric edit as the settings form uses it: keys, text and value, the
// range check on leaving the field, and the calculator drop-down.
#include "EcNumberText.h"
#include "EcNumericEdit.h"
#include "EcPopup.h"
#include "EcTestUtil.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

using namespace vq::ec;

namespace {

// Drives a numeric edit limited to 10..600 through real focus changes, keystrokes and clipboard
// pastes, then compares its text with what its readers return. The fixture pairs the edit with a
// plain line edit that exists to take the focus away, because correction to the range happens when
// the edit loses focus. Tests therefore call enter(), change the text, and call leave() before
// looking at the corrected result. Cases that need no focus build their own edit and set the
// English separators themselves. Drop-down tests queue their actions on a timer first, since
// opening the calculator blocks until it closes.
class NumericEditTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::useEnglishNumbers(); }

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TEcNumericEdit(&window);
        edit->setObjectName(QStringLiteral("speed"));
        // The order a form description sets them in.
        edit->setMax(600);
        // Max is already 600 here, so 10 fits below it and neither bound has to push the other.
        edit->setMin(10);
        edit->setDisplayFormat(QStringLiteral(",0;(,0)"));
        edit->setValue(200);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        test::showActive(window);
    }

    void enter()
    {
        edit->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // A fatal assertion in a helper returns from the helper alone; the calling test records
        // the failure and goes on.
        ASSERT_TRUE(edit->hasFocus());
    }
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // Types into the whole field as a user does after selecting everything.
    void typeOver(const QString &s)
    {
        edit->selectAll();
        // An empty string would send no key at all and leave the old text selected, so emptying
        // the field takes a Delete.
        if (s.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, s);
    }

    // Held by value and declared as the parent of both edits, so the raw pointers below are freed
    // with it. Each test gets a new fixture and so a new window.
    QWidget window;
    TEcNumericEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST_F(NumericEditTest, StartsAsTheSettingsFormSetsIt)
{
    EXPECT_EQ(edit->text(), QStringLiteral("200"));
    EXPECT_EQ(edit->IntValue(), 200);
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    EXPECT_FALSE(edit->CalculatorVisible());
}

TEST_F(NumericEditTest, LeavingTheFieldKeepsTheRange)
{
    struct Case {
        const char *typed;
        bool paste;
        const char *shown;
        qint64 value;
    };
    // Cases share one edit, each replacing the corrected text of the case before. "(5)" reads as
    // -5 and so goes up to Min, and the emptied field also ends at Min because blanks are not
    // allowed. "abc12" loses its letters and reads 12, which is in range.
    for (const Case &c : {Case{"5", false, "10", 10}, Case{"601", false, "600", 600}, Case{"1,000", true, "600", 600},
                          Case{"", false, "10", 10}, Case{"350", false, "350", 350}, Case{"(5)", false, "10", 10},
                          Case{"abc12", true, "12", 12}}) {
        enter();
        // Pasting brings in text whole, where typing drops characters the key filter refuses, such
        // as letters.
        if (c.paste) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.typed));
            edit->selectAll();
            edit->paste();
        } else {
            typeOver(QString::fromUtf8(c.typed));
        }
        // Nothing is corrected while the field has the focus: "601" must still stand here and
        // become "600" only after leave().
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << c.typed;
        leave();
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(edit->IntValue(), c.value) << c.typed;
        EXPECT_EQ(double(edit->FieldValue()), double(c.value)) << c.typed;
    }
}

TEST_F(NumericEditTest, IntValueBeforeLeavingIsClampedAndRounded)
{
    enter();
    // Enter on a default button reads the value without leaving the field.
    typeOver(QStringLiteral("1000"));
    // Value() applies no range, IntValue() does: 1000 gives 1000 from the first and 600 from the
    // second, with the text untouched.
    EXPECT_EQ(double(edit->Value()), 1000.0); // the value itself is as typed
    EXPECT_EQ(edit->IntValue(), 600);
    typeOver(QStringLiteral("5"));
    EXPECT_EQ(edit->IntValue(), 10);
    // Written by the program, out of range, until the user leaves the field.
    edit->setValue(1000);
    EXPECT_EQ(edit->text(), QStringLiteral("1,000"));
    EXPECT_EQ(edit->IntValue(), 600);

    // A new edit has both bounds at 0, which sets no limit, so this loop sees the rounding alone.
    TEcNumericEdit free;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 12.5 gives 12. The displayed text
    // rounds differently, see DisplayFormats, where 2.5 shows as "3".
    for (auto [text, expected] : {std::pair{"2.5", 2}, std::pair{"3.5", 4}, std::pair{"-2.5", -2},
                                  std::pair{"12.5", 12}, std::pair{"1e3", 1000}}) {
        free.setText(QString::fromLatin1(text));
        EXPECT_EQ(free.IntValue(), expected) << text;
    }
}

TEST(NumericEditFormat, DisplayFormats)
{
    struct Case {
        const char *format;
        double value;
        const char *text;
    };
    // Sections are split by semicolons: positive, negative, zero. -1234.4 takes the second
    // section, so its magnitude is rounded to 1,234 and put in parentheses; without a third
    // section 0 uses the first. A "#" decimal drops when it is not needed, so 1234.5 ends in one
    // digit under "0.##". An empty format gives the plain number.
    for (const Case &c : {Case{",0;(,0)", 1234.6, "1,235"}, Case{",0;(,0)", -5, "(5)"}, Case{",0;(,0)", 0, "0"},
                          Case{",0;(,0)", 1234567, "1,234,567"}, Case{",0;(,0)", 2.5, "3"},
                          Case{",0;(,0)", -1234.4, "(1,234)"}, Case{"0.00", 3.14159, "3.14"},
                          Case{"0.00", -0.5, "-0.50"}, Case{"#,##0.##", 1234.5, "1,234.5"},
                          Case{"0;-0;'zero'", 0, "zero"}, Case{"0 'pcs'", 7, "7 pcs"}, Case{"", 0.25, "0.25"}}) {
        // The decimal separator comes first, then the thousands separator. Both are arguments, so
        // this table doesn't depend on the locale.
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, QLatin1Char('.'), QLatin1Char(',')),
                  QString::fromUtf8(c.text))
            << c.format << " " << c.value;
    }
    // Values of hundreds or thousands of digits are shown whole, so they read
    // back as themselves; past the scaled range the decimals are zeros.
    for (const Extended v : {Extended(1e200), Extended(-3e300), std::numeric_limits<Extended>::max()}) {
        const QString shown = FormatFloat(QStringLiteral(",0;(,0)"), v, QLatin1Char('.'), QLatin1Char(','));
        EXPECT_EQ(NumericTextToValue(shown, QLatin1Char('.'), false), v) << shown.size();
    }
    const QString huge = FormatFloat(QStringLiteral("0.00"), std::numeric_limits<Extended>::max(), QLatin1Char('.'),
                                     QLatin1Char(','));
    // The largest value is near 1.19e4932, which has 4933 whole digits, plus ".00". This format
    // groups no thousands, so the length is exact. It holds only where Extended has a wider
    // exponent range than double.
    EXPECT_EQ(huge.size(), 4933 + 3);
    // The product is formed in Extended, as 1e600 would overflow a double. With no format such a
    // value is shown with an exponent instead of all its digits.
    EXPECT_EQ(FormatFloat(QString(), Extended(1e300) * Extended(1e300), QLatin1Char(','), QLatin1Char('.')),
              QStringLiteral("1e+600"));
    EXPECT_TRUE(huge.endsWith(QStringLiteral(".00")));
    test::useEnglishNumbers();
    TEcNumericEdit e;
    // No display format has been set, so these two texts show that the default groups thousands
    // and puts negatives in parentheses.
    e.setValue(1234.6);
    EXPECT_EQ(e.text(), QStringLiteral("1,235"));
    e.setValue(-5);
    EXPECT_EQ(e.text(), QStringLiteral("(5)"));
}

TEST(NumericEditText, TextToValue)
{
    test::useEnglishNumbers();
    struct Case {
        const char *text;
        bool scientific;
        double value;
    };
    // Parentheses negate only as a pair, so "(5" is 5. With scientific notation off, the "e" of
    // "1e3" is skipped and the digits close up to 13. Text that makes no number, such as "-" or
    // "1.2.3", and an exponent too large to hold both read as 0 rather than failing.
    for (const Case &c : {Case{"", true, 0}, Case{"-", true, 0}, Case{"(5)", true, -5}, Case{"(5", true, 5},
                          Case{"5-", true, 5}, Case{"5-", false, 0}, Case{"1e3", true, 1000}, Case{"1e-3", true, 0.001},
                          Case{"1E+3", true, 1000}, Case{"1e3", false, 13}, Case{"1,000", true, 1000},
                          Case{" -12 ", true, -12}, Case{"+7", true, 7}, Case{"12.5", true, 12.5},
                          Case{"1e99999", true, 0}, Case{"1.2.3", true, 0}}) {
        TEcNumericEdit e;
        e.setAllowScientificNotation(c.scientific);
        e.setText(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(double(e.TextToValue()), c.value) << c.text << " sci=" << c.scientific;
    }
}

TEST(NumericEditKeys, IntegersOnlyFilter)
{
    test::useEnglishNumbers();
    struct Case {
        const char *text;
        int selStart, selLen;
        char ch;
        bool accepted;
    };
    // A character is judged by what the text would become, with the selection counted as replaced.
    // A "3" before the sign of "-12" is refused, but a "+" over the selected "-" is accepted. An
    // opening parenthesis passes even after the digits, and backspace passes as a control key
    // while return does not.
    for (const Case &c : {Case{"12", 0, 0, '-', true}, Case{"12", 1, 0, '-', false}, Case{"-12", 0, 0, '3', false},
                          Case{"-12", 1, 0, '3', true}, Case{"-12", 0, 3, '-', true}, Case{"-12", 0, 1, '+', true},
                          Case{"12", 0, 0, '.', false}, Case{"12", 2, 0, 'e', false}, Case{"12", 2, 0, '(', true},
                          Case{"12", 2, 0, 'x', false}, Case{"12", 2, 0, '\r', false}, Case{"12", 2, 0, '\b', true}}) {
        TEcNumericEdit e;
        e.setText(QString::fromLatin1(c.text));
        if (c.selLen > 0)
            e.setSelection(c.selStart, c.selLen);
        else
            e.setCursorPosition(c.selStart);
        EXPECT_EQ(e.IsAcceptedChar(QLatin1Char(c.ch)), c.accepted) << c.text << " '" << c.ch << "' at " << c.selStart;
    }
}

TEST(NumericEditKeys, DecimalsAllowed)
{
    test::useEnglishNumbers();
    TEcNumericEdit e;
    // Must come before the text is set: an edit for integers only rounds its text when that
    // property is switched on.
    e.setIntegersOnly(false);
    e.setText(QStringLiteral("1.5"));
    e.setCursorPosition(3);
    EXPECT_FALSE(e.IsAcceptedChar(QLatin1Char('.')));
    // The selection covers the existing point, so a new one would replace it and the number would
    // still have just one.
    e.setSelection(1, 2); // ".5"
    EXPECT_TRUE(e.IsAcceptedChar(QLatin1Char('.')));
    // The point at index 1 lies outside this selection and would stay, which makes a second one
    // wrong.
    e.setSelection(2, 1); // "5"
    EXPECT_FALSE(e.IsAcceptedChar(QLatin1Char('.')));
    e.setCursorPosition(1);
    EXPECT_TRUE(e.IsAcceptedChar(QLatin1Char('e')));
    EXPECT_TRUE(e.IsAcceptedChar(QLatin1Char('-'))); // anywhere with decimals
    e.setAllowScientificNotation(false);
    EXPECT_FALSE(e.IsAcceptedChar(QLatin1Char('e')));
}

TEST_F(NumericEditTest, TypingGoesThroughTheFilter)
{
    enter();
    edit->selectAll();
    // "4" replaces the selected 200, then "x" and "." are refused with one beep each, leaving 456.
    QTest::keyClicks(edit, QStringLiteral("4x5.6"));
    EXPECT_EQ(edit->text(), QStringLiteral("456"));
    EXPECT_EQ(edit->BeepCount(), 2);
    // With no default button Enter is a rejected key.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->BeepCount(), 3);
    edit->setBeepOnInvalidKey(false);
    QTest::keyClicks(edit, QStringLiteral("x"));
    // The count stays at 3, so a refused key is not counted while beeping is off.
    EXPECT_EQ(edit->BeepCount(), 3);

    // The keypad's decimal key types the locale's separator.
    edit->setIntegersOnly(false);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_EQ(edit->text(), QStringLiteral("3.5"));
    // Integers only again rounds what is there.
    edit->setIntegersOnly(true);
    // Switching the property rewrites the text at once, without waiting for the focus to leave.
    // 3.5 becomes 4 under either rule for halves, so this does not tell which one is used.
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
}

TEST(NumericEditRange, MinMaxAndCheckRange)
{
    test::useEnglishNumbers();
    TEcNumericEdit e;
    e.setMax(600);
    e.setMin(10);
    // A bound set past the other drags it along: Min 700 lifts Max from 600 to 700, and further
    // down Max 5 pulls Min from 10 to 5. The range is thus never left inverted.
    e.setMin(700);
    EXPECT_EQ(double(e.Max()), 700.0);
    e.setMin(10);
    e.setMax(600);
    e.setMax(5);
    EXPECT_EQ(double(e.Min()), 5.0);

    TEcNumericEdit open; // Min = Max = 0
    bool notCorrected = false;
    EXPECT_EQ(double(open.ApplyRange(1234, notCorrected)), 1234.0);
    EXPECT_TRUE(open.Modified());
    // With both bounds at 0 the range counts as unset until this flag makes 0..0 a real range;
    // then 1234 and -3 both come back as 0.
    open.setCheckRange(true);
    EXPECT_EQ(double(open.ApplyRange(1234, notCorrected)), 0.0);
    EXPECT_EQ(double(open.ApplyRange(-3, notCorrected)), 0.0);
    EXPECT_FALSE(open.Modified());
    EXPECT_FALSE(notCorrected);
}

TEST_F(NumericEditTest, RangeErrorHandlerMayRefuseTheCorrection)
{
    int calls = 0;
    double entered = 0, adjusted = 0;
    edit->setOnRangeError([&](TEcNumericEdit *sender, Extended in, Extended adj, bool &autoCorrect) {
        EXPECT_EQ(sender, edit);
        ++calls;
        entered = double(in);
        adjusted = double(adj);
        // The flag is passed by reference. Clearing it keeps the entered 700 in the field and
        // brings the focus back to it.
        autoCorrect = false;
    });
    enter();
    typeOver(QStringLiteral("700"));
    leave();
    // The focus return is checked only after further rounds of events, and the single call shows
    // that the handler is not asked again meanwhile.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(entered, 700.0);
    EXPECT_EQ(adjusted, 600.0);
    EXPECT_EQ(edit->text(), QStringLiteral("700"));
    EXPECT_TRUE(edit->hasFocus());

    // An empty handler restores the automatic correction, so the same 700 now becomes 600. It also
    // drops the lambda, whose captured locals end before the fixture's edit does.
    edit->setOnRangeError({});
    leave();
    EXPECT_EQ(edit->text(), QStringLiteral("600"));
}

TEST_F(NumericEditTest, EmptyAndBlankTexts)
{
    // Empty, blanks not allowed: reading writes Min into the text.
    edit->setText(QString());
    // Reading has a side effect here, so the text must be emptied again before the next case.
    EXPECT_EQ(double(edit->Value()), 10.0);
    EXPECT_EQ(edit->text(), QStringLiteral("10"));

    // Entering an empty field shows 0, leaving corrects it to Min.
    leave();
    edit->setText(QString());
    enter();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    leave();
    EXPECT_EQ(edit->text(), QStringLiteral("10"));

    // Blanks only are not empty: they read 0.
    edit->setText(QStringLiteral("   "));
    EXPECT_EQ(double(edit->Value()), 0.0);

    edit->setAllowBlank(true);
    edit->setBlankValue(42);
    leave();
    enter();
    edit->setText(QString());
    // An allowed blank reads as the blank value, and leaving keeps the field empty instead of
    // writing Min.
    EXPECT_EQ(double(edit->Value()), 42.0);
    leave();
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(NumericEditTest, PropertiesByNameAsAFormSetsThem)
{
    TEcNumericEdit e;
    // With a name the class does not declare, setProperty() would just store a dynamic property,
    // so the checks below also prove that these names exist.
    e.setProperty("Max", 600.0);
    e.setProperty("Min", 10.0);
    e.setProperty("DisplayFormat", QStringLiteral(",0;(,0)"));
    e.setProperty("Value", 2500.0);
    EXPECT_EQ(e.text(), QStringLiteral("2,500"));
    EXPECT_EQ(e.IntValue(), 600);
    e.Loaded();
    // Loading applies no range: FieldValue() keeps 2500 although Max is 600 and IntValue() answers
    // 600.
    EXPECT_EQ(double(e.FieldValue()), 2500.0);
}

TEST_F(NumericEditTest, CalculatorDropsDownAndSetsTheValue)
{
    edit->setCalculatorVisible(true);
    ASSERT_TRUE(edit->ShowDropButton());
    enter();
    int dropped = 0;
    QObject::connect(edit, &TEcCustomEdit::OnDropDown, edit, [&] { ++dropped; });
    // Queued before the key because the key click does not return until the calculator closes; the
    // timer then fires inside that wait. Queued afterwards, it would never get to close it.
    QTimer::singleShot(0, edit, [&] {
        TEcCalculator *calc = edit->DroppedCalculator();
        ASSERT_NE(calc, nullptr);
        EXPECT_TRUE(calc->isVisible());
        EXPECT_EQ(calc->DisplayText(), QStringLiteral("200."));
        // 200 + 5, set.
        QTest::keyClicks(calc, QStringLiteral("+5"));
        QTest::keyClick(calc, Qt::Key_Return);
    });
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("205"));
    EXPECT_EQ(edit->DroppedCalculator(), nullptr);

    // Escape gives nothing back.
    QTimer::singleShot(0, edit, [&] {
        TEcCalculator *calc = edit->DroppedCalculator();
        ASSERT_NE(calc, nullptr);
        QTest::keyClicks(calc, QStringLiteral("*2"));
        QTest::keyClick(calc, Qt::Key_Escape);
    });
    // Alt+Down opens the calculator like F4. The 410 worked out there is dropped by Escape, so 205
    // stays.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("205"));

    // Read-only: no button, F4 does nothing.
    edit->setReadOnly(true);
    EXPECT_FALSE(edit->ShowDropButton());
    QTest::keyClick(edit, Qt::Key_F4);
    // Two openings were counted above, so 2 means the key on the read-only edit added none.
    EXPECT_EQ(dropped, 2);
}

TEST(NumericEditDialog, EnterOnTheDefaultButtonReadsAClampedValue)
{
    test::useEnglishNumbers();
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *speed = new TEcNumericEdit(&dialog);
    speed->setMax(600);
    speed->setMin(10);
    speed->setValue(200);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(speed);
    layout->addWidget(buttons);
    // Lies outside 10..600, so it can't be mistaken for a value read from the edit.
    qint64 stored = -1;
    // Runs while the edit still has the focus, before any correction on leaving, so the clamping
    // must come from IntValue().
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&] { stored = speed->IntValue(); });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    speed->setFocus();
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("1000"));
    QTest::keyClick(speed, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored, 600);
    EXPECT_EQ(speed->BeepCount(), 0); // the key went to the button, not the filter
}

TEST(NumericEditDropDown, FormFreedWhileTheCalculatorIsShown)
{
    test::useEnglishNumbers();
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *edit = new TEcNumericEdit(form);
    edit->setCalculatorVisible(true);
    layout->addWidget(edit);
    test::showActive(*form);
    edit->setFocus();
    QPointer<QWidget> guard(form);
    bool shown = false;
    // The calculator is still open when this runs. deleteLater() leaves the deletion to the event
    // loop, so the form does not vanish under the running lambda.
    QTimer::singleShot(0, form, [&] {
        shown = edit->DroppedCalculator() != nullptr;
        form->deleteLater();
    });
    // Only a press: the release that keyClick() adds would go to an edit that may already be gone.
    QTest::keyPress(edit, Qt::Key_F4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(guard.isNull());
}
