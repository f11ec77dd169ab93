/*
 * Takes a pending share, lets the user choose a person and sends the share into the chat with
 * them. ShareTargetOpener fetches the share from IncomingShareService and pushes a
 * ShareTargetScreen that holds it. The screen's list shows recent direct chats, or search results
 * once the query has two characters; its rows carry a uid, which `known` turns into a person. A
 * tap runs shareWith, which gets the chat, has sendInto send the files and then the text through
 * the ShareTargetSenders, and replaces the screen with the chat.
 */
#include "app/chat/share/share_target_screen.h"

#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

ShareTargetSenders ShareTargetSenders::ofChatService() {
  // Each send keeps its service in its own frame for as long as it runs.
  ShareTargetSenders s;
  // These lambdas capture nothing and take their arguments by value. A coroutine copies its
  // parameters into its frame but not its lambda's captures, so a capture or a reference could be
  // gone when it resumes.
  s.image = [](QString chatId, QByteArray bytes) -> kit::Task<void> {
    const ChatService service;
    auto sending = service.sendImageMessage(chatId, std::move(bytes));
    co_await sending;
  };
  s.video = [](QString chatId, QByteArray bytes, QString type, QString ext) -> kit::Task<void> {
    const ChatService service;
    auto sending = service.sendVideoMessage(chatId, std::move(bytes), type, ext);
    co_await sending;
  };
  s.audio = [](QString chatId, QByteArray bytes, QString type, QString ext, QString label) -> kit::Task<void> {
    const ChatService service;
    auto sending = service.sendAudioMessage(chatId, std::move(bytes), type, ext, label);
    co_await sending;
  };
  s.document = [](QString chatId, QByteArray bytes, QString type, QString ext, QString name) -> kit::Task<void> {
    const ChatService service;
    auto sending = service.sendDocumentMessage(chatId, std::move(bytes), type, ext, name);
    co_await sending;
  };
  s.text = [](QString chatId, QString text) -> kit::Task<void> {
    const ChatService service;
    auto sending = service.sendMessage(chatId, text);
    co_await sending;
  };
  return s;
}

// Looks for a share at three moments: when one arrives, when the app becomes active, and once
// after construction. As a child of the home widget the opener goes when the home does, and since
// it is the context of both connections and of the timer, `look` is not called after that.
ShareTargetOpener::ShareTargetOpener(QWidget *homeWidget) : QObject(homeWidget), home(homeWidget) {
  const auto look = [this] { kit::detach(openPending(), u"ShareTargetOpener.open"_s); };
  connect(&IncomingShareService::instance(), &IncomingShareService::arrived, this, look);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [look](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) look();
  });
  // Once the home is in place: a share from before sign-in waited for it.
  QTimer::singleShot(0, this, look);
}

kit::Task<void> ShareTargetOpener::openPending() {
  // A second look while one is under way would only find nothing; the arrival it answers is not lost,
  // since the first look takes whatever is pending when it runs.
  if (looking) co_return;
  looking = true;
  kit::Alive alive(this);
  auto consuming = IncomingShareService::consumePending();
  std::optional<IncomingShare> share = co_await consuming;
  // The home may have been closed during the wait, so this test must come before `looking` or
  // another member is touched.
  if (!alive) co_return;
  looking = false;
  kit::Navigator *nav = kit::Navigator::root();
  if (!share || !nav) co_return;
  // The route's builder holds its own copy of the share, because this coroutine's frame may be
  // gone by the time the builder runs.
  auto pushed = nav->push(std::make_unique<kit::PageRoute>(
      [share = *share]() -> QWidget * { return new ShareTargetScreen(share, ShareTargetSenders::ofChatService()); },
      u"/share"_s));
  kit::detach(std::move(pushed), u"ShareTargetOpener.push"_s);
}

ShareTargetScreen::ShareTargetScreen(IncomingShare given, ShareTargetSenders s, QWidget *parent)
    : QWidget(parent), share(std::move(given)), senders(std::move(s)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(10);
  auto *header = new PageHeader(u"Share to Talvik"_s, this);
  header->setBackVisible(false);
  auto *close = new QToolButton(header);
  close->setText(u"\u2715"_s);
  close->setToolTip(u"Cancel"_s);
  connect(close, &QToolButton::clicked, this, [this] {
    // Closes the screen only when a route lies beneath it to go back to.
    if (kit::Navigator *nav = kit::Navigator::of(this); nav && nav->canPop()) nav->pop();
  });
  auto *top = new QHBoxLayout;
  top->addWidget(header, 1);
  top->addWidget(close);
  column->addLayout(top);

  const int count = int(share.paths.size());
  headlineLabel = new QLabel(share.hasFiles() ? u"%1 %2 ready to send"_s.arg(count).arg(count == 1 ? u"file"_s : u"files"_s)
                                              : u"Text ready to send"_s,
                             this);
  QFont bold = headlineLabel->font();
  bold.setBold(true);
  headlineLabel->setFont(bold);
  column->addWidget(headlineLabel);
  textLabel = new QLabel(this);
  const QString text = share.text.trimmed();
  // Cuts the text to 840 pixels as if on one line; the word wrap below then folds it to the
  // label's width.
  textLabel->setText(QFontMetrics(textLabel->font()).elidedText(text, Qt::ElideRight, 2 * 420));
  textLabel->setWordWrap(true);
  textLabel->setVisible(!text.isEmpty());
  column->addWidget(textLabel);
  droppedLabel = new QLabel(this);
  // Two wordings: with nothing readable it speaks of the attachment as a whole, otherwise it
  // counts, so three offered with one readable gives "2 of 3 attachments could not be read."
  if (share.hasDroppedFiles())
    droppedLabel->setText(share.paths.isEmpty() ? u"The attachment could not be read."_s
                                                : u"%1 of %2 attachments could not be read."_s.arg(share.droppedCount()).arg(share.offered));
  droppedLabel->setStyleSheet(u"color: #DC2626;"_s);
  droppedLabel->setVisible(share.hasDroppedFiles());
  column->addWidget(droppedLabel);

  message = new QLineEdit(this);
  message->setPlaceholderText(u"Add a message (optional)"_s);
  column->addWidget(message);
  search = new QLineEdit(this);
  search->setPlaceholderText(u"Search people"_s);
  column->addWidget(search);
  busy = new QProgressBar(this);
  // An empty range makes QProgressBar show a moving busy bar in place of a percentage.
  busy->setRange(0, 0);
  busy->setMaximumHeight(3);
  busy->setTextVisible(false);
  busy->hide();
  column->addWidget(busy);
  stateLabel = new QLabel(this);
  stateLabel->setAlignment(Qt::AlignCenter);
  stateLabel->setWordWrap(true);
  column->addWidget(stateLabel);
  rows = new QListWidget(this);
  column->addWidget(rows, 1);
  connect(rows, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    const QString uid = item->data(Qt::UserRole).toString();
    // A tap during a send is ignored, and so is a uid without a loaded person, since shareWith
    // needs the full UserModel.
    if (isSending || !known.contains(uid)) return;
    kit::detach(shareWith(known.value(uid)), u"ShareTargetScreen._shareWith"_s);
  });

  searchTimer.setParent(this);
  connect(&searchTimer, &kit::Timer::timeout, this, [this] {
    // The query as it was when the search began, to be compared with the field when the answer
    // comes.
    const QString asked = query;
    QPointer<ShareTargetScreen> self(this);
    // The state travels as parameters and not as captures, so that it lives in the coroutine's
    // frame after this handler has returned.
    kit::detach([](QPointer<ShareTargetScreen> self, QString asked, ChatService service) -> kit::Task<void> {
      auto finding = service.searchUsers(asked);
      const QList<UserModel> found = co_await finding;
      // The pointer is tested first, as the screen may have closed. The second test drops a late
      // answer: results for "an" must not replace the list once the field says "anna". `searching`
      // is left alone then, because queryChanged has already set it for the newer text.
      if (!self || self->search->text().trimmed() != asked) co_return;
      self->results = found;
      // Found people must be in `known` too, or a tap on their row would be ignored.
      for (const UserModel &u : found) self->known.insert(u.uid, u);
      self->searching = false;
      self->showResults();
    }(self, asked, chatService), u"ShareTargetScreen.search"_s);
  });
  connect(search, &QLineEdit::textChanged, this, &ShareTargetScreen::queryChanged);

  chats = chatService.getUserChats().listen(this, [this](const QList<ChatModel> &all) {
    QList<ChatModel> direct;
    QStringList others;
    const QString me = AppCloud::currentUid();
    for (const ChatModel &c : all) {
      if (c.isGroup) continue;
      direct << c;
      // The other side of a direct chat is the first participant who is not the signed-in user;
      // showRecent uses the same rule, so the people watched here match the rows drawn there.
      for (const QString &p : c.participants)
        if (p != me) {
          others << p;
          break;
        }
    }
    recent = direct;
    // Set anew with each chat list, so that the watch covers the people of the current chats.
    people = chatService.watchUsers(others).listen(this, [this](const QHash<QString, std::optional<kit::Map>> &users) {
      for (auto it = users.begin(); it != users.end(); ++it)
        if (it.value()) known.insert(it.key(), UserModel::fromMap(*it.value()));
      showRecent();
    });
    // Draws at once with the people already known; the watch above draws again when profiles come
    // in.
    showRecent();
  });
  // Shows the loading text until the first chat list arrives.
  showRecent();
}

void ShareTargetScreen::queryChanged() {
  // Stopping first makes each change of the text start the wait anew, so the search goes out after
  // a pause of 140 ms and not for every letter typed.
  searchTimer.stop();
  query = search->text().trimmed();
  // Counts the trimmed text: "a " is still one character and keeps the recent chats, while "an"
  // starts a search.
  if (query.size() >= 2) {
    searching = true;
    searchTimer.start(140ms);
    showResults();
    return;
  }
  results.clear();
  searching = false;
  showRecent();
}

void ShareTargetScreen::showRecent() {
  // The chat and profile streams call this at their own times; without this return they would
  // overwrite the search results on show.
  if (query.size() >= 2) return;
  rows->clear();
  // No value means the chats have not loaded yet, which differs from a loaded but empty list, the
  // "No chats yet" case below.
  if (!recent) {
    stateLabel->setText(u"Loading chats..."_s);
    stateLabel->show();
    return;
  }
  const QString me = AppCloud::currentUid();
  for (const ChatModel &c : *recent) {
    QString other;
    for (const QString &p : c.participants)
      if (p != me) {
        other = p;
        break;
      }
    // A chat whose person has no loaded profile is left out, as there is no name to show; it
    // appears when the profile arrives.
    if (other.isEmpty() || !known.contains(other)) continue;
    // Giving the list as parent adds the item to it, and the list then owns it: rows->clear()
    // deletes it.
    auto *item = new QListWidgetItem(known.value(other).displayName, rows);
    item->setData(Qt::UserRole, other);
  }
  stateLabel->setText(recent->isEmpty() ? u"No chats yet\nSearch for someone to share this with."_s : QString());
  stateLabel->setVisible(recent->isEmpty());
}

void ShareTargetScreen::showResults() {
  rows->clear();
  // `results` may still hold the previous search's people at this point, so they are kept off the
  // list until the new answer is in.
  if (searching) {
    stateLabel->setText(u"Searching..."_s);
    stateLabel->show();
    return;
  }
  for (const UserModel &u : results) {
    auto *item = new QListWidgetItem(u.displayName, rows);
    item->setData(Qt::UserRole, u.uid);
  }
  stateLabel->setText(results.isEmpty() ? u"No matching people\nTry a different name."_s : QString());
  stateLabel->setVisible(results.isEmpty());
}

kit::Task<void> ShareTargetScreen::shareWith(UserModel person) {
  if (isSending) co_return;
  // Checked before a chat is looked up or made, so a share with no readable file does not create
  // an empty chat.
  if (share.droppedCount() > 0 && share.paths.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(
                                 u"Talvik could not read that file. Try sharing it again, or send it from inside Talvik instead."_s)));
    co_return;
  }
  isSending = true;
  busy->show();
  kit::Alive alive(this);
  // The exception is kept and not handled in the catch block, so that the one `alive` test below
  // comes before members are touched, on success and on failure alike.
  std::exception_ptr failure;
  QString chatId;
  try {
    auto opening = chatService.getOrCreateChat(person.uid);
    chatId = co_await opening;
    auto sending = sendInto(chatId);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    // Unlocks the list so that the user can tap again. After a success the flag stays set, which
    // stops a second tap from sending twice while the chat replaces this screen.
    isSending = false;
    busy->hide();
    ErrorHandler::show(this, failure, {.message = u"Could not share that."_s});
    co_return;
  }
  if (kit::Navigator *nav = kit::Navigator::of(this)) {
    // Replaces the share screen and does not push on top of it, so going back from the chat does
    // not lead to a share already sent.
    auto replaced = nav->pushReplacement<kit::Value>(std::make_unique<kit::PageRoute>(
        [chatId, person]() -> QWidget * { return new ChatScreen(chatId, person, false); }));
    kit::detach(std::move(replaced), u"ShareTargetScreen.open"_s);
  }
}

kit::Task<void> ShareTargetScreen::sendInto(QString chatId) {
  const QString typed = message->text().trimmed();
  for (const QString &path : share.paths) {
    QFile file(path);
    if (!file.exists()) continue;  // gone since it was offered
    // A file that exists but cannot be opened ends the whole share: the exception passes through
    // to shareWith, and the files and text after it are not sent.
    if (!file.open(QIODevice::ReadOnly)) throw kit::UserError(u"Talvik could not read that file."_s);
    const QByteArray bytes = file.readAll();
    const SharedFileKind k = SharedFileKind::of(path);
    // This lambda is no coroutine itself: it only picks a sender and returns its task, so
    // capturing by reference is fine. Documents break out of the switch to the return after it,
    // which gives every path a result.
    kit::Task<void> sent = [&]() -> kit::Task<void> {
      switch (k.kind) {
        case SharedFileKind::image: return senders.image(chatId, bytes);
        case SharedFileKind::video: return senders.video(chatId, bytes, k.contentType, k.extension);
        case SharedFileKind::audio: return senders.audio(chatId, bytes, k.contentType, k.extension, k.fileName);
        case SharedFileKind::document: break;
      }
      return senders.document(chatId, bytes, k.contentType, k.extension, k.fileName);
    }();
    // Waiting here before the next file keeps the messages in the order in which the files were
    // given.
    co_await sent;
  }
  QString text;
  // With files, the typed line goes out as a message after them. Without files, the shared text
  // comes first and the typed line follows after a blank line: "A" and "B" become one message,
  // "A", an empty line, "B".
  if (share.hasFiles()) {
    text = typed;
  } else {
    QStringList parts;
    if (!share.text.trimmed().isEmpty()) parts << share.text.trimmed();
    if (!typed.isEmpty()) parts << typed;
    text = parts.join(u"\n\n"_s);
  }
  // Files sent without a typed line bring no empty message after them.
  if (!text.isEmpty()) {
    auto sending = senders.text(chatId, text);
    co_await sending;
  }
}
