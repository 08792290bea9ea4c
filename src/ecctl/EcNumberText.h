// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCalcEngine.h"

#include <QString>

// Text and numbers of the numeric edit, apart from the widget: they see
// pasted text and stored formats, so they are kept pure and fuzzed.
namespace vq::ec {

// The float formatting of the numeric edit: up to three sections for
// positive, negative and zero values separated by ";"; "0" and "#" are digit
// places, a "," anywhere switches on thousands separators, "." places the
// decimal separator, quoted and other characters are copied. Halves round
// away from zero.
QString FormatFloat(const QString &format, Extended value, QChar decimalSeparator, QChar thousandSeparator);

// The numeric edit's reading of a text: blanks around it are ignored; a
// leading "-" or a text in parentheses is negative; thousands separators,
// "+", and anything else that is not a digit, the decimal separator, a "-"
// or (with scientific notation) an exponent is skipped; what remains
// converts to a number, or gives 0.
Extended NumericTextToValue(const QString &text, QChar decimalSeparator, bool scientificNotation);

} // namespace vq::ec
