/*
 * Lists the user's starred messages as tiles, each of which opens its chat when clicked. The
 * screen's refresh shows the loading page and detaches load, which ends on the error, empty or
 * list page. Loads may overlap, and the generation counter lets only the latest one change the
 * page. Each tile is complete without its chat's name, which it looks up by itself and fills in
 * later through setLabel. Both coroutines can outlive their widget, so they check a QPointer after
 * waiting.
 */
#include "app/chat/conversation/starred_messages_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/common/talvik_icons.h"
#include "kit/task.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------------
// A row

StarredMessageTile::StarredMessageTile(StarredMessageItem item, QString viewerUid, QWidget *parent)
    : QPushButton(parent), row(std::move(item)), viewer(std::move(viewerUid)) {
  setObjectName(u"starredMessageTile"_s);
  setFlat(true);
  setMaximumWidth(760);
  setMinimumHeight(64);
  setStyleSheet(u"#starredMessageTile { border: 1px solid palette(mid); border-radius: 12px; text-align: left; }"_s);
  auto *line = new QHBoxLayout(this);
  line->setContentsMargins(12, 10, 12, 10);
  auto *badge = new QLabel(u"★"_s, this);
  badge->setFixedSize(32, 32);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background: #F59E0B; color: white; border-radius: 16px;"_s);
  line->addWidget(badge);
  auto *column = new QVBoxLayout;
  previewLabel = new QLabel(previewOf(row.message), this);
  previewLabel->setWordWrap(true);
  // Caps the preview at two lines plus 2 pixels: a line spacing of 18 gives 38.
  previewLabel->setMaximumHeight(previewLabel->fontMetrics().lineSpacing() * 2 + 2);
  column->addWidget(previewLabel);
  subtitleLabel = new QLabel(this);
  subtitleLabel->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(subtitleLabel);
  line->addLayout(column, 1);
  line->addWidget(new QLabel(u"›"_s, this));
  // Has to follow the creation of both labels, because setLabel writes the subtitle and reads the
  // preview back. The text stands until lookUpLabel replaces it.
  setLabel(u"Loading chat..."_s);
  connect(this, &QPushButton::clicked, this, [this] {
    kit::detach(NavigationService::openChatById(row.chat.id), "StarredMessagesScreen.open");
  });
  kit::detach(lookUpLabel(), "StarredMessageTile.label");
}

// A payment shows its text as it is, even when blank. Types not named here, such as a document or
// a location, fall through to the trimmed text, or "Message" when there is none.
QString StarredMessageTile::previewOf(const MessageModel &message) {
  switch (message.type) {
    case MessageType::image: return u"Photo"_s;
    case MessageType::video: return u"Video"_s;
    case MessageType::audio: return u"Voice note"_s;
    case MessageType::payment: return message.text;
    case MessageType::poll: return u"Poll: "_s + message.text;
    default: break;
  }
  const QString trimmed = message.text.trimmed();
  return trimmed.isEmpty() ? u"Message"_s : trimmed;
}

QString StarredMessageTile::starTime(const QDateTime &at) {
  return QLocale().toString(at.toLocalTime(), u"MMM d, HH:mm"_s);
}

QString StarredMessageTile::preview() const { return previewLabel->text(); }
QString StarredMessageTile::subtitle() const { return subtitleLabel->text(); }

void StarredMessageTile::setLabel(const QString &text) {
  label = text;
  subtitleLabel->setText(label + u" • "_s + starTime(row.starredAt));
  // The three values go into one arg call, which fills the places in a single pass. With chained
  // calls, a message containing "%3" would have that part replaced by the time.
  setAccessibleName(u"Open starred message in %1. %2. Starred at %3."_s.arg(label, preview(), starTime(row.starredAt)));
}

kit::Task<void> StarredMessageTile::lookUpLabel() {
  QPointer<StarredMessageTile> self(this);
  const ChatModel chat = row.chat;
  // A group carries its own name, so its label is set without reading a user.
  if (chat.isGroup) {
    setLabel(chat.groupName.trimmed().isEmpty() ? u"Group"_s : chat.groupName.trimmed());
    co_return;
  }
  // The label of a direct chat is the first participant who is not the viewer. If there is none,
  // as in a chat with oneself, it is just "Chat".
  QString other;
  for (const QString &p : chat.participants)
    if (p != viewer) {
      other = p;
      break;
    }
  if (other.isEmpty()) {
    setLabel(u"Chat"_s);
    co_return;
  }
  QString found;
  bool failed = false;
  try {
    const ChatService service;
    auto reading = service.getUser(other);
    const std::optional<UserModel> user = co_await reading;
    // A missing user gives "Chat", while a failed read gives "Chat unavailable" below.
    found = user ? safeDisplayNameOrFallback(user->displayName, u"Talvik user"_s) : u"Chat"_s;
  } catch (...) {
    failed = true;
  }
  // A refresh can remove this tile while the user is being read.
  if (!self) co_return;
  setLabel(failed ? u"Chat unavailable"_s : found);
}

// ---------------------------------------------------------------------------------------------------
// The page

StarredMessagesScreen::StarredMessagesScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StarredMessagesScreen"));
  header = new PageHeader(QStringLiteral("Starred messages"), this);
  auto *again = new QToolButton(header);
  again->setObjectName(u"refresh"_s);
  again->setText(u"⟳"_s);
  again->setToolTip(u"Refresh"_s);
  again->setAutoRaise(true);
  connect(again, &QToolButton::clicked, this, &StarredMessagesScreen::refresh);
  header->addAction(again);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  pages = new QStackedWidget(this);
  loadingPage = new AppLoadingState(u"Loading starred messages..."_s, pages);
  emptyPage = new QWidget(pages);
  auto *emptyColumn = new QVBoxLayout(emptyPage);
  emptyColumn->addSpacing(96);
  emptyColumn->addWidget(new AppEmptyState({TalvikIcons::icon(u"star_border"_s, palette().color(QPalette::Mid)),
                                            u"No starred messages yet"_s,
                                            u"Long-press important messages and star them to find them here."_s},
                                           emptyPage));
  emptyColumn->addStretch(1);
  auto *scroll = new QScrollArea(pages);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listPage = new QWidget(scroll);
  rows = new QVBoxLayout(listPage);
  rows->setContentsMargins(16, 16, 16, 16);
  rows->setSpacing(8);
  scroll->setWidget(listPage);
  // The order matters: load reaches the scroll area by its index, 2. Error pages are added later
  // and so come after it.
  pages->addWidget(loadingPage);
  pages->addWidget(emptyPage);
  pages->addWidget(scroll);
  layout->addWidget(pages, 1);
  // Comes last because refresh needs the stack and its loading page.
  refresh();
}

QString StarredMessagesScreen::title() const { return header->title(); }

QString StarredMessagesScreen::state() const {
  QWidget *current = pages->currentWidget();
  if (current == loadingPage) return u"loading"_s;
  if (current == emptyPage) return u"empty"_s;
  if (errorPage && current == errorPage) return u"error"_s;
  return u"list"_s;
}

// Searches the children of listPage, so a tile counts from its creation until load takes its
// parent away. After a failed load the earlier tiles are still returned, though the error page is
// showing.
QList<StarredMessageTile *> StarredMessagesScreen::tiles() const { return listPage->findChildren<StarredMessageTile *>(); }

// A running load is not stopped. It finishes, and its result is ignored.
void StarredMessagesScreen::refresh() {
  pages->setCurrentWidget(loadingPage);
  kit::detach(load(), "StarredMessagesScreen._load");
}

kit::Task<void> StarredMessagesScreen::load() {
  QPointer<StarredMessagesScreen> self(this);
  // The first load takes 1 and a click on refresh takes 2. If load 1 answers last, it finds
  // generation at 2 and leaves without touching the page.
  const int mine = ++generation;
  QList<StarredMessageItem> items;
  std::exception_ptr failure;
  try {
    const ChatService service;
    auto reading = service.getStarredMessages();
    items = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || mine != generation) co_return;
  if (failure) {
    // The previous error page is replaced, not reused, since each one is built from its own
    // failure. deleteLater puts off its destruction until control is back in the event loop.
    if (errorPage) {
      pages->removeWidget(errorPage);
      errorPage->deleteLater();
    }
    errorPage = AppErrorState::fromError(failure, {.title = u"Could not load starred messages"_s, .onRetry = [this] { refresh(); }}, pages);
    pages->addWidget(errorPage);
    pages->setCurrentWidget(errorPage);
    co_return;
  }
  // takeAt hands over the layout item but not its widget, so both are disposed of here. The
  // stretch at the end is an item without a widget.
  while (QLayoutItem *item = rows->takeAt(0)) {
    // Deletion waits for the event loop, so the parent is cleared now to take the old tile off the
    // page and out of tiles() at once.
    if (QWidget *w = item->widget()) w->deleteLater(), w->setParent(nullptr);
    delete item;
  }
  // Tested after the old rows are gone, so an empty answer leaves no tiles behind.
  if (items.isEmpty()) {
    pages->setCurrentWidget(emptyPage);
    co_return;
  }
  const QString viewer = AppCloud::currentUid();
  for (const StarredMessageItem &item : items) rows->addWidget(new StarredMessageTile(item, viewer, listPage), 0, Qt::AlignHCenter);
  // Takes up the spare height so that a few tiles stay at the top. The next successful load
  // removes it with the rows.
  rows->addStretch(1);
  pages->setCurrentWidget(pages->widget(2));
}
