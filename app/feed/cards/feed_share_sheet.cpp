/*
 * Shows a post's share sheet and carries out its three ways of sharing: a message to a chat, the
 * copied link, or the device's own share panel. The constructor works out the snippet and the
 * address once, and the header and the actions use those same values. Whatever is told to the user
 * after closing appears on the widget that opened the sheet, so each action takes hold of that
 * widget before it closes.
 */
#include "app/feed/cards/feed_share_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "app/chat/share/share_message_card.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "app/common/invite_service.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/text/display_text.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The button has no text of its own, as two labels inside it show the words, so the title is also
// set as its accessible name.
QPushButton *feedShareDoor(QWidget *parent, const QString &name, const QString &title, const QString &subtitle) {
  auto *door = new QPushButton(parent);
  door->setObjectName(name);
  door->setAccessibleName(title);
  door->setCursor(Qt::PointingHandCursor);
  door->setFlat(true);
  auto *column = new QVBoxLayout(door);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(2);
  const kit::ThemeData &theme = kit::theme();
  auto *head = new QLabel(title, door);
  QFont bold = theme.font(theme.text.titleSmall);
  bold.setBold(true);
  head->setFont(bold);
  auto *sub = new QLabel(subtitle, door);
  sub->setFont(theme.font(theme.text.bodySmall));
  sub->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(head);
  column->addWidget(sub);
  door->setMinimumHeight(56);
  return door;
}

}  // namespace

// snippet and url read the member post, since given has been moved from; the class must declare
// post ahead of them.
FeedShareSheet::FeedShareSheet(FeedPost given, QString name, QWidget *from, QWidget *parent)
    : QWidget(parent),
      post(std::move(given)),
      shownName(std::move(name)),
      snippet(snippetOf(post)),
      url(FeedService::publicUrl(post.id)),
      opener(from) {
  setObjectName(u"FeedShareSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 4, 8, 12);
  column->setSpacing(4);
  auto *header = new QLabel(this);
  header->setObjectName(u"shareHeader"_s);
  header->setWordWrap(true);
  header->setTextFormat(Qt::RichText);
  header->setMaximumHeight(header->fontMetrics().lineSpacing() * 2 + 4);
  // The snippet's muted colour (the palette's placeholder one) is in the text: written again on a switch.
  kit::setThemedStyleSheet(header, [header, name = shownName, words = snippet](const kit::ThemeData &t) {
    // The label reads rich text, so the name and the snippet are escaped; otherwise a "<" typed in
    // a post would be taken as markup.
    QString rich = u"<b>"_s + name.toHtmlEscaped() + u"</b>"_s;
    if (!words.isEmpty())
      rich += u"&nbsp;&nbsp;<span style=\"color:%1\">%2</span>"_s.arg(t.colors.onSurfaceVariant.name(), words.toHtmlEscaped());
    header->setText(rich);
    return QString();
  });
  header->setAccessibleName(snippet.isEmpty() ? shownName : shownName + u"  "_s + snippet);
  header->setContentsMargins(16, 4, 16, 8);
  column->addWidget(header);
  auto *chat = feedShareDoor(this, u"shareChat"_s, u"Send in a chat"_s, u"To a person or a group on Talvik"_s);
  auto *copy = feedShareDoor(this, u"shareCopy"_s, u"Copy link"_s, QUrl(url).host() + u"/post/…"_s);
  auto *outside = feedShareDoor(this, u"shareOutside"_s, u"Share outside Talvik"_s,
                                u"WhatsApp, messages, and anywhere else"_s);
  column->addWidget(chat);
  column->addWidget(copy);
  column->addWidget(outside);
  connect(chat, &QPushButton::clicked, this, [this] { sendInChat(); });
  connect(copy, &QPushButton::clicked, this, [this] { copyLink(); });
  connect(outside, &QPushButton::clicked, this, [this] { shareOutside(); });
}

// A quote is represented by its own words, not the original's. "Fresh\n\n bread " becomes "Fresh
// bread", so the limit of 140 is not spent on blanks.
QString FeedShareSheet::snippetOf(const FeedPost &post) {
  static const QRegularExpression blanks(u"\\s+"_s);
  QString words = post.isQuote() ? post.quote : post.text;
  words = words.replace(blanks, u" "_s).trimmed();
  if (words.isEmpty()) return {};
  return cutText(words, 140, u"…"_s);
}

// With the name "Bakery" and the snippet "Fresh bread" the message is "Fresh bread", a blank line,
// "- Bakery on Talvik" and the address on the last line.
QString FeedShareSheet::messageOf(const QString &name, const QString &snippet, const QString &url) {
  if (snippet.isEmpty()) return name + u" posted this on Talvik\n"_s + url;
  return snippet + u"\n\n- "_s + name + u" on Talvik\n"_s + url;
}

void FeedShareSheet::close() {
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
}

void FeedShareSheet::copyLink() {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(url);
  QPointer<QWidget> host = opener ? opener.data() : nullptr;
  close();
  if (host) ErrorHandler::success(host, u"Link copied. Paste it anywhere."_s);
}

void FeedShareSheet::shareOutside() {
  const QString text = message();
  QPointer<QWidget> host = opener ? opener.data() : nullptr;
  try {
    const auto &sheet = AppCloud::platform().share;
    // A missing share service takes the same way as a share call that throws: the error is
    // recorded and the whole message is copied instead.
    if (!sheet) throw std::runtime_error("Sharing is not available on this device.");
    sheet->share({.files = {}, .text = text, .anchor = QRect(mapToGlobal(QPoint(0, 0)), size())});
    close();
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"Feed share"_s);
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(text);
    close();
    if (host) ErrorHandler::success(host, u"Sharing is not available here, so the post was copied. Paste it anywhere."_s);
  }
}

void FeedShareSheet::sendInChat() {
  if (sending) return;
  // The sheet comes in as a parameter, not a capture: parameters live in the coroutine's frame,
  // while captures would die with this temporary lambda at the first wait. The weak pointer then
  // tells whether the sheet outlived the picker.
  kit::detach(
      [](QPointer<FeedShareSheet> self) -> kit::Task<void> {
        auto picking = ChatPickerSheet::pick(self, u"Send post to"_s);
        const std::optional<PickedChat> chosen = co_await picking;
        if (!chosen || !self) co_return;
        auto sending = self->sendTo(chosen->chatId, chosen->title);
        co_await sending;
      }(this),
      u"FeedShareSheet.pickChat"_s);
}

kit::Task<void> FeedShareSheet::sendTo(QString chatId, QString title) {
  // Checked again because sending is still false while a picker is open, so two picks could both
  // get here.
  if (sending) co_return;
  sending = true;
  QPointer<FeedShareSheet> self(this);
  QPointer<QWidget> host = opener ? opener.data() : nullptr;
  SendMessageOptions options;
  // value(0) gives an empty string for a post without pictures, where at(0) would be out of range.
  options.shareRef = ShareMessageCard::post(post.authorId, shownName, post.imageUrls.value(0), post.id, snippet, url);
  // The failure is kept until after the try, so that one check of self comes before any member is
  // touched, whichever way the sending ended.
  std::exception_ptr failure;
  try {
    const ChatService chats;
    auto sendingMessage = chats.sendMessage(chatId, message(), options);
    co_await sendingMessage;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Cleared on failure only, so the user can try again from the open sheet; after a success the
    // sheet closes.
    sending = false;
    ErrorHandler::show(this, failure, {.message = u"Could not send the post."_s});
    co_return;
  }
  // Looked up before close(), because without a host the search starts from this sheet, which must
  // still be in place.
  kit::SnackBars *bars = kit::SnackBars::of(host ? host.data() : static_cast<QWidget *>(this));
  close();
  if (!bars) co_return;
  kit::SnackBarData data;
  data.text = u"Sent to "_s + title + u"."_s;
  data.actionLabel = u"Open"_s;
  // Captures the chat id alone, since the sheet may be long gone when "Open" is pressed.
  data.onAction = [chatId] { kit::detach(NavigationService::openChatById(chatId), u"FeedShareSheet.open"_s); };
  bars->show(std::move(data));
}

kit::Task<void> showFeedShareSheet(QWidget *context, QString name, FeedPost post) {
  if (!context) co_return;
  kit::SheetOptions options;
  options.name = u"FeedShareSheet"_s;
  QPointer<QWidget> from(context);
  auto showing = kit::showSheet(
      context, [post, name, from] { return new FeedShareSheet(post, name, from); }, options);
  co_await showing;
}
