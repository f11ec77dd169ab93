#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QFontMetrics>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace admin_moderation {

QLabel *statusPill(const QString &text, const QColor &colour, QWidget *parent) {
  auto *pill = new QLabel(text, parent);
  pill->setObjectName(u"statusChip"_s);
  const AdminPillColours colours = adminPillColours(colour);
  pill->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 11px; padding: 3px 10px; font-weight: 700; "
                      "font-size: 12px; }"_s.arg(colours.ground.name(), colours.ink.name()));
  pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return pill;
}

QLabel *mutedText(const QString &text, QWidget *parent, int pixelSize) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

LimitedNoteEdit::LimitedNoteEdit(const QString &label, const QString &hint, int minLines, int maxLines, int limit,
                                 QWidget *parent)
    : QWidget(parent), limit(limit) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto *title = new QLabel(label, this);
  title->setObjectName(u"noteLabel"_s);
  column->addWidget(title);
  edit = new QPlainTextEdit(this);
  edit->setObjectName(u"noteEdit"_s);
  edit->setPlaceholderText(hint);
  edit->setTabChangesFocus(true);
  const int line = QFontMetrics(edit->font()).lineSpacing();
  edit->setMinimumHeight(line * minLines + 16);
  edit->setMaximumHeight(line * maxLines + 16);
  column->addWidget(edit);
  counter = new QLabel(this);
  counter->setObjectName(u"noteCounter"_s);
  counter->setAlignment(Qt::AlignRight);
  kit::setThemedColor(counter, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(counter);
  const auto recount = [this] {
    QString now = edit->toPlainText();
    if (now.size() > this->limit) {
      // Stop input at the limit, as a length-limited field does.
      const QSignalBlocker quiet(edit);
      now.truncate(this->limit);
      edit->setPlainText(now);
      QTextCursor end = edit->textCursor();
      end.movePosition(QTextCursor::End);
      edit->setTextCursor(end);
    }
    counter->setText(u"%1/%2"_s.arg(now.size()).arg(this->limit));
  };
  connect(edit, &QPlainTextEdit::textChanged, this, recount);
  recount();
}

}  // namespace admin_moderation
