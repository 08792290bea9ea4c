// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCalcEngine.h"
#include "EcCalculator.h"
#include "EcEdit.h"
#include "EcNumberText.h"

#include <functional>

namespace vq::ec {

class TEcNumericEdit;

// Told when leaving the field finds the value out of range; clearing
// autoCorrect keeps the typed value and the focus in the edit.
using TEcRangeErrorEvent =
    std::function<void(TEcNumericEdit *sender, Extended enteredValue, Extended adjustedValue, bool &autoCorrect)>;

// A single-line edit holding one number: keys are filtered, the text is
// turned into a value and back through DisplayFormat, the value is kept
// between Min and Max when the user leaves the field, and a calculator can
// drop down under it.
class TEcNumericEdit : public TEcEdit
{
    Q_OBJECT
    Q_PROPERTY(double Min READ minDouble WRITE setMin)
    Q_PROPERTY(double Max READ maxDouble WRITE setMax)
    Q_PROPERTY(double Value READ valueDouble WRITE setValue)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
    Q_PROPERTY(bool IntegersOnly READ IntegersOnly WRITE setIntegersOnly)
    Q_PROPERTY(bool AllowBlank READ AllowBlank WRITE setAllowBlank)
    Q_PROPERTY(bool CheckRange READ CheckRange WRITE setCheckRange)
    Q_PROPERTY(bool CalculatorVisible READ CalculatorVisible WRITE setCalculatorVisible)

public:
    explicit TEcNumericEdit(QWidget *parent = nullptr);
    ~TEcNumericEdit() override;

    virtual bool IsAcceptedChar(QChar ch) const;
    virtual QString ValueToText(Extended value) const;
    virtual Extended TextToValue() const;
    virtual void ShowCalculator();

    Extended Min() const { return FMin; }
    virtual void setMin(Extended x);
    Extended Max() const { return FMax; }
    virtual void setMax(Extended x);
    virtual Extended Value();
    virtual void setValue(Extended x);
    // The value rounded half to even, and never outside Min..Max when the
    // range applies: a dialog may read it before the field has been left.
    virtual qint64 IntValue();
    virtual void setIntValue(qint64 v);
    QString DisplayFormat() const { return FDisplayFormat; }
    virtual void setDisplayFormat(const QString &format);
    bool IntegersOnly() const { return FIntegersOnly; }
    virtual void setIntegersOnly(bool on);
    bool AllowBlank() const { return FAllowBlank; }
    void setAllowBlank(bool on) { FAllowBlank = on; }
    Extended BlankValue() const { return FBlankValue; }
    void setBlankValue(Extended v) { FBlankValue = v; }
    bool AllowScientificNotation() const { return FAllowScientificNotation; }
    void setAllowScientificNotation(bool on) { FAllowScientificNotation = on; }
    bool CheckRange() const { return FCheckRange; }
    void setCheckRange(bool on) { FCheckRange = on; }
    bool CalculatorVisible() const { return DropButtonVisible(); }
    void setCalculatorVisible(bool on) { setDropButtonVisible(on); }
    bool CalculatorBoldButtons() const { return FCalculatorBoldButtons; }
    void setCalculatorBoldButtons(bool on) { FCalculatorBoldButtons = on; }
    TEcCalculatorColors &CalculatorColors() { return FCalculatorColors; }
    void setCalculatorColors(const TEcCalculatorColors &c) { FCalculatorColors.Assign(c); }
    bool Modified() const { return FModified; }
    Extended FieldValue() const { return FFieldValue; }
    void setOnRangeError(TEcRangeErrorEvent handler) { FOnRangeError = std::move(handler); }
    // After a form has set the properties: confirms the value in the text.
    void Loaded();
    int BeepCount() const { return m_beeps; }
    // The calculator while it is dropped down.
    TEcCalculator *DroppedCalculator() const { return m_calculator; }

    virtual Extended ApplyRange(Extended v, bool &notCorrected);

Q_SIGNALS:
    void OnChange();

protected:
    virtual void NotifyRangeError(Extended enteredValue, Extended adjustedValue, bool &autoCorrect);
    bool KeyDown(QKeyEvent *e) override;
    void KeyPress(QChar &ch) override;
    void DropDown() override;
    void DoEnter() override;
    void DoExit() override;

private:
    double minDouble() const { return double(FMin); }
    double maxDouble() const { return double(FMax); }
    double valueDouble() { return double(Value()); }
    bool rangeApplies() const { return FMin != FMax || FCheckRange; }
    qint64 roundedValue();
    QChar decimalSeparator() const;
    QChar thousandSeparator() const;

    bool FAllowBlank = false;
    bool FAllowScientificNotation = true;
    Extended FBlankValue = 0;
    bool FCheckRange = false;
    bool FIntegersOnly = true;
    Extended FMin = 0;
    Extended FMax = 0;
    QString FDisplayFormat;
    Extended FFieldValue = 0;
    bool FModified = false;
    bool FCalculatorBoldButtons = false;
    TEcCalculatorColors FCalculatorColors;
    bool FDecimalPressed = false;
    TEcRangeErrorEvent FOnRangeError;
    bool FLoading = false;
    int m_beeps = 0;
    QPointer<TEcCalculator> m_calculator;
};

} // namespace vq::ec
