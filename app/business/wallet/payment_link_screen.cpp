/*
 * Builds a business's payment address and runs the screen that hands it out. The link, the QR
 * code, the shared text and the chat message are worked out afresh from the amount and purpose
 * fields when needed, so no built link is stored. The constructor makes the pages before it
 * listens to the business profile, and showProfile then picks the page from the verification
 * status, again on each new snapshot. Amounts travel as whole kobo, with 0 meaning that the
 * customer chooses.
 */
#include "app/business/wallet/payment_link_screen.h"
#include "app/common/page_header.h"
#include "app/business/wallet/business_wallet_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cctype>

#include "app/business/kyc_service.h"
#include "app/business/wallet/business_wallet_records.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/app_cloud.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/common/talvik_verified_badge.h"
#include "app/common/text/amount_field.h"
#include "app/common/invite_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;

namespace {

// Escapes text for one path segment: a "/" becomes %2F and so cannot start a new segment, while
// !*'() stay as they are. The result is pure ASCII, so Latin-1 decoding loses nothing.
QString paymentLinkComponent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }

// The form encoding of a query value: a space as "+", every byte but letters, digits and -._~ escaped.
QString paymentLinkFormValue(const QString &text) {
  // Works on UTF-8 bytes, not characters, so "₦" comes out as %E2%82%A6 and "2 bags" as "2+bags".
  // The cast to unsigned char matters because std::isalnum is undefined for the negative values a
  // plain char can hold.
  QString out;
  for (const char byte : text.toUtf8()) {
    const auto c = static_cast<unsigned char>(byte);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += QLatin1Char(char(c));
    else if (c == ' ') out += u'+';
    else out += u"%%1"_s.arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

// Whole naira drop the decimals and other amounts get exactly two: 150000 gives "1500", 150050
// gives "1500.50" and 150005 gives "1500.05". Without the zero padding the last would read
// "1500.5", which is fifty kobo.
QString paymentLinkNaira(qint64 kobo) {
  if (kobo % 100 == 0) return QString::number(kobo / 100);
  return QString::number(kobo / 100) + u'.' + QString::number(kobo % 100).rightJustified(2, u'0');
}

}  // namespace

// A zero or negative amount and a blank note are left out, and with neither there is no "?" at
// all. For id "b1", note " 2 bags " and 150050 kobo the result is the site followed by
// /pay/b1?amount=1500.50&for=2+bags.
QString BusinessPaymentLink::build(const QString &site, const QString &businessId, const QString &note, qint64 amountKobo) {
  QStringList query;
  if (amountKobo > 0) query << u"amount="_s + paymentLinkFormValue(paymentLinkNaira(amountKobo));
  if (!note.trimmed().isEmpty()) query << u"for="_s + paymentLinkFormValue(note.trimmed());
  QString link = site + u"/pay/"_s + paymentLinkComponent(businessId);
  if (!query.isEmpty()) link += u'?' + query.join(u'&');
  return link;
}

QString BusinessPaymentLink::build(const QString &businessId, const QString &note, qint64 amountKobo) {
  return build(InviteService::webSite(), businessId, note, amountKobo);
}

// Works on digits alone, without floating point, so no kobo is lost to rounding. "₦1,500.5" is
// cleaned to "1500.5", split into "1500" and "50", and returned as 150050. Empty text, a sign, a
// third decimal or a bare "." at the end fails the pattern and gives 0, which callers treat as no
// fixed amount.
qint64 BusinessPaymentLink::parseAmount(const QString &text) {
  static const QRegularExpression spaces(u"\\s"_s);
  QString cleaned = text;
  cleaned.remove(u',').remove(spaces).remove(u'₦');
  static const QRegularExpression shape(u"^\\d+(\\.\\d{1,2})?$"_s);
  if (!shape.match(cleaned).hasMatch()) return 0;
  const qsizetype dot = cleaned.indexOf(u'.');
  const QString whole = dot < 0 ? cleaned : cleaned.left(dot);
  // Pads on the right, since a single decimal digit means tenths: ".5" is 50 kobo, not 5.
  const QString cents = dot < 0 ? QString() : cleaned.mid(dot + 1).leftJustified(2, u'0');
  bool ok = false;
  const qint64 naira = whole.toLongLong(&ok);
  // toLongLong clears ok when the digits overflow 64 bits. The cap of 900,000,000,000,000 naira
  // then keeps the multiplication by 100 well inside qint64.
  if (!ok || naira > 90'000'000'000'000'000LL / 100) return 0;
  return naira * 100 + (cents.isEmpty() ? 0 : cents.toLongLong());
}

// An amount below 1 kobo and a blank note each drop out of the sentence, so with neither it reads
// "Pay {name} by card or bank transfer:" with the link on its own line.
QString BusinessPaymentLink::message(qint64 amountKobo, const QString &businessName, const QString &link, const QString &note) {
  QString text = u"Pay "_s + businessName;
  if (amountKobo >= 1) text += u" "_s + businessMoney(amountKobo);
  if (!note.trimmed().isEmpty()) text += u" for "_s + note.trimmed();
  return text + u" by card or bank transfer:\n"_s + link;
}

namespace {

const QString paymentLinkWhy =
    u"People who are not on Talvik will pay you through this link, so it only works for a business Talvik has verified."_s;

}  // namespace

// The members are initialised in the order the class declares them, so name copies givenName after
// the argument has been moved into it. Declaring name earlier would copy an unset string.
PaymentLinkScreen::PaymentLinkScreen(QString id, QString nameGiven, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), givenName(std::move(nameGiven)), name(givenName) {
  setObjectName(u"PaymentLinkScreen"_s);
  setWindowTitle(u"Payment link"_s);
  auto *column = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(new PageBackButton(this));
  top->addWidget(walletSheetLabel(u"Payment link"_s, 16, true, this), 1);
  column->addLayout(top);
  pages = new QStackedWidget(this);
  column->addWidget(pages, 1);
  // The first page added is the one a QStackedWidget shows, so this stays visible until
  // showProfile first runs.
  pages->addWidget(walletSheetLabel(u"Loading..."_s, 11, false, pages, u"linkLoading"_s));

  notYetView = new QWidget(pages);
  {
    auto *c = new QVBoxLayout(notYetView);
    c->addWidget(walletSheetLabel(u"Your link switches on when verification is approved"_s, 14, true, notYetView, u"notYet"_s));
    c->addWidget(walletSheetLabel(paymentLinkWhy, 11, false, notYetView));
    c->addStretch();
  }
  pages->addWidget(notYetView);
  verifyView = new QWidget(pages);
  {
    auto *c = new QVBoxLayout(verifyView);
    c->addWidget(walletSheetLabel(u"Verify your business to switch on your payment link"_s, 14, true, verifyView, u"verifyFirst"_s));
    c->addWidget(walletSheetLabel(paymentLinkWhy, 11, false, verifyView));
    auto *verify = new QPushButton(u"Verify your business"_s, verifyView);
    verify->setObjectName(u"verifyBusiness"_s);
    connect(verify, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"PaymentLinkScreen.verify"_s, destination::kesuBusiness,
                         destination::KesuBusinessPage{businessId, true});
    });
    c->addWidget(verify);
    c->addStretch();
  }
  pages->addWidget(verifyView);

  linkView = new QWidget(pages);
  {
    auto *c = new QVBoxLayout(linkView);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch(1);
    heroName = walletSheetLabel(name, 15, true, linkView, u"heroName"_s);
    nameRow->addWidget(heroName);
    auto *seal = new TalvikVerifiedSeal(20, linkView);
    seal->setObjectName(u"heroSeal"_s);
    nameRow->addWidget(seal, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    c->addLayout(nameRow);
    qrHolder = new QWidget(linkView);
    // The fixed size matches the code drawn in refreshLink, so the page does not shift while one
    // code replaces another.
    qrHolder->setFixedSize(190, 190);
    new QVBoxLayout(qrHolder);
    qrHolder->layout()->setContentsMargins(0, 0, 0, 0);
    c->addWidget(qrHolder, 0, Qt::AlignHCenter);
    linkText = walletSheetLabel({}, 10, false, linkView, u"linkText"_s);
    linkText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkText->setAlignment(Qt::AlignHCenter);
    c->addWidget(linkText);
    QLabel *scan = walletSheetLabel(u"Scan with any phone camera to pay"_s, 10, false, linkView);
    scan->setAlignment(Qt::AlignHCenter);
    c->addWidget(scan);
    c->addWidget(walletSheetLabel(u"Fix the amount (optional)"_s, 11, true, linkView));
    amount = new QLineEdit(linkView);
    amount->setObjectName(u"linkAmount"_s);
    amount->setPlaceholderText(u"Leave empty to let the customer type it"_s);
    amount->setAccessibleName(u"Fix the amount (optional)"_s);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setFieldPrefix(amount, u"₦"_s);
    c->addWidget(amount);
    purpose = new QLineEdit(linkView);
    purpose->setObjectName(u"linkPurpose"_s);
    purpose->setMaxLength(120);
    purpose->setPlaceholderText(u"Invoice INV-12, 2 bags of rice"_s);
    purpose->setAccessibleName(u"What is it for? (optional)"_s);
    c->addWidget(walletSheetLabel(u"What is it for? (optional)"_s, 10, false, linkView));
    c->addWidget(purpose);
    QLabel *counter = walletSheetLabel(u"0/120"_s, 9, false, linkView, u"linkPurposeCount"_s);
    counter->setAlignment(Qt::AlignRight);
    // size() and setMaxLength both count UTF-16 units, so the counter agrees with the limit; an
    // emoji can take two.
    connect(purpose, &QLineEdit::textChanged, counter,
            [counter](const QString &text) { counter->setText(u"%1/120"_s.arg(text.size())); });
    c->addWidget(counter);
    send = new BusyButton(u"Send to a chat or group"_s, linkView);
    send->setBusyText(u"Send to a chat or group"_s);
    send->setObjectName(u"sendLink"_s);
    connect(send, &QPushButton::clicked, this, [this] { kit::detach(sendToChat(), u"PaymentLinkScreen.sendToChat"_s); });
    c->addWidget(send);
    auto *row = new QHBoxLayout;
    auto *copy = new QPushButton(u"Copy link"_s, linkView);
    copy->setObjectName(u"copyLink"_s);
    connect(copy, &QPushButton::clicked, this, [this] {
      if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(link());
      ErrorHandler::success(this, u"Link copied"_s);
    });
    auto *share = new QPushButton(u"Share"_s, linkView);
    share->setObjectName(u"shareLink"_s);
    connect(share, &QPushButton::clicked, this, [this] {
      const QString text = BusinessPaymentLink::message(BusinessPaymentLink::parseAmount(amount->text()), name, link(),
                                                        purpose->text());
      try {
        if (const auto &sheet = AppCloud::platform().share)
          sheet->share({.files = {}, .text = text, .anchor = {}, .subject = u"Pay "_s + name});
      } catch (const std::exception &) {
      }
    });
    row->addWidget(copy);
    row->addWidget(share);
    c->addLayout(row);
    c->addWidget(walletSheetLabel(
        u"Customers pay by card, by bank transfer, or with the Talvik app. Payments land in your business wallet, appear "
        "in your books with the payer's name, and you get a notification. They do not need Talvik to pay you."_s,
        10, false, linkView));
    c->addStretch();
  }
  pages->addWidget(linkView);
  connect(amount, &QLineEdit::textChanged, this, &PaymentLinkScreen::refreshLink);
  connect(purpose, &QLineEdit::textChanged, this, &PaymentLinkScreen::refreshLink);
  // Setting up the fields fired no textChanged through these connections, so the first label and
  // QR code are drawn by hand. The call must follow the creation of linkText and qrHolder, which
  // it uses unchecked.
  refreshLink();

  // An empty id or one with a slash would not name a single document under businessProfiles. In
  // that case, or without a database, showProfile gets an empty map so that the screen still
  // leaves the loading page.
  if (cloud::Firestore *db = AppCloud::firestore(); db && !businessId.isEmpty() && !businessId.contains(u'/')) {
    profile = db->doc(u"businessProfiles/"_s + businessId)
                  .snapshots()
                  .listen(this, [this](const cloud::DocumentSnapshot &snap) { showProfile(snap.data()); }, {}, {});
  } else {
    showProfile({});
  }
}

QString PaymentLinkScreen::link() const {
  // Both fields are null until the constructor reaches them; until then the link carries just the
  // business id.
  return BusinessPaymentLink::build(businessId, purpose ? purpose->text() : QString(),
                                    amount ? BusinessPaymentLink::parseAmount(amount->text()) : 0);
}

void PaymentLinkScreen::refreshLink() {
  const QString current = link();
  QString shown = current;
  if (shown.startsWith(u"https://"_s)) shown = shown.mid(8);
  linkText->setText(shown);
  // The old codes are collected before the new one is added, or it would be deleted with them.
  // deleteLater leaves them in the holder until control returns to the event loop.
  const auto old = qrHolder->findChildren<QrCodeView *>();
  for (QrCodeView *view : old) view->deleteLater();
  auto *qr = new QrCodeView(current, 190, qrHolder);
  qr->setObjectName(u"linkQr"_s);
  qr->setRound(true);
  qrHolder->layout()->addWidget(qr);
}

// kycStatus wins whenever it is present, and the status field counts only when it is null. A blank
// stored name falls back to the one given to the constructor, and the chosen name also goes into
// shared and sent messages.
void PaymentLinkScreen::showProfile(const kit::Map &p) {
  const kit::Value &kyc = p.value(u"kycStatus"_s);
  const kit::Value &code = kyc.isNull() ? p.value(u"status"_s) : kyc;
  const KycStatus status = kycStatusFromCode(code.isNull() ? std::nullopt : std::optional<QString>(code.asString()));
  const QString stored = p.value(u"businessName"_s).asString().trimmed();
  name = stored.isEmpty() ? givenName : stored;
  heroName->setText(name);
  // Just the approved status reveals the link; any status other than pending or approved leads to
  // the page that asks for verification.
  if (status == KycStatus::pending) pages->setCurrentWidget(notYetView);
  else if (status != KycStatus::approved) pages->setCurrentWidget(verifyView);
  else pages->setCurrentWidget(linkView);
}

kit::Task<void> PaymentLinkScreen::sendToChat() {
  if (sending) co_return;
  // The screen can be destroyed while this coroutine is suspended, so alive is checked after each
  // co_await before a member is touched.
  kit::Alive alive(this);
  auto picking = ChatPickerSheet::pick(this, u"Send payment link to"_s);
  const std::optional<PickedChat> chat = co_await picking;
  if (!chat || !alive) co_return;
  sending = true;
  send->setEnabled(false);
  send->setBusy(true, u"Sending the link"_s);
  try {
    // The text is made after the chat is picked and before the next suspension, while the fields
    // are known to exist.
    const QString text = BusinessPaymentLink::message(BusinessPaymentLink::parseAmount(amount->text()), name, link(),
                                                      purpose->text());
    auto sendingMessage = ChatService().sendMessage(chat->chatId, text);
    co_await sendingMessage;
    if (alive) {
      // The snack bar action can run after this coroutine has ended, so it captures its own copy
      // of the id.
      const QString chatId = chat->chatId;
      if (kit::SnackBars *bars = kit::SnackBars::of(this)) {
        kit::SnackBarData bar;
        bar.text = u"Payment link sent to "_s + chat->title + u"."_s;
        bar.actionLabel = u"Open"_s;
        bar.onAction = [chatId] { kit::detach(NavigationService::openChatById(chatId), u"PaymentLinkScreen.open"_s); };
        bars->show(bar);
      }
    }
  } catch (...) {
    if (alive) {
      ShowOptions options;
      options.message = u"Could not send the link."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  // Reached after success and failure alike, because the handler above does not rethrow; otherwise
  // a failed send would leave the button disabled.
  if (alive) {
    sending = false;
    send->setEnabled(true);
    send->setBusy(false);
  }
}

// Initialising this constant is what registers the screen for its destination; nothing reads the
// value, hence maybe_unused.
[[maybe_unused]] const bool paymentLinkDestination = Destinations::add<destination::PaymentLinkPage>(
    destination::paymentLink,
    [](const destination::PaymentLinkPage &page) { return new PaymentLinkScreen(page.businessId, page.businessName); });
