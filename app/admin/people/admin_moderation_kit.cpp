/*
 * Builds the small widgets of the moderation pages: coloured pills, muted labels, a length-limited
 * note field and the dialog around it. The field enforces its limit after each text change,
 * whether typed, pasted or set by code. The dialog hands its result back through the navigator
 * that holds it, so it needs to be shown inside one for its buttons to close it.
 */
#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace admin_moderation {

QLabel *statusPill(const QString &text, const QColor &colour, QWidget *parent) {
  auto *pill = new QLabel(text, parent);
  pill->setObjectName(u"statusChip"_s);
  const AdminPillColours colours = adminPillColours(colour);
  // name() writes #rrggbb and leaves out alpha, so the ground colour must already be the final
  // opaque one.
  pill->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 11px; padding: 3px 10px; font-weight: 700; "
                      "font-size: 12px; }"_s.arg(colours.ground.name(), colours.ink.name()));
  // Keeps a layout from stretching the pill beyond its text.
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
  // Tab moves on to the next control instead of being typed into the note.
  edit->setTabChangesFocus(true);
  const int line = QFontMetrics(edit->font()).lineSpacing();
  // Heights follow the font: with a line spacing of 17, 3 to 5 lines give 67 to 101 pixels, 16 of
  // them for the frame and padding around the text.
  edit->setMinimumHeight(line * minLines + 16);
  edit->setMaximumHeight(line * maxLines + 16);
  column->addWidget(edit);
  counter = new QLabel(this);
  counter->setObjectName(u"noteCounter"_s);
  counter->setAlignment(Qt::AlignRight);
  kit::setThemedColor(counter, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(counter);
  // Runs on every change and once at the end of the constructor, so the counter reads "0/240"
  // before any input. Length is counted in UTF-16 units, so an emoji can take two or more.
  const auto recount = [this] {
    QString now = edit->toPlainText();
    if (now.size() > this->limit) {
      // Stop input at the limit, as a length-limited field does.
      const QSignalBlocker quiet(edit);
      // With a limit of 240, a paste that brings the text to 250 is cut to 240. Signals are
      // blocked because setPlainText() would call this again, and the cursor is moved since
      // setPlainText() puts it back at the start.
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

// The box has no parent, so whoever shows it takes ownership. The navigator is looked up at click
// time because the box is not inside one while being built.
QWidget *noteDialog(const QString &objectName, const QString &title, const QString &hint, const QString &confirmText) {
  auto *box = new QWidget;
  box->setObjectName(objectName);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(12);
  auto *heading = new QLabel(title, box);
  heading->setWordWrap(true);
  QFont f = heading->font();
  f.setPixelSize(18);
  f.setBold(true);
  heading->setFont(f);
  v->addWidget(heading);
  auto *note = new LimitedNoteEdit(u"Admin note"_s, hint, 3, 5, noteLimit, box);
  v->addWidget(note);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setObjectName(u"noteCancel"_s);
  cancel->setFlat(true);
  auto *confirm = new QPushButton(confirmText, box);
  confirm->setObjectName(u"noteConfirm"_s);
  confirm->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(confirm);
  v->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] {
    if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop();
  });
  QObject::connect(confirm, &QPushButton::clicked, box, [box, note] {
    // The note goes back as typed, untrimmed and possibly empty; the caller tells confirm from
    // cancel by the presence of the map.
    if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(kit::Map{{"note", note->text()}});
  });
  // Focus is queued until control returns to the event loop, by which time the caller has had the
  // chance to show the box. With the editor as context, the call is dropped if the editor is
  // deleted first.
  QMetaObject::invokeMethod(note->editor(), [e = note->editor()] { e->setFocus(); }, Qt::QueuedConnection);
  return box;
}

}  // namespace admin_moderation
