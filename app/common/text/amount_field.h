#pragma once
// Helpers for fields where money is typed: a currency sign standing inside the field before the text,
// and a filter that keeps only digits and points, so "1,500" typed or pasted reads as 1500.

#include <QString>
#include <QValidator>

class QLabel;
class QLineEdit;

// Drops every character but the digits 0-9 and "." as it is typed or pasted; the caret keeps its place
// among the characters kept.
class AmountCharactersValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override;
  // The text as the field keeps it.
  static QString kept(const QString &text);
};

// Shows `prefix` ("₦") inside the field's left edge, the typed text starting after it; returns the label.
QLabel *setFieldPrefix(QLineEdit *field, const QString &prefix);
