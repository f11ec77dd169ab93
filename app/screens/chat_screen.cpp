/*
 * Builds the conversation page and records its chat id in one marker shared by all instances. The
 * constructor sets the marker, openChatId() reads it, and the destructor clears it if it still
 * names this chat. The title and subtitle are read back from the header, which holds them.
 */
#include "app/screens/chat_screen.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"
#include "kit/ui/navigator.h"

namespace {
// A function-local static is created on first use, so it is ready even if it is asked for during
// static initialization.
std::optional<QString> &openChatMarker() {
  static std::optional<QString> marker;
  return marker;
}
}  // namespace

ChatScreen::ChatScreen(QString chatId, UserModel otherUser, bool isGroup, bool openedFromCall,
                       std::optional<QString> jumpToMessageId, QWidget *parent)
    : QWidget(parent),
      chat(std::move(chatId)),
      other(std::move(otherUser)),
      group(isGroup),
      fromCall(openedFromCall),
      jumpTo(std::move(jumpToMessageId)) {
  setObjectName(QStringLiteral("ChatScreen"));
  openChatMarker() = chat;
  header = new PageHeader(other.safeDisplayName(), this);
  // A group's stand-in carries the member line where a person has an e-mail address.
  if (group) header->setSubtitle(other.email);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  if (fromCall) {
    auto *backToCall = new QPushButton(QStringLiteral("Back to call"), this);
    backToCall->setObjectName(QStringLiteral("backToCall"));
    connect(backToCall, &QPushButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop();
    });
    layout->addWidget(backToCall);
  }
  layout->addStretch(1);
}

ChatScreen::~ChatScreen() {
  // A screen opened later has put its own id here: with A opened and then B, destroying A leaves
  // B's marker in place.
  if (openChatMarker() == chat) openChatMarker().reset();
}

std::optional<QString> ChatScreen::openChatId() { return openChatMarker(); }

QString ChatScreen::title() const { return header->title(); }
QString ChatScreen::subtitle() const { return header->subtitle(); }

namespace {
[[maybe_unused]] const bool chatScreenDestination = Destinations::add<destination::ChatPage>(
    destination::chat, [](const destination::ChatPage &p) { return new ChatScreen(p.chatId, p.other, p.isGroup, false, std::nullopt); },
    [] { return ChatScreen::openChatId(); });
}  // namespace
