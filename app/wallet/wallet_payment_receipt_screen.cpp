/*
 * Shows the receipt of one wallet payment and lays the same facts out as a PDF to print, send or
 * save. A stored status is reduced to one of three states, and the title, headline, detail,
 * footnote and buttons follow from that state, so screen and PDF agree. While the state is
 * processing the screen listens to one Firestore document, and each change goes through onPayment
 * or onWithdrawal into the shared texts and then render. The PDF is made in two steps:
 * layoutReceiptPdf measures and places items in points, and renderReceiptPdf paints them without
 * moving anything.
 */
#include "app/wallet/wallet_payment_receipt_screen.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/client_error_log.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/app_assets.h"
#include "app/wallet/wallet_text.h"
#include "cloud/wallet_status.h"
#include "app/common/page_header.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Completed is tested first, so it wins over the refusal words. Case and outer spaces are ignored:
// " Refunded " gives failed, and so does any word that begins with "refund". A null, empty or
// unknown status stays processing, so a new server word never shows as paid or failed by accident.
ReceiptState receiptStateFrom(const kit::Value &status) {
  const QString word = status.isNull() ? QString() : status.asString().trimmed().toLower();
  static const QStringList refused{u"failed"_s, u"refunded"_s, u"reversed"_s, u"withdrawal_refund"_s};
  if (cloud::wallet_status::isCompleted(kit::Value(word))) return ReceiptState::successful;
  if (refused.contains(word) || word.startsWith(u"refund"_s)) return ReceiptState::failed;
  return ReceiptState::processing;
}

// Turns the payout provider's message into a sentence for the payer by looking for words in it;
// the raw message is never shown. With no payload, or a message that matches nothing, the general
// last sentence is returned.
QString withdrawalFailureText(const std::optional<kit::Map> &payload) {
  QString message;
  if (payload) {
    const kit::Value m = payload->value(u"message"_s);
    // complete_message is read only when message is null or missing; a message that is present but
    // empty does not fall back to it.
    message = !m.isNull() ? m.asString() : payload->value(u"complete_message"_s).asString();
  }
  const QString text = message.toLower();
  const QString limit =
      u"The amount is above the NGN 500,000 limit for a single bank transfer. Send it as smaller withdrawals."_s;
  // The tests run from specific to general and the first match wins. "Amount must be below the
  // limit" stops here with advice to split the transfer; placed after the plain "limit" test it
  // would get only the vaguer sentence.
  if (text.contains(u"payout rule"_s) || text.contains(u"must be below"_s)) return limit;
  if (text.contains(u"insufficient"_s)) return u"The payout could not be funded right now. Try again shortly."_s;
  if (text.contains(u"invalid"_s) && (text.contains(u"account"_s) || text.contains(u"nuban"_s)))
    return u"The bank account details could not be verified."_s;
  if (text.contains(u"name"_s) && text.contains(u"mismatch"_s))
    return u"The account name did not match the details on file."_s;
  if (text.contains(u"limit"_s)) return u"A transaction limit was reached."_s;
  return u"The bank did not accept the transfer."_s;
}

QString ReceiptTexts::title() const {
  switch (state) {
    case ReceiptState::processing: return u"Transfer receipt"_s;
    case ReceiptState::successful: return u"Payment receipt"_s;
    case ReceiptState::failed: return u"Transfer failed"_s;
  }
  return {};
}
// The three states are listed without a default, so a compiler that warns about unhandled enum
// values can point here when a state is added. The empty return after the switch is reached only
// by a value outside the enum.
QString ReceiptTexts::headline() const {
  switch (state) {
    case ReceiptState::processing: return u"Transfer in progress"_s;
    case ReceiptState::successful: return u"Payment successful"_s;
    case ReceiptState::failed: return u"Transfer failed"_s;
  }
  return {};
}
QString ReceiptTexts::statusWord() const {
  switch (state) {
    case ReceiptState::processing: return u"Processing"_s;
    case ReceiptState::successful: return u"Successful"_s;
    case ReceiptState::failed: return u"Failed"_s;
  }
  return {};
}
// The line under the headline; empty for a successful payment, and both the status card and the
// PDF then leave it out. The manual review wording can appear only for a withdrawal, as
// onWithdrawal is what sets that flag.
QString ReceiptTexts::detail() const {
  switch (state) {
    case ReceiptState::processing:
      return manualReview ? u"The bank has not confirmed yet and Talvik is checking it. Your balance stays on hold until it is settled."_s
                          : u"We will tell you when the bank confirms. Your balance is on hold until then."_s;
    case ReceiptState::successful: return {};
    case ReceiptState::failed:
      // failure is filled from a followed withdrawal's payload. A receipt that opens already
      // failed, or a ledger payment that fails, has none and gets the general sentence.
      return (failure.isEmpty() ? u"The bank did not accept the transfer."_s : failure) +
             u" No charge was made. The money stays in your wallet."_s;
  }
  return {};
}
QString ReceiptTexts::footnote() const {
  switch (state) {
    case ReceiptState::processing:
      return u"This transfer is still being processed by the bank. It is not proof of payment until it is confirmed."_s;
    case ReceiptState::successful: return u"This receipt confirms a completed Talvik Wallet payment."_s;
    case ReceiptState::failed: return u"This transfer failed and no money was charged."_s;
  }
  return {};
}
QString ReceiptTexts::pdfHeadline() const { return headline().toUpper(); }

// ---- the PDF ----

namespace {

// A one-pixel image that exists only to give font metrics a resolution. 72 dots an inch is 72 /
// 0.0254, about 2835 dots a metre, so measured heights come out in points and not in the pixels of
// whatever screen the app runs on.
const QImage &pointMetricsDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835);  // 72 dots an inch: one dot a point
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return device;
}

// Used both for measuring and for painting. If the two took different fonts, text would wrap at
// other places than the layout allowed for.
QFont receiptFont(double pt, bool bold) {
  QFont font(kit::theme().text.fontFamily.isEmpty() ? QFont().family() : kit::theme().text.fontFamily);
  font.setPointSizeF(pt);
  font.setBold(bold);
  return font;
}

// Height of the text once wrapped to the width. The rectangle is a million points tall, so height
// never limits the result. The wrap flag must match the one renderReceiptPdf draws with, or the
// rows would overlap or leave gaps.
double textHeight(const QString &text, double pt, bool bold, double width) {
  const QFontMetricsF metrics(receiptFont(pt, bold), const_cast<QImage *>(&pointMetricsDevice()));
  return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

ReceiptPdfItem textItem(const QString &text, QRectF rect, double pt, bool bold, Qt::Alignment align,
                        QColor color = QColor(0xFF000000)) {
  ReceiptPdfItem item;
  item.text = text;
  item.rect = rect;
  item.fontPt = pt;
  item.bold = bold;
  item.align = align;
  item.color = color;
  return item;
}

ReceiptPdfItem shapeItem(ReceiptPdfItem::Kind kind, QRectF rect, QColor color) {
  ReceiptPdfItem item;
  item.kind = kind;
  item.rect = rect;
  item.color = color;
  return item;
}

// Points in a millimetre: 72 / 25.4 is about 2.83, so the 4 mm side margin of the roll layout is
// about 11.3 points.
constexpr double mmPt = 72.0 / 25.4;

}  // namespace

// Places every item from the top down, with y as the running top edge in points. A page of fixed
// height gets the tinted band and ruled table; an unbounded one gets a narrow column whose height
// is known only at the end. Items are painted in list order, so a background must be added before
// the text on it.
ReceiptPdfLayout layoutReceiptPdf(const ReceiptTexts &texts, const QString &amount, const ReceiptRows &rows,
                                  const ReceiptPageFormat &format) {
  ReceiptPdfLayout layout;
  const bool failed = texts.state == ReceiptState::failed;
  const QString detail = texts.detail();
  const double w = format.widthPt;
  auto add = [&](ReceiptPdfItem item) { layout.items << item; };
  if (!format.unbounded()) {
    const double h = format.heightPt;
    const double m = 40;
    // For a page 595 points wide, inner is 515 and bandInner below is 479, which is inner less the
    // 18 points of padding on both sides.
    const double inner = w - 2 * m;
    double y = m;
    add(shapeItem(ReceiptPdfItem::Kind::logo, QRectF(m, y, 34, 34), {}));
    add(textItem(u"Talvik"_s, QRectF(m + 44, y, inner - 44, 34), 22, true, Qt::AlignLeft | Qt::AlignVCenter,
                 QColor(0xFF0B2A47)));
    y += 34 + 22;
    const double bandInner = inner - 36;
    const double headH = textHeight(texts.pdfHeadline(), 16, true, bandInner);
    const double amountH = textHeight(amount, 25, true, bandInner);
    const double detailH = detail.isEmpty() ? 0 : textHeight(detail, 10, false, bandInner);
    // The height must be known before the band is added, because the band goes in ahead of its
    // text. With a headline of 20, an amount of 30 and a detail of 12 it is 18 + 20 + 8 + 30 + 8 +
    // 12 + 18 = 114, or 94 with no detail. The steps of by below repeat these gaps, so change both
    // together.
    const double bandH = 18 + headH + 8 + amountH + (detail.isEmpty() ? 0 : 8 + detailH) + 18;
    add(shapeItem(ReceiptPdfItem::Kind::band, QRectF(m, y, inner, bandH), failed ? QColor(0xFFFCEBEA) : QColor(0xFFE3F5FC)));
    double by = y + 18;
    add(textItem(texts.pdfHeadline(), QRectF(m + 18, by, bandInner, headH), 16, true, Qt::AlignHCenter,
                 failed ? QColor(0xFFB3261E) : QColor(0xFF006D9C)));
    by += headH + 8;
    add(textItem(amount, QRectF(m + 18, by, bandInner, amountH), 25, true, Qt::AlignHCenter));
    by += amountH;
    if (!detail.isEmpty()) {
      by += 8;
      add(textItem(detail, QRectF(m + 18, by, bandInner, detailH), 10, false, Qt::AlignHCenter, QColor(0xFF616161)));
    }
    y += bandH + 24;
    // Labels take two fifths of the width and values the rest: of 515 points, 206 and 309.
    const double labelW = inner / 2.5;
    const double valueW = inner - labelW;
    const QColor line(0xFFE0E0E0);
    add(shapeItem(ReceiptPdfItem::Kind::rule, QRectF(m, y, inner, 0.5), line));
    for (const auto &[label, value] : rows) {
      // The taller of label and value sets the row, so either may wrap. The 18 is 9 points of
      // padding above and below, and the same 18 comes off the widths because text is inset by 9
      // on each side.
      const double rowH = std::max(textHeight(label, 10, true, labelW - 18), textHeight(value, 10, false, valueW - 18)) + 18;
      add(textItem(label, QRectF(m + 9, y + 9, labelW - 18, rowH - 18), 10, true, Qt::AlignLeft));
      add(textItem(value, QRectF(m + labelW + 9, y + 9, valueW - 18, rowH - 18), 10, false, Qt::AlignLeft));
      y += rowH;
      add(shapeItem(ReceiptPdfItem::Kind::rule, QRectF(m, y, inner, 0.5), line));
    }
    const double footH = textHeight(texts.footnote(), 9, false, inner);
    // The footnote sits on the bottom margin unless the rows reach that far, when it follows 12
    // points under the last rule. On a page 842 high with a footnote of 12, the bottom place is
    // 842 - 40 - 12 = 790, and it holds while y + 12 is no more than that.
    add(textItem(texts.footnote(), QRectF(m, std::max(y + 12, h - m - footH), inner, footH), 9, false, Qt::AlignLeft,
                 QColor(0xFF757575)));
    layout.page = QSizeF(w, h);
    return layout;
  }
  // From here on is the unbounded page, as the fixed one has returned. The layout uses black only,
  // smaller type and no band.
  const double left = 4 * mmPt;
  const double inner = w - 2 * left;
  double y = 4 * mmPt;
  // Adds one wrapped, centred line of text and moves y past it, so the order of calls is the order
  // on paper.
  auto centred = [&](const QString &text, double pt, bool bold) {
    const double th = textHeight(text, pt, bold, inner);
    add(textItem(text, QRectF(left, y, inner, th), pt, bold, Qt::AlignHCenter));
    y += th;
  };
  // An estimate used to centre logo and name as one group: the name's width is taken as three
  // times its line height. With a line height of 18 that is 22 + 6 + 54 = 82, and in an inner
  // width of 204 the group starts 61 points in.
  const double brandW = 22 + 6 + textHeight(u"Talvik"_s, 15, true, inner) * 3;
  const double bx = left + (inner - brandW) / 2;
  add(shapeItem(ReceiptPdfItem::Kind::logo, QRectF(bx, y, 22, 22), {}));
  add(textItem(u"Talvik"_s, QRectF(bx + 28, y, inner - (bx - left) - 28, 22), 15, true, Qt::AlignLeft | Qt::AlignVCenter));
  y += 22 + 6;
  centred(texts.pdfHeadline(), 10, true);
  centred(amount, 17, true);
  if (!detail.isEmpty()) centred(detail, 7, false);
  y += 3;
  add(shapeItem(ReceiptPdfItem::Kind::rule, QRectF(left, y, inner, 0.8), QColor(0xFF000000)));
  y += 0.8 + 3;
  // The label column is a fixed 22 mm, about 62 points, whatever the paper width; values take the
  // remainder and are aligned to the right edge.
  const double labelW = 22 * mmPt;
  for (const auto &[label, value] : rows) {
    const double rowH = std::max(textHeight(label, 8, true, labelW), textHeight(value, 8, false, inner - labelW));
    add(textItem(label, QRectF(left, y, labelW, rowH), 8, true, Qt::AlignLeft));
    add(textItem(value, QRectF(left + labelW, y, inner - labelW, rowH), 8, false, Qt::AlignRight));
    y += rowH + 3;
  }
  add(shapeItem(ReceiptPdfItem::Kind::rule, QRectF(left, y, inner, 0.8), QColor(0xFF000000)));
  y += 0.8 + 3;
  centred(texts.footnote(), 7, false);
  y += 4;
  centred(u"Connect. Chat. Pay."_s, 7, false);
  // The page is cut to its content: the final y plus 10 mm of blank paper.
  layout.page = QSizeF(w, y + 10 * mmPt);
  return layout;
}

// Paints the placed items on a single page and returns the finished PDF bytes. It measures
// nothing, so each rectangle must already fit its text.
QByteArray renderReceiptPdf(const ReceiptPdfLayout &layout, const ReceiptTexts &texts) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dots an inch one painter unit is one point, so the layout's coordinates are used as they
  // are.
  writer.setResolution(72);
  // ExactMatch keeps the custom size; the default fuzzy match could replace a size close to a
  // standard one with that standard size. Size and zero margins are set before painting begins, so
  // the first page already has them.
  writer.setPageSize(QPageSize(layout.page, QPageSize::Point, u"Receipt"_s, QPageSize::ExactMatch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  writer.setTitle(texts.pdfHeadline());
  writer.setCreator(u"Talvik"_s);
  QPainter painter;
  if (!painter.begin(&writer)) throw std::runtime_error("Could not draw the receipt.");
  const QImage logo(AppAssets::path(u"brand/talvik-bubble.png"_s));
  for (const ReceiptPdfItem &item : layout.items) {
    switch (item.kind) {
      case ReceiptPdfItem::Kind::band: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.color);
        painter.drawRoundedRect(item.rect, 6, 6);
        break;
      }
      case ReceiptPdfItem::Kind::rule: painter.fillRect(item.rect, item.color); break;
      case ReceiptPdfItem::Kind::logo:
        // If the image cannot be loaded the logo is skipped and its space stays blank; the receipt
        // is still made.
        if (!logo.isNull()) painter.drawImage(item.rect, logo);
        break;
      case ReceiptPdfItem::Kind::text:
        painter.setPen(item.color);
        painter.setFont(receiptFont(item.fontPt, item.bold));
        // Two extra points at the bottom leave room for small differences between the measured and
        // the painted height, which could otherwise cut the last line.
        painter.drawText(item.rect.adjusted(0, 0, 0, 2), int(item.align) | Qt::TextWordWrap, item.text);
        break;
    }
  }
  // Ending the painter makes the writer finish the document into the buffer; bytes read before
  // that would be an incomplete PDF.
  painter.end();
  return bytes;
}

// ---- the screen ----

namespace {

QLabel *receiptLabel(const QString &name, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

// Builds every widget once, both the processing and the settled ones, then starts following the
// payment if it is still open. render fills the widgets and chooses which are visible, so it runs
// last here and again after each update.
WalletPaymentReceiptScreen::WalletPaymentReceiptScreen(kit::Map receipt, QWidget *parent)
    : QWidget(parent), data(std::move(receipt)) {
  setObjectName(u"WalletPaymentReceiptScreen"_s);
  // Set before anything else reads texts: the choice to listen further down depends on it.
  texts.state = receiptStateFrom(data.value(u"status"_s));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  header = new PageHeader(QString(), this);
  auto *actions = new QToolButton;
  actions->setObjectName(u"receiptActions"_s);
  actions->setToolTip(u"Print, send or save"_s);
  actions->setAccessibleName(u"Print, send or save"_s);
  kit::Icons::showThemed(actions, {u"ios_share"_s, &kit::ColorScheme::onSurface});
  connect(actions, &QToolButton::clicked, this, [this] { openActions(); });
  header->addAction(actions);
  layout->addWidget(header);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);

  statusCard = new QFrame;
  statusCard->setObjectName(u"receiptStatusCard"_s);
  auto *card = new QVBoxLayout(statusCard);
  card->setContentsMargins(16, 18, 16, 18);
  // The ring and the mark share the same place in the card; render shows the ring while processing
  // and the mark otherwise.
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(36);
  progress = ring;
  card->addWidget(ring, 0, Qt::AlignHCenter);
  statusMark = new QLabel;
  statusMark->setObjectName(u"receiptStatusMark"_s);
  card->addWidget(statusMark, 0, Qt::AlignHCenter);
  amount = receiptLabel(u"receiptAmount"_s, statusCard);
  QFont big = amount->font();
  big = scaledFont(big, 2);
  big.setBold(true);
  amount->setFont(big);
  card->addWidget(amount);
  headline = receiptLabel(u"receiptHeadline"_s, statusCard);
  headline->setStyleSheet(u"font-weight: bold;"_s);
  card->addWidget(headline);
  detail = receiptLabel(u"receiptDetail"_s, statusCard);
  card->addWidget(detail);
  column->addWidget(statusCard);

  const QString token = data.value(u"rechargeToken"_s).asString().trimmed();
  tokenCard = new QFrame;
  tokenCard->setObjectName(u"receiptTokenCard"_s);
  auto *tokenColumn = new QVBoxLayout(tokenCard);
  auto *tokenTitle = new QLabel(u"Your meter token"_s);
  tokenTitle->setStyleSheet(u"font-weight: bold;"_s);
  tokenColumn->addWidget(tokenTitle);
  auto *tokenText = new QLabel(token);
  tokenText->setObjectName(u"receiptToken"_s);
  tokenText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tokenText->setStyleSheet(u"font-weight: bold; font-size: 20px; letter-spacing: 2px;"_s);
  tokenColumn->addWidget(tokenText);
  tokenColumn->addWidget(new QLabel(u"Enter this on your meter to load the units."_s));
  auto *copyToken = new QPushButton(u"Copy token"_s);
  connect(copyToken, &QPushButton::clicked, this, [this, token] {
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(token);
    ErrorHandler::success(this, u"Token copied"_s);
  });
  tokenColumn->addWidget(copyToken);
  // Hidden only, as showing it before it has a parent would open it as a window of its own.
  if (token.isEmpty()) tokenCard->hide();
  column->addWidget(tokenCard);

  rowsFrame = new QFrame;
  rowsFrame->setObjectName(u"receiptRows"_s);
  rowsFrame->setStyleSheet(u"#receiptRows { border: 1px solid palette(mid); border-radius: 8px; }"_s);
  rowBox = new QVBoxLayout(rowsFrame);
  column->addWidget(rowsFrame);

  auto *buttons = new QHBoxLayout;
  sendButton = new QPushButton(u"Send to chat"_s);
  printButton = new QPushButton(u"Print"_s);
  backButton = new QPushButton(u"Back to wallet"_s);
  // Both buttons open the same sheet as the header action; the choice between sending and printing
  // is made there.
  for (QPushButton *b : {sendButton, printButton}) connect(b, &QPushButton::clicked, this, [this] { openActions(); });
  connect(backButton, &QPushButton::clicked, this, [this] {
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
  });
  buttons->addWidget(sendButton);
  buttons->addWidget(printButton);
  buttons->addWidget(backButton);
  column->addLayout(buttons);
  column->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  const QString withdrawalId = data.value(u"withdrawalId"_s).isNull() ? QString() : data.value(u"withdrawalId"_s).asString();
  cloud::Firestore *db = AppCloud::firestore();
  const QString transactionId = data.value(u"transactionId"_s).isNull() ? QString() : data.value(u"transactionId"_s).asString();
  // A receipt with a withdrawal id follows the withdrawal and not the ledger row, so the two
  // conditions exclude each other and following holds one subscription at most. A receipt already
  // settled, or one opened with no Firestore, is not followed and stays as passed in.
  if (texts.state == ReceiptState::processing && withdrawalId.isEmpty() && !transactionId.isEmpty() && db) {
    // The payer's own ledger row is the payment's stored state; the receipt says what it says.
    following = db->collection(u"walletTransactions"_s)
                    .doc(transactionId)
                    .snapshots()
                    .listen(
                        this,
                        [this](const cloud::DocumentSnapshot &snap) {
                          if (snap.exists()) onPayment(snap.data());
                        },
                        [](std::exception_ptr) {});
  }
  if (texts.state == ReceiptState::processing && !withdrawalId.isEmpty() && db) {
    following = db->collection(u"walletWithdrawals"_s)
                    .doc(withdrawalId)
                    .snapshots()
                    .listen(
                        this,
                        [this](const cloud::DocumentSnapshot &snap) {
                          if (snap.exists()) onWithdrawal(snap.data());
                        },
                        [](std::exception_ptr) {});
  }
  render();
}

// Applies a withdrawal record to the texts. Only a completed, failed or refunded status changes
// the state; any other, such as "pending", leaves it as it was and can still switch the manual
// review wording on or off. The receipt's own data is not touched, so amounts and names stay those
// it was opened with.
void WalletPaymentReceiptScreen::onWithdrawal(const kit::Map &record) {
  const QString status = record.value(u"status"_s).asString().trimmed().toLower();
  texts.manualReview = record.value(u"needsManualReview"_s).optBool().value_or(false);
  if (cloud::wallet_status::isCompleted(kit::Value(status))) {
    texts.state = ReceiptState::successful;
  } else if (status == u"failed"_s || status == u"refunded"_s) {
    texts.state = ReceiptState::failed;
    const kit::Value payload = record.value(u"lastProviderPayload"_s);
    // A payload that is not a map is passed as none, which gives the general failure sentence.
    texts.failure = withdrawalFailureText(payload.isMap() ? std::optional<kit::Map>(payload.asMap()) : std::nullopt);
  }
  // A settled state is final for this screen, so later changes to the record are no longer
  // followed.
  if (texts.state != ReceiptState::processing) following.cancel();
  render();
}

// Unlike a withdrawal, the ledger row goes through receiptStateFrom, so its wider list of refusal
// words applies: "reversed" ends the receipt as failed.
void WalletPaymentReceiptScreen::onPayment(const kit::Map &record) {
  texts.state = receiptStateFrom(record.value(u"status"_s));
  if (texts.state != ReceiptState::processing) following.cancel();
  render();
}

// The single source of the amount string for the card, the rows and the PDF, made from whole kobo.
QString WalletPaymentReceiptScreen::amountText() const {
  return wallettext::nairaOfKobo(wallettext::koboOf(data.value(u"amountKobo"_s)));
}

// The facts in the order shown on the screen and in the PDF. It is rebuilt on each call because
// the status word and the amount label depend on the current state.
ReceiptRows WalletPaymentReceiptScreen::rows() const {
  ReceiptRows out;
  const qint64 amountKobo = wallettext::koboOf(data.value(u"amountKobo"_s));
  const qint64 feeKobo = wallettext::koboOf(data.value(u"feeKobo"_s));
  const qint64 totalKobo = wallettext::koboOf(data.value(u"totalChargeKobo"_s));
  // Tells a missing or null field from an empty one. The fallbacks given with value_or therefore
  // replace only missing values, while the optional rows below also test for empty text.
  auto text = [this](const char *key) {
    const kit::Value v = data.value(QString::fromLatin1(key));
    return v.isNull() ? std::optional<QString>() : std::optional<QString>(v.asString());
  };
  out << qMakePair(u"Status"_s, texts.statusWord());
  // Must stay the second row: summary takes the amount by that position, since its label changes
  // with the state.
  out << qMakePair(texts.state == ReceiptState::successful ? u"Amount paid"_s : u"Amount"_s, amountText());
  if (feeKobo > 0) out << qMakePair(u"Fee"_s, wallettext::nairaOfKobo(feeKobo));
  // Shown only when it adds something: with an amount of 500000 kobo and a total of 501000 the row
  // appears, with equal figures or no stored total it does not.
  if (totalKobo > amountKobo) out << qMakePair(u"Total charged"_s, wallettext::nairaOfKobo(totalKobo));
  out << qMakePair(u"Paid to"_s, text("recipientName").value_or(u"Talvik user"_s));
  out << qMakePair(u"Payment type"_s, text("paymentType").value_or(u"Wallet payment"_s));
  const QString purpose = text("purposeLabel").value_or(QString()).trimmed();
  if (!purpose.isEmpty()) out << qMakePair(u"Purpose"_s, purpose);
  const QString narration = text("narration").value_or(QString()).trimmed();
  if (!narration.isEmpty()) out << qMakePair(u"Narration"_s, narration);
  const QString invoice = text("invoiceNumber").value_or(QString());
  if (!invoice.isEmpty()) out << qMakePair(u"Invoice"_s, invoice);
  const auto paidAt = kit::parseIso(text("paidAt").value_or(QString()).trimmed());
  const QDateTime when = paidAt ? paidAt->toLocalTime() : kit::Clock::now();
  out << qMakePair(u"Date"_s, wallettext::format(when, u"MMM d, yyyy - HH:mm"_s));
  out << qMakePair(u"Reference"_s, text("reference").value_or(u"Not available"_s));
  const QString token = text("rechargeToken").value_or(QString()).trimmed();
  if (!token.isEmpty()) out << qMakePair(u"Token"_s, token);
  return out;
}

// The message text that goes with a shared receipt: amount, payee and status in one line, and the
// reference on a second line when there is one.
QString WalletPaymentReceiptScreen::summary() const {
  const ReceiptRows all = rows();
  QString paidTo;
  for (const auto &[label, value] : all)
    if (label == u"Paid to"_s) paidTo = value;
  // Index 1 is the amount row of rows().
  QString line = u"Talvik receipt: "_s + all.value(1).second;
  if (!paidTo.isEmpty()) line += u" to "_s + paidTo;
  line += u" - "_s + texts.statusWord().toLower() + u"."_s;
  const QString reference = data.value(u"reference"_s).asString();
  if (!reference.isEmpty()) line += u"\nReference "_s + reference;
  return line;
}

// Every character other than ASCII letters, digits, hyphen and underscore becomes an underscore,
// so a reference cannot add a folder or break the name: "TX/12 3" gives
// talvik-payment-receipt-TX_12_3.pdf. With no reference the stem is "payment".
QString WalletPaymentReceiptScreen::fileName() const {
  QString stem = data.value(u"reference"_s).asString();
  if (stem.isEmpty()) stem = u"payment"_s;
  static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
  stem.replace(unsafe, u"_"_s);
  return u"talvik-payment-receipt-"_s + stem + u".pdf"_s;
}

QByteArray WalletPaymentReceiptScreen::buildPdf(const ReceiptPageFormat &format) const {
  return renderReceiptPdf(layoutReceiptPdf(texts, amountText(), rows(), format), texts);
}

// Hands the share sheet a builder and not a finished PDF, because the page format is known only
// once the user has picked what to do. The file is then built from the state at that moment.
void WalletPaymentReceiptScreen::openActions() {
  // The sheet may call the builder after this screen is gone, so it holds a guarded pointer and
  // tests it on each call. The reference is copied for the same reason: the error log can name it
  // without the screen.
  QPointer<WalletPaymentReceiptScreen> self(this);
  const QString reference = data.value(u"reference"_s).asString();
  ReceiptPdfBuilder builder = [self, reference](ReceiptPageFormat format) -> kit::Task<QByteArray> {
    try {
      if (!self) throw kit::UserError(u"The receipt is closed."_s);
      co_return self->buildPdf(format);
    } catch (...) {
      ClientErrorLog::record(u"WalletPaymentReceiptScreen._buildPdf"_s, std::current_exception(),
                             kit::Map{{"reference", reference}});
      // Recorded here, then passed on, so the caller of the builder still learns that there is no
      // file.
      throw;
    }
  };
  kit::detach(ReceiptShareSheet::show(this, builder, fileName(), summary()), "WalletPaymentReceiptScreen._openActions");
}

// Brings every widget in line with texts and data. It can run any number of times, so it sets both
// the shown and the hidden case and rebuilds the rows from nothing.
void WalletPaymentReceiptScreen::render() {
  const bool failed = texts.state == ReceiptState::failed;
  header->setTitle(texts.title());
  // The function captures failed by value, so it has to be installed again on each render. The
  // icon is drawn in it too, which keeps the mark and the card's tint in the same colour; the
  // alpha of 28 out of 255 is about 11 percent.
  kit::setThemedStyleSheet(statusCard, [mark = statusMark, failed](const kit::ThemeData &t) {
    const QColor tint = failed ? QColor(0xFFDC2626) : t.colors.primary;
    kit::Icons::show(mark, failed ? u"error"_s : u"verified"_s, tint, 40);
    return u"#receiptStatusCard { border-radius: 14px; background: rgba(%1, %2, %3, 28); }"_s
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue());
  });
  progress->setVisible(texts.state == ReceiptState::processing);
  statusMark->setVisible(texts.state != ReceiptState::processing);
  amount->setText(amountText());
  headline->setText(texts.headline());
  detail->setText(texts.detail());
  detail->setVisible(!texts.detail().isEmpty());

  // takeAt hands over the layout item only, so the item is deleted here and its widget separately;
  // otherwise the old rows would remain as children of the frame.
  while (QLayoutItem *item = rowBox->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const auto &[label, value] : rows()) {
    auto *line = new QWidget;
    line->setObjectName(u"receiptRow"_s);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(8, 4, 8, 4);
    auto *name = new QLabel(label);
    name->setObjectName(u"receiptRowLabel"_s);
    kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant);
    row->addWidget(name);
    row->addStretch(1);
    auto *shown = new QLabel;
    shown->setObjectName(u"receiptRowValue"_s);
    shown->setToolTip(value);
    shown->setAccessibleName(value);
    // Long values are cut to 210 pixels with an ellipsis, so one row cannot widen the page; the
    // full value stays in the tooltip and the accessible name.
    shown->setText(shown->fontMetrics().elidedText(value, Qt::ElideRight, 210));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(shown);
    rowBox->addWidget(line);
  }
  // A failed transfer offers only the way back to the wallet; the other states offer sending and
  // printing in its place.
  sendButton->setVisible(!failed);
  printButton->setVisible(!failed);
  backButton->setVisible(failed);
}

namespace {
// The constant exists for its initialiser, which registers the page's factory when the program
// starts; nothing reads the value, hence maybe_unused. The factory copies the receipt out of the
// destination into a new screen.
[[maybe_unused]] const bool paymentReceiptScreenDestination = Destinations::add<destination::PaymentReceiptPage>(
    destination::paymentReceipt, [](const destination::PaymentReceiptPage &p) { return new WalletPaymentReceiptScreen(p.receipt); });
}  // namespace
