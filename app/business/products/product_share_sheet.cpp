/*
 * Offers four ways to share one product and carries each through: a feed post, a chat message, a
 * flow and a pay link. The constructor makes one button per way, and a click starts a detached
 * coroutine. Each coroutine gives way to one already marked busy, collects what it needs from the
 * members and then closes the sheet. The post, the chat message and the flow go on over opener,
 * which may be gone by then and is tested first. The static text builders hold the wording and
 * need no sheet.
 */
#include "app/business/products/product_share_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/business/products/product_message_card.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/feed/composer/feed_composer.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "cloud/api_client.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// As a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, everything else is escaped.
QString productUriComponent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }

// Builds one tappable row with a bold title over a wrapped line. The accessible name is also the
// key entry() searches by, and the outer layout must stay a QHBoxLayout because the constructor
// casts it back to add the progress ring.
QPushButton *productShareEntry(const QString &title, const QString &line, QWidget *parent) {
  auto *button = new QPushButton(parent);
  button->setObjectName(u"productShare:"_s + title);
  button->setFlat(true);
  button->setAccessibleName(title);
  button->setMinimumHeight(60);
  auto *row = new QHBoxLayout(button);
  row->setContentsMargins(12, 8, 12, 8);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *heading = new QLabel(title, button);
  heading->setTextFormat(Qt::PlainText);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  texts->addWidget(heading);
  auto *sub = new QLabel(line, button);
  sub->setObjectName(u"productShareLine"_s);
  sub->setTextFormat(Qt::PlainText);
  sub->setWordWrap(true);
  kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  return button;
}

// The product's photo for a post: nothing when it has none, or it does not come within 20 seconds.
kit::Task<QByteArray> productPhotoBytes(QString url) {
  cloud::ApiClient *api = AppCloud::api();
  // An empty result stands for no photo, whether there was no address, no client, a failed
  // request, a status other than 200 or an empty body. The caller therefore needs no error path,
  // and the post goes ahead without a picture.
  if (url.isEmpty() || !api) co_return QByteArray();
  try {
    cloud::ApiDownloadOptions options;
    options.timeout = 20s;
    auto fetching = api->getBytes(url, options);
    const cloud::ApiReply reply = co_await fetching;
    if (reply.status == 200 && !reply.raw.isEmpty()) co_return reply.raw;
  } catch (...) {
  }
  co_return QByteArray();
}

}  // namespace

// Both ids are escaped, so one holding a slash or a space cannot change the shape of the link:
// business "b 1" and item "x/2" end in /pay/b%201?item=x%2F2. The site must come without a
// trailing slash, since one is added here.
QString ProductShareSheet::payLink(const QString &site, const QString &businessId, const QString &itemId) {
  return site + u"/pay/"_s + productUriComponent(businessId) + u"?item="_s + productUriComponent(itemId);
}

// For a price of 250000 kobo this reads "Rice - ₦2,500.00 at Corner Shop", with the link on a
// second line.
QString ProductShareSheet::payLinkMessage(const QString &link, const QString &businessName, const ProductItem &item) {
  return item.name + u" - "_s + item.price() + u" at "_s + businessName + u"\nPay here: "_s + link;
}

QString ProductShareSheet::chatText(const QString &businessName, const ProductItem &item) {
  return item.name + u" - "_s + item.price() + u"\n"_s + businessName + u" on Talvik. Tap Buy now to pay with your wallet."_s;
}

// The description gets its own line only when there is one, so a product without it leaves no
// trailing line break.
QString ProductShareSheet::postText(const QString &businessName, const ProductItem &item) {
  QString text = item.name + u" - "_s + item.price() + u" at "_s + businessName;
  if (!item.description.isEmpty()) text += u"\n"_s + item.description;
  return text;
}

// Shows only the host of the site. QUrl finds a host only when the address has a scheme; without
// one the text would begin at "/pay/".
QString ProductShareSheet::payLinkLine(const QString &site, const ProductItem &item) {
  return QUrl(site).host() + u"/pay/… with "_s + item.price() + u" and the name filled in. Copied and shared."_s;
}

// The parameters are moved into the members, so the body must read businessName and item, not name
// and product, which are left moved from.
ProductShareSheet::ProductShareSheet(QString id, QString name, ProductItem product, QWidget *from, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)), item(std::move(product)), opener(from) {
  setObjectName(u"ProductShareSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(4);
  auto *title = new QLabel(item.name, this);
  title->setObjectName(u"productShareName"_s);
  // Plain text keeps a product name that contains tags from being drawn as rich text, which QLabel
  // would otherwise detect by itself.
  title->setTextFormat(Qt::PlainText);
  QFont f = title->font();
  f.setBold(true);
  f.setPixelSize(17);
  title->setFont(f);
  column->addWidget(title);
  auto *sub = new QLabel(item.price() + u" · "_s + businessName, this);
  sub->setObjectName(u"productShareSubtitle"_s);
  sub->setTextFormat(Qt::PlainText);
  kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(sub);
  column->addSpacing(8);

  QPushButton *post = productShareEntry(u"Post to the feed"_s,
                                        u"As your business, with the photo and price. Buyers get a Buy button."_s, this);
  postRing = new kit::ProgressRing(post);
  postRing->setDiameter(18);
  postRing->setStrokeWidth(2);
  postRing->hide();
  // The ring goes after the stretching text column, so it sits at the right end of the row. It
  // starts hidden and shows only while postToFeed waits for the photo.
  static_cast<QHBoxLayout *>(post->layout())->addWidget(postRing);
  QPushButton *chat = productShareEntry(u"Send to a chat or group"_s, u"A card with the price and Buy now."_s, this);
  QPushButton *flow = productShareEntry(
      u"Flow it"_s, u"Film the product; it posts as your business with the price and a Buy button."_s, this);
  QPushButton *link =
      productShareEntry(u"Pay link for this item"_s, payLinkLine(InviteService::webSite(), item), this);
  // setBusy and entry() walk this list, so a button left out of it would stay enabled during a
  // send and could not be found by title.
  entries = {post, chat, flow, link};
  for (QPushButton *b : entries) column->addWidget(b);
  column->addStretch(1);
  connect(post, &QPushButton::clicked, this, [this] { kit::detach(postToFeed(), u"ProductShareSheet._postToFeed"_s); });
  connect(chat, &QPushButton::clicked, this, [this] { kit::detach(pickChat(), u"ProductShareSheet._pickChat"_s); });
  connect(flow, &QPushButton::clicked, this, [this] { kit::detach(flowIt(), u"ProductShareSheet._flowIt"_s); });
  connect(link, &QPushButton::clicked, this, [this] { kit::detach(shareLink(), u"ProductShareSheet._payLink"_s); });
}

// The strings and the product are taken by value because the coroutine outlives the call that
// starts it. The context serves twice: the sheet opens over it, and it becomes the opener for
// whatever follows.
kit::Task<void> ProductShareSheet::show(QWidget *context, QString businessId, QString businessName, ProductItem item) {
  auto *sheet = new ProductShareSheet(businessId, businessName, item, context);
  kit::SheetOptions options;
  options.name = u"ProductShareSheet"_s;
  auto showing = kit::showSheet(context, sheet, options);
  co_await showing;
}

QPushButton *ProductShareSheet::entry(const QString &title) const {
  for (QPushButton *b : entries)
    if (b->accessibleName() == title) return b;
  return nullptr;
}

// The flag stops a coroutine that starts anyway, and the disabled buttons stop further clicks; the
// two must change together.
void ProductShareSheet::setBusy(bool on) {
  busy = on;
  for (QPushButton *b : entries) b->setEnabled(!on);
}

// Callers copy what they still need into locals first and touch no member afterwards, because the
// sheet may not outlive the pop. Without a navigator nothing happens.
void ProductShareSheet::close() {
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
}

kit::Task<void> ProductShareSheet::postToFeed() {
  if (busy) co_return;
  setBusy(true);
  postRing->show();
  kit::Alive alive(this);
  auto fetching = productPhotoBytes(item.imageUrl);
  const QByteArray photo = co_await fetching;
  // The sheet can be dismissed while the photo loads, and then no member may be touched and no
  // composer opens.
  if (!alive) co_return;
  setBusy(false);
  postRing->hide();
  QPointer<QWidget> over = opener;
  FeedComposerOptions options;
  options.product = FeedComposerProduct{businessId, item.itemId, postText(businessName, item), item.priceKobo, photo};
  close();
  if (!over) co_return;
  auto composing = FeedComposer::openSheet(over, options);
  co_await composing;
}

kit::Task<void> ProductShareSheet::pickChat() {
  kit::Alive alive(this);
  auto picking = ChatPickerSheet::pick(this, u"Send product to"_s);
  const std::optional<PickedChat> picked = co_await picking;
  // The order matters: alive is tested before busy, because busy is a member and cannot be read
  // once the sheet is gone. Picking does not set busy, so it is checked here, after the wait, and
  // not at the start.
  if (!picked || !alive || busy) co_return;
  setBusy(true);
  try {
    SendMessageOptions options;
    // The message carries both the reference, from which the card is painted, and the plain text
    // from chatText.
    options.productRef = ProductMessageCard::refOf(businessId, businessName, item);
    auto sending = ChatService().sendMessage(picked->chatId, chatText(businessName, item), options);
    co_await sending;
  } catch (...) {
    if (!alive) co_return;
    setBusy(false);
    ErrorHandler::show(this, std::current_exception(), ShowOptions{u"Could not send it."_s});
    co_return;
  }
  // After a successful send busy stays set, so no second tap can send the product again while the
  // sheet closes.
  if (!alive) co_return;
  QPointer<QWidget> over = opener;
  const QString chatId = picked->chatId;
  close();
  if (!over) co_return;
  if (kit::SnackBars *bars = kit::SnackBars::of(over)) {
    kit::SnackBarData data;
    data.text = u"Sent to "_s + picked->title + u"."_s;
    data.actionLabel = u"Open"_s;
    // Captures only a copy of the chat id, since the sheet is already closed when "Open" can be
    // tapped.
    data.onAction = [chatId] { kit::detach(NavigationService::openChatById(chatId), u"ProductShareSheet._sendTo"_s); };
    bars->show(data);
  }
}

kit::Task<void> ProductShareSheet::flowIt() {
  if (busy) co_return;
  QPointer<QWidget> over = opener;
  const ExploreComposerProduct product{businessId, item.itemId, item.name, item.priceKobo};
  close();
  if (!over) co_return;
  auto composing = Destinations::push(over, u"ProductShareSheet._flowIt"_s, destination::exploreComposer,
                                      destination::ExploreComposerPage{product}, u"ExploreComposerScreen"_s);
  co_await composing;
}

// Nothing is awaited here; the co_return statements alone make it a coroutine, so it can be
// detached like the other three.
kit::Task<void> ProductShareSheet::shareLink() {
  if (busy) co_return;
  const QString link = payLink(InviteService::webSite(), businessId, item.itemId);
  try {
    // The clipboard gets the bare link, while the share below gets the whole message. Each
    // platform service may be absent and is tested before use.
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(link);
  } catch (...) {
    // The share follows all the same.
  }
  // Built before close() because it reads members.
  const QString message = payLinkMessage(link, businessName, item);
  close();
  try {
    if (const auto &sheet = AppCloud::platform().share) sheet->share({.files = {}, .text = message, .anchor = {}});
  } catch (const std::exception &) {
    // The link is on the clipboard already.
  }
  co_return;
}
