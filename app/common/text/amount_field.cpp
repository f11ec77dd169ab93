/*
 * Reduces typed or pasted text to digits and points while moving the caret to match, and sets a
 * label inside a field's left edge.
 */
#include "app/common/text/amount_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

QString AmountCharactersValidator::kept(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if ((c >= u'0' && c <= u'9') || c == u'.') out += c;
  return out;
}

QValidator::State AmountCharactersValidator::validate(QString &input, int &pos) const {
  // Counted before `input` is rewritten: with the caret at 3 in "1,500", "1," and "5" leave "15",
  // so it moves to 2.
  const QString before = kept(input.left(pos));
  input = kept(input);
  pos = int(before.size());
  return Acceptable;
}

QLabel *setFieldPrefix(QLineEdit *field, const QString &prefix) {
  auto *label = new QLabel(prefix, field);
  label->setObjectName(u"fieldPrefix"_s);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *row = new QHBoxLayout(field);
  row->setContentsMargins(17, 0, 0, 0);  // where the theme's border and padding put the text
  row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch(1);
  // Typed text starts 4 pixels after the prefix as measured here.
  field->setTextMargins(label->sizeHint().width() + 4, 0, 0, 0);
  return label;
}
