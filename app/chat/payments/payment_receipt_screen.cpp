/*
 * Shows one chat payment as a receipt, copies it as plain text and lets the user verify a transfer
 * that is still pending. What is displayed derives from `shown` and the `verifying` flag, and
 * render() redraws it, so a change to either needs a render() call after it. The constructor
 * builds the fixed widgets and renders once; verifyPayment renders when it starts and again when
 * it ends. rows() and receiptText() list the details separately, so a new detail has to be added
 * to both.
 */
#include "app/chat/payments/payment_receipt_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_text.h"
#include "app/common/busy_button.h"
#include "app/common/page_header.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A message without a status counts as pending, as a payment request does when the payment sheet
// creates it.
PaymentStatus statusOf(const MessageModel &m) { return m.paymentStatus.value_or(PaymentStatus::pending); }

// Pending leaves the switch and shares the final return. There is no default case, so a compiler
// can warn when a new status is not handled.
QColor statusColour(PaymentStatus s) {
  switch (s) {
    case PaymentStatus::completed:
      return QColor(0xFF1F9D55);
    case PaymentStatus::failed:
      return QColor(0xFFDC2626);
    case PaymentStatus::pending:
      break;
  }
  return QColor(0xFFF59E0B);
}

QString statusIcon(PaymentStatus s) {
  switch (s) {
    case PaymentStatus::completed:
      return u"check_circle"_s;
    case PaymentStatus::failed:
      return u"error"_s;
    case PaymentStatus::pending:
      break;
  }
  return u"hourglass_empty"_s;
}

// A reference of blanks only becomes empty here, so the rows, the copied text and canVerify all
// treat it as missing.
QString referenceOf(const MessageModel &m) { return m.paymentReference.value_or(QString()).trimmed(); }

}  // namespace

namespace chat_payment_text {

// Without a stored amount the message's own text stands in. For a split, the amount is one
// member's share, not the bill.
QString amountOf(const MessageModel &message) {
  return message.amount ? wallettext::naira(*message.amount) : message.text;
}

// Falls back to the share, and through amountOf to the message text, when the whole bill was not
// stored.
QString totalOf(const MessageModel &message) {
  return message.paymentTotalAmount ? wallettext::naira(*message.paymentTotalAmount) : amountOf(message);
}

QString statusWord(const MessageModel &message) {
  switch (statusOf(message)) {
    case PaymentStatus::completed:
      return u"Successful"_s;
    case PaymentStatus::failed:
      return u"Failed"_s;
    case PaymentStatus::pending:
      break;
  }
  return u"Pending"_s;
}

// A missing kind is labelled as a transfer. canVerify is stricter and needs the kind to be set, so
// such a message reads "Sent" or "Received" but offers no verification.
QString typeLabel(const MessageModel &message, bool sentByMe) {
  switch (message.paymentKind.value_or(PaymentKind::transfer)) {
    case PaymentKind::split:
      return sentByMe ? u"Split bill sent"_s : u"Split bill received"_s;
    case PaymentKind::request:
      return sentByMe ? u"Request sent"_s : u"Request received"_s;
    case PaymentKind::transfer:
      break;
  }
  return sentByMe ? u"Sent"_s : u"Received"_s;
}

}  // namespace chat_payment_text

PaymentReceiptScreen::PaymentReceiptScreen(ChatModel chatIn, MessageModel message, QString title, bool sent,
                                           QWidget *parent)
    : QWidget(parent),
      chat(std::move(chatIn)),
      shown(std::move(message)),
      chatTitle(std::move(title)),
      sentByMe(sent),
      payments(std::make_shared<PaymentService>()) {
  setObjectName(u"PaymentReceiptScreen"_s);
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto *header = new PageHeader(u"Receipt"_s, this);
  auto *copy = new QToolButton(header);
  copy->setObjectName(u"copyReceipt"_s);
  copy->setToolTip(u"Copy receipt"_s);
  copy->setAccessibleName(u"Copy receipt"_s);
  kit::Icons::showThemed(copy, {u"content_copy"_s, &kit::ColorScheme::onSurface});
  connect(copy, &QToolButton::clicked, this, [this] { copyReceipt(); });
  header->addAction(copy);
  root->addWidget(header);

  auto *body = new QVBoxLayout;
  body->setContentsMargins(20, 12, 20, 20);
  body->setSpacing(14);
  root->addLayout(body);
  auto *card = new QWidget(this);
  auto *cardColumn = new QVBoxLayout(card);
  mark = new QLabel(card);
  // The fixed 56 pixels and the 28 pixel radius set in render() together make a circle; change
  // both or neither.
  mark->setFixedSize(56, 56);
  mark->setAlignment(Qt::AlignCenter);
  cardColumn->addWidget(mark, 0, Qt::AlignHCenter);
  amount = new QLabel(card);
  amount->setObjectName(u"receiptAmount"_s);
  amount->setAlignment(Qt::AlignCenter);
  amount->setStyleSheet(u"font-size:28px;font-weight:800;"_s);
  cardColumn->addWidget(amount);
  statusLabel = new QLabel(card);
  statusLabel->setObjectName(u"receiptStatus"_s);
  statusLabel->setAlignment(Qt::AlignCenter);
  cardColumn->addWidget(statusLabel);
  body->addWidget(card);

  section = new QWidget(this);
  section->setObjectName(u"receiptSection"_s);
  // The selector names the section's object name, which keeps the border off the row widgets
  // inside it. Renaming the object without the selector would lose the border.
  kit::setThemedStyleSheet(section, [](const kit::ThemeData &t) {
    return u"QWidget#receiptSection{border:1px solid %1;border-radius:12px;}"_s.arg(t.colors.outlineVariant.name());
  });
  rowBox = new QVBoxLayout(section);
  body->addWidget(section);

  verifyButton = new BusyButton(u"Verify payment"_s, this);
  verifyButton->setObjectName(u"verifyPayment"_s);
  kit::Icons::showThemed(verifyButton, {u"verified"_s, &kit::ColorScheme::primary});
  connect(verifyButton, &QPushButton::clicked, this, [this] { kit::detach(verifyPayment(), "PaymentReceiptScreen._verifyPayment"); });
  body->addWidget(verifyButton);
  auto *open = new QPushButton(u"Open chat"_s, this);
  open->setObjectName(u"openChat"_s);
  connect(open, &QPushButton::clicked, this, [this] { kit::detach(NavigationService::openChatById(chat.id), "PaymentReceiptScreen.openChat"); });
  body->addWidget(open);
  body->addStretch(1);
  // Has to come last: render() uses the labels, the row layout and the verify button without
  // checking that they exist.
  render();
}

PaymentReceiptScreen::~PaymentReceiptScreen() = default;

// Offers verification for a pending transfer with a reference. Once a verified message comes back
// as completed or failed, this turns false and render() hides the button.
bool PaymentReceiptScreen::canVerify() const {
  return shown.paymentKind == PaymentKind::transfer && statusOf(shown) == PaymentStatus::pending &&
         !referenceOf(shown).isEmpty();
}

// Reads the label, so it gives what the last render() drew, not necessarily the present state of
// `shown`.
QString PaymentReceiptScreen::headerAmount() const { return amount->text(); }
QString PaymentReceiptScreen::headerStatus() const { return statusLabel->text(); }

// The label and value pairs in display order. Amount and status are left out because the header
// shows them; the two bill rows appear for a split only.
QList<std::pair<QString, QString>> PaymentReceiptScreen::rows() const {
  QList<std::pair<QString, QString>> list{{u"Type"_s, chat_payment_text::typeLabel(shown, sentByMe)}};
  if (shown.paymentKind == PaymentKind::split) {
    list.append({u"Total bill"_s, chat_payment_text::totalOf(shown)});
    list.append({u"Split between"_s, QString::number(shown.paymentSplitCount.value_or(0))});
  }
  list.append({u"Chat"_s, chatTitle});
  list.append({u"Date"_s, wallettext::format(shown.timestamp, u"MMM d, yyyy • HH:mm"_s)});
  list.append({u"Message ID"_s, shown.id});
  const QString reference = referenceOf(shown);
  list.append({u"Reference"_s, reference.isEmpty() ? u"Not available yet"_s : reference});
  return list;
}

// The receipt as lines of text. Amount and status are included here, since the copied text has no
// header to show them.
QString PaymentReceiptScreen::receiptText() const {
  QStringList lines{u"Talvik receipt"_s, u"Amount: "_s + chat_payment_text::amountOf(shown),
                    u"Status: "_s + chat_payment_text::statusWord(shown),
                    u"Type: "_s + chat_payment_text::typeLabel(shown, sentByMe)};
  if (shown.paymentKind == PaymentKind::split) {
    lines << u"Total bill: "_s + chat_payment_text::totalOf(shown);
    lines << u"Split between: "_s + QString::number(shown.paymentSplitCount.value_or(0));
  }
  lines << u"Chat: "_s + chatTitle;
  lines << u"Date: "_s + wallettext::format(shown.timestamp, u"MMM d, yyyy HH:mm"_s);
  lines << u"Message ID: "_s + shown.id;
  const QString reference = referenceOf(shown);
  lines << u"Reference: "_s + (reference.isEmpty() ? u"Not available yet"_s : reference);
  return lines.join(u'\n');
}

void PaymentReceiptScreen::copyReceipt() {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(receiptText());
  ErrorHandler::success(this, u"Receipt copied to clipboard."_s);
}

// Asks the service to verify the payment, then reads the message again and redraws the receipt
// from it. Does nothing without a reference or while an earlier run is still going.
kit::Task<void> PaymentReceiptScreen::verifyPayment() {
  const QString reference = referenceOf(shown);
  if (reference.isEmpty() || verifying) co_return;
  kit::Alive alive(this);
  // Set before the first co_await, so a second click during the wait finds it and returns at once.
  verifying = true;
  render();
  // The ids and a shared hold on the service are taken now, so the awaits below do not need the
  // screen, which may close meanwhile.
  const QString chatId = chat.id;
  const QString messageId = shown.id;
  const std::shared_ptr<PaymentService> service = payments;
  std::exception_ptr failure;
  std::optional<MessageModel> fresh;
  try {
    auto checking = service->verifyPayment(reference, chatId, messageId);
    co_await checking;
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(PaymentService::signInAgain);
    // Read after the verification has returned, so that the document can already carry its
    // outcome. Reading first would show the old status.
    auto reading = db->doc(u"chats/"_s + chatId + u"/messages/"_s + messageId).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    // A message that no longer exists leaves `fresh` empty and the receipt keeps what it had. A
    // document fromMap cannot read throws, and is reported like a failed verification.
    if (doc.exists()) fresh = MessageModel::fromMap(doc.id(), doc.data());
  } catch (...) {
    failure = std::current_exception();
  }
  // Everything below touches members and widgets, so it must not run once the screen is gone.
  if (!alive) co_return;
  if (failure) {
    ErrorHandler::show(this, failure, {.message = u"Could not verify payment."_s});
  } else {
    if (fresh) shown = *fresh;
    ErrorHandler::success(this, u"Payment status updated."_s);
  }
  // Cleared after success and failure alike; otherwise the button would stay busy and no further
  // attempt could start.
  verifying = false;
  render();
}

// Brings every changing widget in line with `shown` and `verifying`. It can be called repeatedly,
// because the rows are rebuilt from nothing each time.
void PaymentReceiptScreen::render() {
  const PaymentStatus status = statusOf(shown);
  const QColor colour = statusColour(status);
  QColor tint = colour;
  tint.setAlphaF(0.14);
  // HexArgb keeps the 14 percent opacity in the style sheet; plain name(), enough for the opaque
  // status text below, would drop the alpha and fill the circle solidly.
  mark->setStyleSheet(u"background:%1;border-radius:28px;"_s.arg(tint.name(QColor::HexArgb)));
  kit::Icons::show(mark, statusIcon(status), colour, 30);
  amount->setText(chat_payment_text::amountOf(shown));
  statusLabel->setText(chat_payment_text::statusWord(shown));
  statusLabel->setStyleSheet(u"color:%1;font-weight:600;"_s.arg(colour.name()));

  // takeAt only detaches an item from the layout, so both the row widget and the item are deleted
  // here. Otherwise old rows would stay in the section under the new ones.
  while (QLayoutItem *item = rowBox->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QString reference = referenceOf(shown);
  for (const auto &[label, value] : rows()) {
    auto *row = new QWidget(section);
    // Joins both parts for screen readers, such as "Type: Sent".
    row->setAccessibleName(label + u": "_s + value);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(label, row);
    name->setFixedWidth(92);
    kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant);
    line->addWidget(name);
    auto *text = new QLabel(value, row);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setWordWrap(true);
    text->setStyleSheet(u"font-weight:700;"_s);
    // Rows are recognised by their label text, so renaming "Message ID" or "Reference" in rows()
    // has to be repeated here. The "Not available yet" placeholder is left unselectable.
    if (label == u"Message ID"_s || (label == u"Reference"_s && !reference.isEmpty()))
      text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(text, 1);
    rowBox->addWidget(row);
  }
  // While verifying, `shown` is unchanged and still pending, so the button stays visible with its
  // busy label.
  verifyButton->setVisible(canVerify());
  verifyButton->setLabel(verifying ? u"Verifying..."_s : u"Verify payment"_s);
  verifyButton->setBusy(verifying);
  verifyButton->setEnabled(!verifying);
}
