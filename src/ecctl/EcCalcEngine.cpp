// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcCalcEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vq::ec {

// Runs a calculator with one running result and one pending operator, worked strictly left to
// right. Digits and the point build FNumber; an operator or equals folds it into FResult through
// Calculate. FFirstDigit says that the next digit starts a new number, and FFirstNumber that an
// operator has no earlier one to finish first. After an error the keys do nothing until Clear, or
// a SetResult with a different value, resets the state.
void TEcCalculatorEngine::Clear()
{
    FResult = 0;
    FNumber = 0;
    FCurrentOperation = calcNone;
    FFirstDigit = true;
    FFirstNumber = true;
    FDecimalPlaces = 0;
    FErrorOccurred = false;
    FShowResult = true;
}

void TEcCalculatorEngine::SetResult(Extended x)
{
    // An equal value leaves a half-typed number, the pending operator and an error as they are.
    if (x == FResult)
        return;
    FResult = x;
    FNumber = x;
    FCurrentOperation = calcNone;
    FFirstDigit = true;
    FFirstNumber = true;
    FDecimalPlaces = 0;
    FErrorOccurred = false;
    FShowResult = true;
}

void TEcCalculatorEngine::Digit(int d)
{
    if (FErrorOccurred)
        return;
    if (FFirstDigit) {
        FNumber = d;
        FFirstDigit = false;
    } else if (FDecimalPlaces == 0) {
        FNumber = std::fabs(FNumber) * 10 + d;
    } else {
        // FDecimalPlaces is one more than the decimals typed so far. After 1.2 it is 2, so a 5 is
        // divided by ten twice and added as 0.05, giving 1.25, and the count becomes 3.
        Extended frac = d;
        for (int i = 0; i < FDecimalPlaces; ++i)
            frac /= 10;
        FNumber = std::fabs(FNumber) + frac;
        ++FDecimalPlaces;
    }
    FShowResult = false;
    if (!std::isfinite(FNumber))
        FErrorOccurred = true;
}

void TEcCalculatorEngine::Point()
{
    // Above 1 means decimals have been typed, so a second point is ignored.
    if (FErrorOccurred || FDecimalPlaces > 1)
        return;
    if (FFirstDigit) {
        FNumber = 0;
        FShowResult = false;
    }
    FDecimalPlaces = 1;
    FFirstDigit = false;
}

void TEcCalculatorEngine::Calculate()
{
    switch (FCurrentOperation) {
    case calcNone:
        FResult = FNumber;
        FFirstDigit = true;
        FDecimalPlaces = 0;
        FFirstNumber = true;
        return;
    case calcAdd: FResult = FResult + FNumber; break;
    case calcSubtract: FResult = FResult - FNumber; break;
    case calcMultiply: FResult = FResult * FNumber; break;
    case calcDivide:
        // FResult keeps its old value here; the error flag alone makes the display show E.
        if (FNumber == 0) {
            FErrorOccurred = true;
            return;
        }
        FResult = FResult / FNumber;
        break;
    }
    FShowResult = true;
    if (!std::isfinite(FResult))
        FErrorOccurred = true;
}

void TEcCalculatorEngine::Operation(TEcCalculatorOperation op)
{
    if (FErrorOccurred)
        return;
    // There is no precedence: in 2 + 3 * 4 = the * first folds 2 + 3 into 5, and the result is 20.
    if (!FFirstNumber) {
        Calculate();
    } else {
        FFirstNumber = false;
        // A number typed after equals starts a new calculation; with nothing
        // typed the operator goes on from the result shown.
        if (FCurrentOperation == calcNone || !FFirstDigit)
            FResult = FNumber;
    }
    FCurrentOperation = op;
    FFirstDigit = true;
    FDecimalPlaces = 0;
}

void TEcCalculatorEngine::Equals()
{
    if (FErrorOccurred)
        return;
    // The operator and FNumber survive, so repeating equals repeats the step: 2 + 3 = gives 5, and
    // another = gives 8.
    Calculate();
    FFirstDigit = true;
    FDecimalPlaces = 0;
    FFirstNumber = true;
}

void TEcCalculatorEngine::takeNumber()
{
    // The number on the display is what the user means to hand back, also
    // when no operator was pressed.
    FResult = FNumber;
    FShowResult = true;
    FFirstDigit = true;
    FDecimalPlaces = 0;
}

void TEcCalculatorEngine::Set()
{
    if (FErrorOccurred)
        return;
    if (!FFirstNumber)
        Calculate();
    else if (!FFirstDigit)
        takeNumber();
}

QString TEcCalculatorEngine::DisplayText(QChar decimalSeparator) const
{
    if (FErrorOccurred)
        return QStringLiteral("E");
    // Printed as the long double it is: past a double's range it would read "inf".
    const Extended v = FShowResult ? FResult : FNumber;
    const auto print = [v](const char *format, int digits) {
        char buf[64];
        // snprintf returns the full length needed even when it does not fit, which sizes the
        // second buffer exactly; a large number in fixed notation can exceed 64 characters.
        const int n = std::snprintf(buf, sizeof buf, format, digits, v);
        if (n >= 0 && size_t(n) < sizeof buf)
            return QString::fromLatin1(buf, n);
        std::string big(size_t(std::max(n, 0)) + 1, '\0');
        std::snprintf(big.data(), big.size(), format, digits, v);
        return QString::fromLatin1(big.data(), std::max(n, 0));
    };
    QString s;
    // Once decimals are typed the fixed format keeps their trailing zeros, so 1.50 does not shrink
    // to 1.5.
    if (FDecimalPlaces < 2) {
        s = print("%.*Lg", 15);
        // Exponents read as 1E20 and 1E-5.
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        if (e >= 0) {
            // For 1e-05 the tail is -05: the sign is remembered, the leading zero dropped, and
            // 1E-5 results.
            QString exp = s.mid(e + 1);
            const bool negative = exp.startsWith(QLatin1Char('-'));
            exp.remove(QLatin1Char('+')).remove(QLatin1Char('-'));
            while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
                exp.remove(0, 1);
            s = s.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exp;
        }
    } else {
        s = print("%.*Lf", FDecimalPlaces - 1);
    }
    s.replace(QLatin1Char('.'), decimalSeparator);
    // A whole number still ends in the separator, as in "5.".
    if (!s.contains(decimalSeparator))
        s += decimalSeparator;
    return s;
}

} // namespace vq::ec
