/*
 * Builds and paints the card that shows a business wallet's name, bank, account number, QR code
 * and last payment. The constructor lays out the children from `in`, choosing between an account
 * number with copy and share buttons and a placeholder when there is none. paintEvent() draws the
 * background beneath them, and the two click handlers read the same `in` again for the clipboard.
 * A separate label helper for wrapped text closes the file.
 */
#include "app/business/wallet/business_wallet_card.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/business/wallet/business_wallet_records.h"
#include "app/business/wallet/transfer_name_notice.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// The colour is set through the palette and does not follow the theme, because the card's dark
// background is the same in both.
QLabel *walletCardLabel(const QString &text, int pointSize, bool bold, QColor colour, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

// One line of the card that always fits its width: cut with an ellipsis, or drawn smaller down to
// `smallest` points. text() gives the shown text; the whole one stays in `whole`.
class WalletCardLine : public QLabel {
 public:
  enum class Fit { elide, shrink };
  WalletCardLine(const QString &text, int pointSize, Fit fit, QColor colour, QWidget *parent, int smallest = 12)
      : QLabel(parent), whole(text), largest(pointSize), smallest(smallest), fit(fit) {
    QFont f = font();
    f.setPointSize(pointSize);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
    // Ignored lets the layout make the line narrower than its text. With the usual policy the
    // text's width would hold the card open, and resizeEvent() would never see a width too small.
    // Until the first resize the full text stands at full size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setText(text);
    setToolTip(fit == Fit::elide ? text : QString());
  }
  QString wholeText() const { return whole; }

 protected:
  // Measures `whole` and not the shown text, so a line that was cut gets its words back when the
  // card widens.
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    if (fit == Fit::elide) {
      setText(fontMetrics().elidedText(whole, Qt::ElideRight, width()));
      return;
    }
    QFont f = font();
    int size = largest;
    // Starts from the largest size each time, so the text can grow again. With 22 and 12, it tries
    // 22 down to 13 and then takes 12 without measuring; a line still too wide at 12 is not
    // reduced further.
    for (; size > smallest; --size) {
      f.setPointSize(size);
      if (QFontMetrics(f).horizontalAdvance(whole) <= width()) break;
    }
    f.setPointSize(size);
    // Setting an equal font again would ask for another layout pass for nothing.
    if (f != font()) setFont(f);
  }

 private:
  QString whole;
  int largest, smallest;
  Fit fit;
};

}  // namespace

QString BusinessWalletCard::money(qint64 kobo) { return businessMoney(kobo); }

// Whole units, rounded down: 90 seconds gives "1 min ago", 3599 gives "59 min ago", 7200 gives "2
// hr ago". A time slightly ahead of this clock makes a negative difference and reads "just now".
// No time gives an empty text, which the card leaves out.
QString BusinessWalletCard::whenLabel(const std::optional<QDateTime> &at, const QDateTime &now) {
  if (!at) return {};
  const qint64 seconds = at->secsTo(now);
  if (seconds < 90) return u"just now"_s;
  if (seconds < 3600) return QString::number(seconds / 60) + u" min ago"_s;
  if (seconds < 24 * 3600) return QString::number(seconds / 3600) + u" hr ago"_s;
  return QString::number(seconds / (24 * 3600)) + u" days ago"_s;
}

// The business id travels under the key `recipientUid`. The account number is left out when empty,
// while the name is always written, even if blank.
QString BusinessWalletCard::qrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName) {
  kit::Map payload{{"type", wallet_code::payloadType}, {"recipientUid", businessId}};
  if (!accountNumber.isEmpty()) payload.insert(u"accountNumber"_s, accountNumber);
  payload.insert(u"businessName"_s, businessName);
  return QString::fromUtf8(kit::json::encode(payload));
}

BusinessWalletCard::BusinessWalletCard(Inputs inputs, QWidget *parent) : QWidget(parent), in(std::move(inputs)) {
  setObjectName(u"BusinessWalletCard"_s);
  const QColor white(Qt::white), soft(255, 255, 255, 200);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  auto *header = new QHBoxLayout;
  auto *names = new QVBoxLayout;
  auto *name = new WalletCardLine(in.businessName, 15, WalletCardLine::Fit::elide, white, this);
  name->setObjectName(u"businessName"_s);
  names->addWidget(name);
  names->addWidget(walletCardLabel(in.bankName.isEmpty() ? u"Talvik Business"_s : in.bankName, 10, false, soft, this));
  names->addStretch();
  header->addLayout(names, 1);
  // The QR code waits for the account number, so a business still being set up shows none.
  if (!in.accountNumber.isEmpty()) {
    auto *qr = new QrCodeView(qrPayload(in.businessId, in.accountNumber, in.businessName), 92, this, true);
    qr->setObjectName(u"walletQr"_s);
    qr->setFixedSize(92, 92);
    header->addWidget(qr, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  // Tests that a payment is present, not that it is above zero. The time is separate and may be
  // missing, in which case the sum stands alone.
  if (in.lastPaymentKobo) {
    auto *last = new QHBoxLayout;
    last->addWidget(walletCardLabel(u"✓ Last payment received"_s, 10, false, soft, this));
    last->addStretch();
    auto *amount = walletCardLabel(money(*in.lastPaymentKobo), 11, true, white, this);
    amount->setObjectName(u"lastPayment"_s);
    last->addWidget(amount);
    const QString when = whenLabel(in.lastPaymentAt, kit::Clock::now());
    if (!when.isEmpty()) last->addWidget(walletCardLabel(when, 10, false, soft, this));
    column->addLayout(last);
  }

  column->addWidget(walletCardLabel(u"Account number"_s, 10, false, soft, this));
  if (in.accountNumber.isEmpty()) {
    auto *row = new QHBoxLayout;
    // Without a number there are two states: a ring while the account is being made, or dots while
    // nobody has asked for it yet.
    if (in.settingUp) {
      auto *ring = new kit::ProgressRing(this);
      ring->setFixedSize(16, 16);
      row->addWidget(ring);
      row->addWidget(walletCardLabel(u"Setting up your account number..."_s, 11, false, white, this));
    } else {
      row->addWidget(walletCardLabel(u"•••  •••  ••••"_s, 18, true, white, this));
      row->addWidget(walletCardLabel(u"Ready when you enable"_s, 10, false, soft, this));
    }
    row->addStretch();
    column->addLayout(row);
  } else {
    // The grouping is for the eye only; copyAccountNumber() takes the ungrouped number from `in`.
    auto *number = new WalletCardLine(groupedAccountNumber(in.accountNumber), 22, WalletCardLine::Fit::shrink, white, this);
    number->setObjectName(u"accountNumber"_s);
    column->addWidget(number);
    auto *actions = new QHBoxLayout;
    // Pairs each label and icon with its handler, so one loop builds both buttons.
    struct CardAction {
      QString label, icon;
      void (BusinessWalletCard::*act)();
    };
    for (const CardAction &a : {CardAction{u"Copy"_s, u"content_copy"_s, &BusinessWalletCard::copyAccountNumber},
                                CardAction{u"Share"_s, u"share"_s, &BusinessWalletCard::shareAccountDetails}}) {
      const QString &label = a.label;
      const auto act = a.act;
      auto *pill = new QPushButton(label, this);
      pill->setIcon(kit::Icons::icon(a.icon, Qt::white, 16));
      pill->setIconSize(QSize(16, 16));
      // The name is made from the label, "Copy" giving "copyAction", so rewording a button renames
      // the object too.
      pill->setObjectName(label.toLower() + u"Action"_s);
      pill->setCursor(Qt::PointingHandCursor);
      pill->setStyleSheet(u"QPushButton{color:white;background:rgba(255,255,255,40);border:0;border-radius:14px;"
                          "padding:6px 14px;}"_s);
      connect(pill, &QPushButton::clicked, this, act);
      actions->addWidget(pill);
    }
    actions->addStretch();
    column->addLayout(actions);
  }
  column->addWidget(new TransferNameNoticeBlock(in.businessName, true, in.accountName, this));
}

void BusinessWalletCard::copyAccountNumber() {
  if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(in.accountNumber);
  ErrorHandler::success(this, u"Account number copied"_s);
}

// Sharing here means putting the details on the clipboard for the user to paste; no system share
// dialog opens.
void BusinessWalletCard::shareAccountDetails() {
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    clipboard->setText(shareableAccountDetails(in.accountNumber, in.bankName, in.businessName));
  ErrorHandler::success(this, u"Account details copied to share"_s);
}

// Qt paints a parent before its children, so the gradient lies under the labels. With the pen off
// there is no outline, and the corners outside the 22 px radius keep what is behind the card.
void BusinessWalletCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(rect().topLeft(), rect().bottomRight());
  fill.setColorAt(0, QColor(0xFF0E4D4A));
  fill.setColorAt(1, QColor(0xFF0A3634));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(rect(), 22, 22);
}

// Sets no colour, so unlike walletCardLabel() it follows the theme, and it wraps long text. An
// empty `name` leaves the object name unset.
QLabel *walletSheetLabel(const QString &text, int pointSize, bool bold, QWidget *parent, const QString &name) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
  label->setWordWrap(true);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}
