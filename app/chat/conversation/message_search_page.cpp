/*
 * Searches one chat as the user types and closes with the id of the chosen message. Each change of
 * the query takes a new generation number and, if the text is long enough, starts a detached
 * search, whose answer is used only if its number is still the latest. A stacked widget shows one
 * page at a time: hint, progress, nothing found, error or results. The result rows and the found
 * list are filled from the same hits in the same order, which lets choose turn a row into an id.
 */
#include "app/chat/conversation/message_search_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/rides/shared_location.h"
#include "app/common/app_loading_states.h"
#include "app/common/talvik_icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

// A missing type is treated as text, and text leaves the switch for the shared "Message" at the
// end.
QString messageSearchTypeLabel(std::optional<MessageType> type) {
  switch (type.value_or(MessageType::text)) {
    case MessageType::image: return u"Photo"_s;
    case MessageType::video: return u"Video"_s;
    case MessageType::audio: return u"Voice note"_s;
    case MessageType::document: return u"Document"_s;
    case MessageType::payment: return u"Payment"_s;
    case MessageType::poll: return u"Poll"_s;
    case MessageType::receipt: return u"Receipt"_s;
    case MessageType::location: return u"Location"_s;
    case MessageType::text: break;
  }
  return u"Message"_s;
}

QString messageSearchPreviewText(const MessageModel &message) {
  if (message.type == MessageType::location) {
    // A location that can't be read from its map still gets a label, and the message's own text is
    // not used for it.
    const std::optional<SharedLocation> shared = SharedLocation::fromMap(message.location);
    return shared ? shared->previewText() : u"Location"_s;
  }
  const QString trimmed = message.text.trimmed();
  // A photo captioned " Hi " gives "Hi", and one without a caption gives "Photo".
  return trimmed.isEmpty() ? messageSearchTypeLabel(message.type) : trimmed;
}

MessageSearchPage::MessageSearchPage(QString chatId, ChatService chatService, QWidget *parent)
    : QWidget(parent), chat(std::move(chatId)), chats(std::move(chatService)) {
  setObjectName(u"MessageSearchPage"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  auto *back = new QToolButton(this);
  back->setObjectName(u"back"_s);
  back->setText(u"‹"_s);
  back->setToolTip(u"Back"_s);
  back->setAutoRaise(true);
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  bar->addWidget(back);
  query = new QLineEdit(this);
  query->setObjectName(u"messageSearchField"_s);
  query->setPlaceholderText(u"Search group messages"_s);
  query->setClearButtonEnabled(true);
  bar->addWidget(query, 1);
  column->addLayout(bar);
  pages = new QStackedWidget(this);
  const QColor muted = palette().color(QPalette::Mid);
  hint = new AppEmptyState({TalvikIcons::icon(u"search"_s, muted), u"Search group messages"_s,
                            u"Type at least two characters to find matching messages."_s},
                           pages);
  searching = new AppLoadingState(u"Searching messages..."_s, pages);
  empty = new AppEmptyState({TalvikIcons::icon(u"manage_search"_s, muted), u"No messages found"_s,
                             u"Try a different word or phrase."_s},
                            pages);
  results = new QListWidget(pages);
  results->setObjectName(u"messageSearchResults"_s);
  results->setWordWrap(true);
  connect(results, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { choose(results->row(item)); });
  connect(results, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(results->row(item)); });
  // The hint is added first, which makes it the page shown at the start. The cast gives the braced
  // list a single element type.
  for (QWidget *w : {hint, searching, empty, static_cast<QWidget *>(results)}) pages->addWidget(w);
  column->addWidget(pages, 1);
  connect(query, &QLineEdit::textChanged, this, &MessageSearchPage::onQueryChanged);
  query->setFocus();
}

// Completes when the page is popped. The back button pops without a value, and a result with an
// empty string counts as no choice.
kit::Task<std::optional<QString>> MessageSearchPage::open(QWidget *context, QString chatId) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) co_return std::nullopt;
  const ChatService service;
  auto pushing = nav->push(std::make_unique<kit::PageRoute>([chatId, service] { return new MessageSearchPage(chatId, service); },
                                                            u"MessageSearch"_s));
  const kit::Value result = co_await pushing;
  const QString id = result.asString();
  if (id.isEmpty()) co_return std::nullopt;
  co_return id;
}

QString MessageSearchPage::state() const {
  QWidget *current = pages->currentWidget();
  if (current == hint) return u"hint"_s;
  if (current == searching) return u"searching"_s;
  if (current == empty) return u"empty"_s;
  // The error page does not exist until a search has failed, hence the null check.
  if (failed && current == failed) return u"error"_s;
  return u"list"_s;
}

QStringList MessageSearchPage::resultTitles() const {
  QStringList out;
  // Titles come from the item's data because its visible text also carries the date line.
  for (int i = 0; i < results->count(); ++i) out << results->item(i)->data(Qt::UserRole + 1).toString();
  return out;
}

void MessageSearchPage::choose(int row) {
  // Covers the -1 that QListWidget::row gives for an item it doesn't hold.
  if (row < 0 || row >= found.size()) return;
  if (auto *nav = kit::Navigator::of(this)) nav->pop(found[row].id);
}

void MessageSearchPage::retry() { onQueryChanged(); }

void MessageSearchPage::onQueryChanged() {
  const QString q = query->text().trimmed();
  // Raised before the length check, so shortening the query to one character also discards a
  // search still running. Typing "c", "ca", "cat" from the start gives 1, 2 and 3, and the answer
  // for "ca" is dropped because 2 is no longer the latest.
  const int mine = ++generation;  // the list shows the latest request's answer
  if (q.size() < 2) {
    pages->setCurrentWidget(hint);
    return;
  }
  pages->setCurrentWidget(searching);
  kit::detach(search(q, mine), "MessageSearchPage.search");
}

// The query is taken by value and the service copied to a local, since this coroutine is detached
// and can outlast both the caller's string and the page.
kit::Task<void> MessageSearchPage::search(QString q, int mine) {
  QPointer<MessageSearchPage> self(this);
  const ChatService service = chats;
  QList<MessageModel> hits;
  std::exception_ptr failure;
  try {
    auto finding = service.searchMessages(chat, q);
    hits = co_await finding;
  } catch (...) {
    failure = std::current_exception();
  }
  // The self check has to come first, because generation is a member and can't be read once the
  // page is gone.
  if (!self || mine != generation) co_return;
  if (failure) {
    if (failed) {
      // removeWidget only takes the page out of the stack. It remains a child of the stack until
      // deleteLater disposes of it.
      pages->removeWidget(failed);
      failed->deleteLater();
    }
    failed = AppErrorState::fromError(failure, {.title = u"Could not search messages"_s, .onRetry = [this] { retry(); }}, pages);
    pages->addWidget(failed);
    pages->setCurrentWidget(failed);
    co_return;
  }
  // Replaced together with the rows, even when there are no hits. After a failure both keep the
  // previous answer, out of sight.
  found = hits;
  results->clear();
  if (hits.isEmpty()) {
    pages->setCurrentWidget(empty);
    co_return;
  }
  const QLocale locale;
  for (const MessageModel &m : hits) {
    const QString title = messageSearchPreviewText(m);
    // Passing the list as parent appends the item, so it needs no separate add.
    auto *item = new QListWidgetItem(title + u"\n"_s + locale.toString(m.timestamp, u"MMM d, HH:mm"_s), results);
    item->setData(Qt::UserRole + 1, title);
    item->setToolTip(messageSearchTypeLabel(m.type));
  }
  pages->setCurrentWidget(results);
}
