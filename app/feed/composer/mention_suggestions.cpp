/*
 * Offers people for the handle at the caret and replaces the handle with the one picked. Changes
 * of text, caret or selection update `at` and `typed`, the place and content of that handle, and a
 * short timer then starts the search. Its answer fills the rows, unless it has become outdated
 * meanwhile. Keys caught from the field or a click on a row lead to the pick, which rewrites the
 * text and closes the list.
 */
#include "app/feed/composer/mention_suggestions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/feed/composer/mention_service.h"
#include "app/feed/feed_markup.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "kit/completer.h"
#include "kit/clock.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The alpha is written on the 0 to 255 scale, not as a fraction: 0.26 comes out as 66.
QString mentionRgba(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

MentionSuggestions::MentionSuggestions(QPlainTextEdit *field, QWidget *parent)
    : QWidget(parent), timer(new kit::Timer(this)) {
  setObjectName(u"mentionSuggestions"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 6, 0, 0);
  auto *card = new QFrame(this);
  card->setObjectName(u"mentionCard"_s);
  card->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
    return u"#mentionCard { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
        t.colors.surface.name(), mentionRgba(FeedMarkup::accent(t.isDark()), t.isDark() ? 0.26 : 0.16));
  });
  rows = new QVBoxLayout(card);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(0);
  outer->addWidget(card);
  connect(timer, &kit::Timer::timeout, this, &MentionSuggestions::search);
  // Needed here because clear(), reached through setField(), hides the widget only if it was
  // showing people.
  hide();
  setField(field);
}

void MentionSuggestions::setField(QPlainTextEdit *field) {
  // The old field is let go completely before the new one is attached, otherwise its edits would
  // still drive this list. A null field just detaches, and the clear() below forgets a position
  // that belonged to the old text.
  for (const auto &c : links) disconnect(c);
  links.clear();
  if (edit) edit->removeEventFilter(this);
  edit = field;
  if (field) {
    field->installEventFilter(this);
    links << connect(field, &QPlainTextEdit::textChanged, this, &MentionSuggestions::onChange);
    links << connect(field, &QPlainTextEdit::cursorPositionChanged, this, &MentionSuggestions::onChange);
    links << connect(field, &QPlainTextEdit::selectionChanged, this, &MentionSuggestions::onChange);
  }
  clear();
}

void MentionSuggestions::onChange() {
  if (!edit) return clear();
  const QTextCursor c = edit->textCursor();
  if (c.hasSelection()) return clear();
  const auto found = MentionService::inProgressAt(edit->toPlainText(), c.position());
  if (!found) return clear();
  // One keystroke can raise both the text and the caret signal. The second finds nothing new and
  // stops here, so it doesn't restart the timer.
  if (found->first == at && found->second == typed) return;
  at = found->first;
  typed = found->second;
  timer->stop();
  // From two characters on, the rows already shown stay until the new answer arrives, which avoids
  // flicker; below that they close at once.
  if (typed.size() >= 2)
    timer->start(180ms);
  else if (!shown.isEmpty())
    showResults({});
}

void MentionSuggestions::search() {
  const QString query = typed;
  const int mine = ++searches;
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine. Captures would be gone after the first suspension, because the lambda itself is a
  // temporary.
  kit::detach(
      [](MentionSuggestions *self, QString query, int mine) -> kit::Task<void> {
        kit::Alive alive(self);
        auto asking = self->suggest ? self->suggest(query) : MentionService::suggest(query);
        const QList<UserModel> users = co_await asking;
        // `alive` must be tested first, since `self` may no longer exist. The answer is also
        // dropped if a later search has begun or the handle has changed: one for "an" is ignored
        // once "ann" is typed, even before the search for "ann" starts.
        if (!alive || self->searches != mine || self->typed != query) co_return;
        self->showResults(users);
      }(this, query, mine),
      u"MentionSuggestions.search"_s);
}

void MentionSuggestions::clear() {
  // Resetting `typed` also makes a search still under way drop its answer, and resetting `at` lets
  // the same handle count as new when the caret returns to it.
  timer->stop();
  typed.clear();
  at = -1;
  if (!shown.isEmpty()) showResults({});
}

void MentionSuggestions::showResults(const QList<UserModel> &users) {
  shown = users;
  // Rows are built anew for each result, in the order of `shown`, so that row i stands for person
  // i; highlight() and the key handling depend on this.
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();  // a row may be the button being clicked
    }
    delete item;
  }
  const kit::ThemeData &theme = kit::theme();
  for (const UserModel &user : users) {
    auto *row = new QPushButton(this);
    row->setObjectName(u"mention_"_s + user.username.value_or(QString()));
    row->setFlat(true);
    // Keeps the keyboard focus in the field when a row is clicked.
    row->setFocusPolicy(Qt::NoFocus);
    row->setCursor(Qt::PointingHandCursor);
    row->setAccessibleName(user.safeDisplayName() + u" @"_s + user.username.value_or(QString()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    auto *avatar = new UserAvatar(user, 15, u"?"_s, row);
    // The row's contents let the mouse through, so a click anywhere on them reaches the button.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    auto *name = new QLabel(user.safeDisplayName(), row);
    QFont bold = theme.font(theme.text.bodyMedium);
    bold.setBold(true);
    name->setFont(bold);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(name);
    VerifiedTick::Options tick;
    tick.size = 14;
    tick.verifiedHint = user.userVerified;
    auto *mark = new VerifiedTick(user.uid, tick, row);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(mark);
    top->addStretch(1);
    names->addLayout(top);
    auto *handle = new QLabel(u"@"_s + user.username.value_or(QString()), row);
    handle->setObjectName(u"mentionHandle"_s);
    kit::setThemedColor(handle, &kit::ColorScheme::onSurfaceVariant);
    handle->setFont(theme.font(theme.text.bodySmall));
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    names->addWidget(handle);
    line->addLayout(names, 1);
    row->setMinimumHeight(48);
    // The person is captured by value, as `shown` is emptied while the pick is being carried out.
    connect(row, &QPushButton::clicked, this, [this, user] { pick(user); });
    rows->addWidget(row);
  }
  current = -1;
  // The first person is highlighted at once, so Enter works without an arrow key.
  highlight(users.isEmpty() ? -1 : 0);
  setVisible(!users.isEmpty());
  emit resultsChanged();
}

void MentionSuggestions::highlight(int row) {
  current = row;
  for (int i = 0; i < rows->count(); ++i) {
    auto *button = qobject_cast<QPushButton *>(rows->itemAt(i)->widget());
    if (!button) continue;
    button->setProperty("highlighted", i == row);
    // The style function holds its own copy of the row's state, so moving the highlight has to set
    // the style of the rows again, not just `current`.
    kit::setThemedStyleSheet(button, [on = i == row](const kit::ThemeData &t) {
      QColor tint = FeedMarkup::accent(t.isDark());
      tint.setAlphaF(t.isDark() ? 0.22f : 0.12f);
      return on ? u"QPushButton { background: %1; border-radius: 10px; }"_s.arg(tint.name(QColor::HexArgb)) : QString();
    });
  }
}

bool MentionSuggestions::eventFilter(QObject *watched, QEvent *event) {
  // With no people shown, Enter and the arrows keep their usual meaning in the field.
  if (watched != edit || event->type() != QEvent::KeyPress || shown.isEmpty()) return QWidget::eventFilter(watched, event);
  const auto *key = static_cast<QKeyEvent *>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (key->modifiers() & ~Qt::KeypadModifier) break;  // Shift+Enter still breaks the line
      // value() returns a copy, so the person stays valid in pick() after clear() has emptied the
      // list.
      pick(shown.value(std::clamp(current, 0, int(shown.size()) - 1)));
      return true;
    case Qt::Key_Down: highlight((current + 1) % int(shown.size())); return true;
    // Adding the size first keeps the remainder from going negative: with 3 rows, Up from row 0
    // gives 2, and Down from row 2 gives 0.
    case Qt::Key_Up: highlight((current - 1 + int(shown.size())) % int(shown.size())); return true;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void MentionSuggestions::pick(const UserModel &user) {
  if (!edit) return clear();
  const QString insertion = u"@"_s + user.username.value_or(QString()) + u" "_s;
  QTextCursor c = edit->textCursor();
  const int caret = c.selectionEnd();
  const int length = int(edit->toPlainText().size());
  const int from = at;
  // Without a handle in progress `at` is -1 and nothing is inserted. In "hi @an" with the caret at
  // 6, positions 3 to 6 are replaced and the text becomes "hi @anna "; the closing space ends the
  // handle, so the list doesn't open again.
  if (from >= 0 && caret >= from && caret <= length) {
    c.setPosition(from);
    c.setPosition(caret, QTextCursor::KeepAnchor);
    c.insertText(insertion);
    edit->setTextCursor(c);
  }
  clear();
  edit->setFocus(Qt::OtherFocusReason);
}
