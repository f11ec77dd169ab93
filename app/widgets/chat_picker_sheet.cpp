/*
 * Lists the user's chats, newest message first, and hands the chosen one back as the result of the
 * sheet's route. The constructor builds the widgets and starts load(), which fills the list after
 * two awaited reads. Send pops the route with a small map, and pick() turns that map back into a
 * PickedChat, so the keys chatId and title must match on both sides.
 */
#include "app/widgets/chat_picker_sheet.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/services/app_cloud.h"
#include "app/services/chat/chat_service.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

ChatPickerSheet::ChatPickerSheet(const QString &title, QWidget *parent) : QWidget(parent) {
  setObjectName(u"ChatPickerSheet"_s);
  auto *column = new QVBoxLayout(this);
  auto *heading = new QLabel(title);
  heading->setStyleSheet(u"font-weight: bold; font-size: 17px;"_s);
  column->addWidget(heading);
  chats = new QListWidget;
  chats->setObjectName(u"pickerChats"_s);
  column->addWidget(chats, 1);
  send = new QPushButton(u"Send"_s);
  send->setObjectName(u"pickerSend"_s);
  send->setEnabled(false);
  column->addWidget(send);
  // Qt reports row -1 when no row is current, so Send is off again whenever the list loses its
  // current row.
  connect(chats, &QListWidget::currentRowChanged, send, [this](int row) { send->setEnabled(row >= 0); });
  connect(send, &QPushButton::clicked, this, [this] {
    QListWidgetItem *item = chats->currentItem();
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!item || !nav) return;
    nav->pop(kit::Value(kit::Map{{"chatId", item->data(Qt::UserRole).toString()}, {"title", item->text()}}));
  });
  kit::detach(load(), "ChatPickerSheet.load");
}

kit::Task<void> ChatPickerSheet::load() {
  // The sheet can be closed while a read is still running. The guard is checked after each
  // co_await, before any member is used.
  QPointer<ChatPickerSheet> self(this);
  ChatService service;
  auto reading = service.getUserChatsOnce();
  QList<ChatModel> found = co_await reading;
  if (!self) co_return;
  std::sort(found.begin(), found.end(),
            [](const ChatModel &a, const ChatModel &b) { return a.lastMessageTime > b.lastMessageTime; });
  // Only one-to-one chats need a name lookup, since a group brings its own. One batched read
  // serves them all.
  QStringList others;
  const QString me = AppCloud::currentUid();
  for (const ChatModel &chat : found)
    if (!chat.isGroup)
      for (const QString &p : chat.participants)
        if (p != me) others << p;
  auto naming = service.getUsers(others);
  const QHash<QString, UserModel> people = co_await naming;
  if (!self) co_return;
  for (const ChatModel &chat : found) {
    QString title = chat.groupName.trimmed();
    if (!chat.isGroup) {
      title.clear();
      // The chat is titled after the participant who isn't the current user. If there is no such
      // participant, title stays empty and the fallback below fills it.
      for (const QString &p : chat.participants)
        if (p != me) title = people.contains(p) ? people.value(p).safeDisplayName() : u"Talvik user"_s;
    }
    if (title.isEmpty()) title = chat.isGroup ? u"Group"_s : u"Talvik user"_s;
    auto *item = new QListWidgetItem(title, chats);
    item->setData(Qt::UserRole, chat.id);
  }
}

kit::Task<std::optional<PickedChat>> ChatPickerSheet::pick(QWidget *context, QString title) {
  kit::SheetOptions options;
  options.heightFraction = 0.86;
  options.name = u"ChatPickerSheet"_s;
  auto showing = kit::showSheet(context, [title] { return new ChatPickerSheet(title); }, options);
  const kit::Value chosen = co_await showing;
  // A sheet closed without Send yields no map, which callers see as nullopt.
  if (!chosen.isMap()) co_return std::nullopt;
  const kit::Map m = chosen.asMap();
  co_return PickedChat{m.value(u"chatId"_s).asString(), m.value(u"title"_s).asString()};
}
