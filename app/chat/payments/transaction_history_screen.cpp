#include "app/chat/payments/transaction_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/payments/payment_receipt_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_text.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor paymentStatusColour(PaymentStatus s) {
  if (s == PaymentStatus::completed) return QColor(0xFF1F9D55);
  if (s == PaymentStatus::failed) return QColor(0xFFDC2626);
  return QColor(0xFFF59E0B);
}

// One payment row. Its chat title follows the other person's live record.
class TransactionTile : public QPushButton {
 public:
  TransactionTile(const PaymentHistoryItem &item, const QString &uid, const std::shared_ptr<ChatService> &chats)
      : item(item) {
    setObjectName(u"transactionTile"_s);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    sent = item.message.senderId == uid;
    const PaymentStatus status = item.message.paymentStatus.value_or(PaymentStatus::pending);
    const QColor colour = paymentStatusColour(status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    auto *lead = new QLabel(this);
    lead->setFixedSize(40, 40);
    lead->setAlignment(Qt::AlignCenter);
    QColor tint = colour;
    tint.setAlphaF(0.14);
    lead->setStyleSheet(u"background:%1;border-radius:20px;"_s.arg(tint.name(QColor::HexArgb)));
    const PaymentKind kind = item.message.paymentKind.value_or(PaymentKind::transfer);
    const QString icon = kind == PaymentKind::split     ? u"call_split"_s
                         : kind == PaymentKind::request ? u"request_quote"_s
                         : sent                         ? u"north_east"_s
                                                        : u"south_west"_s;
    kit::Icons::show(lead, icon, colour, 22);
    row->addWidget(lead);
    auto *middle = new QVBoxLayout;
    titleLabel = new QLabel(transaction_history::titleOf(item.message, sent), this);
    titleLabel->setObjectName(u"transactionTitle"_s);
    titleLabel->setStyleSheet(u"font-weight:700;"_s);
    middle->addWidget(titleLabel);
    subtitle = new QLabel(this);
    subtitle->setObjectName(u"transactionSubtitle"_s);
    middle->addWidget(subtitle);
    row->addLayout(middle, 1);
    statusWord = chat_payment_text::statusWord(item.message);
    auto *chip = new QLabel(statusWord, this);
    chip->setObjectName(u"paymentStatusChip"_s);
    chip->setStyleSheet(u"color:%1;background:%2;border-radius:8px;padding:2px 8px;"_s.arg(colour.name(), tint.name(QColor::HexArgb)));
    row->addWidget(chip);
    auto *chevron = new QLabel(this);
    kit::Icons::showThemed(chevron, u"chevron_right"_s, &kit::ColorScheme::onSurfaceVariant, 18);
    row->addWidget(chevron);

    const QString group = transaction_history::groupTitleOf(item.chat);
    QString other;
    for (const QString &p : item.chat.participants)
      if (p != uid) {
        other = p;
        break;
      }
    if (!group.isEmpty()) setChatTitle(group, false);
    else if (other.isEmpty()) setChatTitle(u"Chat"_s, false);
    else {
      setChatTitle(u"Chat"_s, true);
      watch = chats->watchUser(other).listen(this, [this](const std::optional<UserModel> &user) {
        setChatTitle(user ? safeDisplayNameOrFallback(user->displayName) : u"Chat"_s, false);
      });
    }
    connect(this, &QPushButton::clicked, this, [this] {
      if (kit::Navigator *nav = kit::Navigator::of(this)) {
        const PaymentHistoryItem chosen = this->item;
        const QString title = chatTitle;
        const bool mine = sent;
        kit::detach(nav->push(std::make_unique<kit::PageRoute>(
                        [chosen, title, mine] { return new PaymentReceiptScreen(chosen.chat, chosen.message, title, mine); })),
                    "TransactionHistoryScreen.receipt");
      }
    });
  }

 private:
  void setChatTitle(const QString &title, bool stillLoading) {
    chatTitle = title;
    const QString time = wallettext::format(item.message.timestamp, u"MMM d, HH:mm"_s);
    const QString shownTitle = stillLoading ? u"Loading chat..."_s : title;
    subtitle->setText(shownTitle + u" • "_s + time);
    setAccessibleName(titleLabel->text() + u". "_s + statusWord + u". "_s + shownTitle + u". "_s + time + u"."_s);
  }

  PaymentHistoryItem item;
  bool sent = false;
  QString chatTitle;
  QString statusWord;
  QLabel *titleLabel;
  QLabel *subtitle;
  kit::Subscription watch;
};

}  // namespace

namespace transaction_history {

QString titleOf(const MessageModel &message, bool sentByMe) {
  const QString amount = chat_payment_text::amountOf(message);
  switch (message.paymentKind.value_or(PaymentKind::transfer)) {
    case PaymentKind::split:
      return sentByMe ? u"Split bill "_s + chat_payment_text::totalOf(message) : u"Split share "_s + amount;
    case PaymentKind::request:
      return sentByMe ? u"Requested "_s + amount : u"Request for "_s + amount;
    case PaymentKind::transfer:
      break;
  }
  return sentByMe ? u"Sent "_s + amount : u"Received "_s + amount;
}

QString groupTitleOf(const ChatModel &chat) {
  if (!chat.isGroup) return {};
  const QString name = chat.groupName.trimmed();
  return name.isEmpty() ? u"Group"_s : name;
}

}  // namespace transaction_history

TransactionHistoryScreen::TransactionHistoryScreen(QWidget *parent)
    : QWidget(parent), chats(std::make_shared<ChatService>()) {
  setObjectName(u"TransactionHistoryScreen"_s);
  header = new PageHeader(u"Transaction history"_s, this);
  auto *reload = new QToolButton(header);
  reload->setObjectName(u"refreshTransactions"_s);
  reload->setToolTip(u"Refresh"_s);
  kit::Icons::showThemed(reload, {u"refresh"_s, &kit::ColorScheme::onSurface});
  connect(reload, &QToolButton::clicked, this, [this] {
    if (!loading && (!failure || !items.isEmpty())) kit::detach(refresh(), "TransactionHistoryScreen._refresh");
  });
  header->addAction(reload);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget(scroll);
  list = new QVBoxLayout(body);
  list->setContentsMargins(8, 0, 8, 8);
  list->setSpacing(0);
  list->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  kit::detach(loadInitial(), "TransactionHistoryScreen._loadInitial");
  render();
}

TransactionHistoryScreen::~TransactionHistoryScreen() = default;

QString TransactionHistoryScreen::title() const { return header->title(); }

int TransactionHistoryScreen::entryCount() const { return entries; }

QString TransactionHistoryScreen::placeholderText() const {
  if (!placeholder) return {};
  if (auto *l = qobject_cast<AppLoadingState *>(placeholder)) return l->message();
  if (auto *e = qobject_cast<AppEmptyState *>(placeholder)) return e->title() + u'\n' + e->message();
  if (auto *e = qobject_cast<AppErrorState *>(placeholder)) return e->title() + u'\n' + e->message();
  return {};
}

kit::Task<void> TransactionHistoryScreen::loadInitial() {
  kit::Alive alive(this);
  loading = true;
  failure = nullptr;
  render();
  const std::shared_ptr<ChatService> service = chats;
  try {
    auto reading = service->getPaymentHistory(false);
    QList<PaymentHistoryItem> found = co_await reading;
    if (!alive) co_return;
    items = found;
    failure = nullptr;
  } catch (...) {
    if (!alive) co_return;
    failure = std::current_exception();
  }
  loading = false;
  render();
}

kit::Task<void> TransactionHistoryScreen::refresh() {
  kit::Alive alive(this);
  refreshing = true;
  render();
  const std::shared_ptr<ChatService> service = chats;
  try {
    auto reading = service->getPaymentHistory(true);
    QList<PaymentHistoryItem> found = co_await reading;
    if (!alive) co_return;
    items = found;
    failure = nullptr;
  } catch (...) {
    if (!alive) co_return;
    failure = std::current_exception();
  }
  refreshing = false;
  render();
}

void TransactionHistoryScreen::render() {
  while (list->count() > 1) {
    QLayoutItem *item = list->takeAt(0);
    delete item->widget();
    delete item;
  }
  placeholder = nullptr;
  entries = 0;
  if (loading && items.isEmpty()) {
    placeholder = new AppLoadingState(u"Loading transactions..."_s);
    list->insertWidget(0, placeholder);
    return;
  }
  if (failure && items.isEmpty()) {
    QPointer<TransactionHistoryScreen> self(this);
    placeholder = AppErrorState::fromError(failure, {.onRetry = [self] {
                                                       if (self) kit::detach(self->loadInitial(), "TransactionHistoryScreen._loadInitial");
                                                     }});
    list->insertWidget(0, placeholder);
    return;
  }
  int at = 0;
  if (items.isEmpty()) {
    placeholder = new AppEmptyState({.icon = kit::ThemedIcon(u"receipt_long"_s, &kit::ColorScheme::primary),
                                     .title = u"No transactions yet"_s,
                                     .message = u"Sent payments, received payments, and requests will show up here."_s});
    list->insertWidget(at++, placeholder);
    entries = 1;
    return;
  }
  auto *strip = new QProgressBar;
  strip->setObjectName(u"refreshStrip"_s);
  strip->setFixedHeight(2);
  strip->setTextVisible(false);
  strip->setRange(0, 0);
  strip->setVisible(refreshing);
  list->insertWidget(at++, strip);
  const QString uid = AppCloud::currentUid();
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) {
      auto *line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setObjectName(u"transactionDivider"_s);
      list->insertWidget(at++, line);
    }
    list->insertWidget(at++, new TransactionTile(items[i], uid, chats));
  }
  entries = at;
}

namespace {
[[maybe_unused]] const bool transactionHistoryDestination = Destinations::add(
    destination::transactionHistory, [] { return new TransactionHistoryScreen; });
}  // namespace
