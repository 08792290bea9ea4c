// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace vq::ec {

// The numbers of the numeric edit and the calculator: extended precision.
using Extended = long double;

enum TEcCalculatorOperation : std::uint8_t { calcNone, calcAdd, calcSubtract, calcMultiply, calcDivide };

// The four-function calculator behind TEcCalculator: digit, point, operator,
// equals, set and clear in, the display text and the result out.
class TEcCalculatorEngine
{
public:
    TEcCalculatorEngine() { Clear(); }

    void Clear();
    Extended Result() const { return FResult; }
    // Seeds the calculator (the opener's value): a fresh start on that number.
    void SetResult(Extended x);
    void Digit(int d);
    void Point();
    void Operation(TEcCalculatorOperation op);
    void Equals();
    // The set key: finishes the pending calculation so Result holds what the
    // display shows.
    void Set();

    bool ErrorOccurred() const { return FErrorOccurred; }
    bool ShowResult() const { return FShowResult; }
    Extended Number() const { return FNumber; }
    int DecimalPlaces() const { return FDecimalPlaces; }
    TEcCalculatorOperation CurrentOperation() const { return FCurrentOperation; }
    QString DisplayText(QChar decimalSeparator) const;

private:
    void Calculate();
    void takeNumber();

    Extended FNumber = 0;
    int FDecimalPlaces = 0;
    TEcCalculatorOperation FCurrentOperation = calcNone;
    Extended FResult = 0;
    bool FFirstDigit = true;
    bool FFirstNumber = true;
    bool FShowResult = true;
    bool FErrorOccurred = false;
};

} // namespace vq::ec
