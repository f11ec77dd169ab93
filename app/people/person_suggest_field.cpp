/*
 * Suggests people by username under a text field and remembers the one picked. Each edit restarts
 * a short timer; when it runs out, lookUp asks the suggest callback and shows the answer only if
 * the field still holds the same query. Picking a row writes the username into the field and puts
 * the person's name in place of the guidance, until the text is edited to something else.
 */
#include "app/people/person_suggest_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/chat_service.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

// Decides whether the text is worth a lookup: "@ana" gives "ana", while "a", "ana@home" and
// "+123456" give nothing. One leading @ is removed first, so the test that follows finds only a
// further one. Five digits still pass as a query; six do not.
std::optional<QString> PersonSuggestField::queryOf(const QString &text) {
  QString q = text.trimmed();
  if (q.startsWith(u'@')) q.remove(0, 1);
  static const QRegularExpression phone(u"^\\+?\\d{6,}$"_s);
  if (q.contains(u'@') || phone.match(q).hasMatch()) return std::nullopt;
  if (q.size() < 2 || q.size() > 30) return std::nullopt;
  return q;
}

kit::Task<QList<UserModel>> PersonSuggestField::suggestByUsername(QString query) {
  ChatService chats;
  auto searching = chats.searchUsers(query);
  QList<UserModel> found = co_await searching;
  const QString lower = query.toLower();
  // Two groups put names that begin with the query first and keep the service's order within each:
  // for "an", the results Joan, anna, andy become anna, andy, Joan. People without a username are
  // dropped.
  QList<UserModel> starts, others;
  for (const UserModel &u : found) {
    if (!u.username || u.username->trimmed().isEmpty()) continue;
    (u.username->toLower().startsWith(lower) ? starts : others) << u;
  }
  QList<UserModel> out = starts + others;
  co_return out.mid(0, 6);
}

// An empty suggest callback falls back to suggestByUsername. The field passed in is reparented, so
// this widget owns it from then on.
PersonSuggestField::PersonSuggestField(QLineEdit *field, QString label, QString guidance, Suggest suggest, QWidget *parent)
    : QWidget(parent), field(field), guidance(std::move(guidance)), suggest(suggest ? std::move(suggest) : Suggest(&suggestByUsername)) {
  setObjectName(u"PersonSuggestField"_s);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  field->setParent(this);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  box->addWidget(field);
  under = new QLabel(this->guidance, this);
  under->setObjectName(u"guidance"_s);
  box->addWidget(under);
  list = new QListWidget(this);
  list->setObjectName(u"suggestions"_s);
  list->hide();
  box->addWidget(list);
  // textEdited reports only the user's edits, not setText, so the text written by pick does not
  // clear the choice or start a lookup.
  connect(field, &QLineEdit::textEdited, this, [this](const QString &t) { onTyped(t); });
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(list->row(item)); });
  connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(lookUp(pendingQuery), u"PersonSuggestField.lookUp"_s); });
}

QString PersonSuggestField::guidanceText() const { return under->text(); }

void PersonSuggestField::onTyped(const QString &text) {
  // Stopped before anything else, so a lookup waiting for older text is dropped even when the new
  // text gives no query.
  debounce.stop();
  // The choice holds only while the field reads exactly as pick left it, @ included.
  if (chosen && text != u"@"_s + chosen->username.value_or(QString())) {
    chosen.reset();
    under->setText(guidance);
  }
  const auto query = queryOf(text);
  if (!query) {
    if (!shown.isEmpty()) showSuggestions({});
    return;
  }
  pendingQuery = *query;
  debounce.start(std::chrono::milliseconds(debounceMs));
}

kit::Task<void> PersonSuggestField::lookUp(QString query) {
  kit::Alive alive(this);
  try {
    auto asking = suggest(query);
    QList<UserModel> people = co_await asking;
    // A slow answer for "an" is dropped once the field says "ann". Queries are compared rather
    // than raw text, so adding a leading @ does not discard it.
    if (!alive || queryOf(field->text()) != std::optional<QString>(query)) co_return;
    showSuggestions(std::move(people));
  } catch (...) {
    // The earlier suggestions stay until the next keystroke.
  }
}

void PersonSuggestField::showSuggestions(QList<UserModel> people) {
  // shown and the list rows are filled in the same order, because pick uses the clicked row as an
  // index into shown.
  shown = std::move(people);
  list->clear();
  for (const UserModel &u : shown) list->addItem(u.safeDisplayName() + u"  @"_s + u.username.value_or(QString()));
  list->setVisible(!shown.isEmpty());
}

void PersonSuggestField::pick(int index) {
  if (index < 0 || index >= shown.size()) return;
  const UserModel person = shown[index];
  field->setText(u"@"_s + person.username.value_or(QString()));
  field->setCursorPosition(field->text().size());
  chosen = person;
  under->setText(person.safeDisplayName());
  showSuggestions({});
}
