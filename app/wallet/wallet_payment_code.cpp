/*
 * Turns wallet and invoice payment codes into text and back, draws them as QR codes, and runs the
 * dialogs for receiving and paying. Receiving asks for an optional amount, then shows and copies
 * one JSON payload. Paying takes pasted text, sorts it by the parsers into invoice, business or
 * personal wallet, and follows that branch. Invoices and personal transfers go through
 * confirmation, then the payment PIN, then the charge; a business code only opens the business's
 * pay page. Screens can close while a coroutine waits, so the flows hold their context in a
 * QPointer and test it after waiting.
 */
#include "app/wallet/wallet_payment_code.h"

#include <qrencode.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/payable_business.h"
#include "app/common/app_cloud.h"
#include "app/common/invite_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/payment_confirmation.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/people/user_model.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int quietZone = 4;  // modules of white around the code, as readers expect

// The value given here becomes the answer that the coroutine awaiting the dialog receives; an
// empty value stands for no answer. A widget that sits in no route is left alone.
void closeRouteOf(QWidget *widget, const kit::Value &value) {
  if (kit::Route *route = kit::Route::of(widget)) route->close(value);
}

QLabel *codeDialogTitle(const QString &text) {
  auto *title = new QLabel(text);
  title->setObjectName(u"dialogTitle"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
  return title;
}

}  // namespace

namespace wallet_code {

// Leaves the amount key out when there is none, so that parsePayload reads the code back as one
// whose payer chooses the amount. The key names must stay in step with that parser.
QString payloadOf(const QString &recipientUid, std::optional<double> amount) {
  kit::Map payload{{"type", payloadType}, {"recipientUid", recipientUid}};
  if (amount) payload.insert(u"amount"_s, kit::Value(double(*amount)));
  return kit::json::encodeToString(kit::Value(payload));
}

// Text that is not JSON makes the decoder throw, and that counts as "not an invoice code" like a
// wrong type or a missing id does. Callers can therefore try this on whatever was pasted.
std::optional<BusinessInvoiceCode> parseInvoicePayload(const QString &text) {
  kit::Value decoded;
  try {
    decoded = kit::json::decode(text.trimmed());
  } catch (...) {
    return std::nullopt;
  }
  if (!decoded.isMap()) return std::nullopt;
  const kit::Map map = decoded.asMap();
  // Letters, digits, underscore and hyphen, 1 to 128 of them. Both ids must fit before they are
  // handed on to the payment service.
  static const QRegularExpression idShape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  const kit::Value type = map.value(u"type"_s), merchant = map.value(u"merchantUid"_s), invoice = map.value(u"invoiceId"_s);
  if (!type.isString() || type.asString() != u"talvik_business_invoice"_s || !merchant.isString() || !invoice.isString())
    return std::nullopt;
  if (!idShape.match(merchant.asString()).hasMatch() || !idShape.match(invoice.asString()).hasMatch()) return std::nullopt;
  return BusinessInvoiceCode{merchant.asString(), invoice.asString()};
}

// Accepts the text payloadOf writes, and also a businessId, which payloadOf never adds. One bad
// field rejects the whole code instead of being dropped, so a damaged amount cannot turn a
// fixed-price code into an open one.
std::optional<WalletPaymentCode> parsePayload(const QString &text) {
  kit::Value decoded;
  try {
    decoded = kit::json::decode(text.trimmed());
  } catch (...) {
    return std::nullopt;
  }
  if (!decoded.isMap()) return std::nullopt;
  const kit::Map map = decoded.asMap();
  const kit::Value type = map.value(u"type"_s);
  const kit::Value recipient = map.value(u"recipientUid"_s);
  if (!type.isString() || type.asString() != payloadType || !recipient.isString()) return std::nullopt;
  // The recipient and business ids are later joined into document paths such as "users/" plus the
  // id. The pattern admits no slash, so an id cannot reach into another collection.
  static const QRegularExpression uidShape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  WalletPaymentCode code;
  code.recipientUid = recipient.asString();
  if (!uidShape.match(code.recipientUid).hasMatch()) return std::nullopt;
  const kit::Value business = map.value(u"businessId"_s);
  // Without a business id the field stays empty, and payFromWalletCodeText takes that as a
  // transfer to a person.
  if (!business.isNull()) {
    if (!business.isString() || !uidShape.match(business.asString()).hasMatch()) return std::nullopt;
    code.businessId = business.asString();
  }
  const kit::Value amount = map.value(u"amount"_s);
  if (!amount.isNull()) {
    if (!amount.isNumber()) return std::nullopt;
    const double value = amount.asDouble();
    // The finite test is needed beside the minimum because NaN is not less than 1 and would pass
    // it. An amount of 1 is accepted and 0.99 is refused.
    if (!std::isfinite(value) || value < 1) return std::nullopt;
    code.amount = value;
  }
  return code;
}

// Reads a web address instead of JSON: the host must be one of the two InviteService sites,
// compared in lower case, and the path must be /pay/ with an id. A path of "/pay/shop_1/" gives
// "shop_1"; a further segment after the id gives nothing.
std::optional<QString> parseBusinessPayAddress(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s)) return std::nullopt;
  const QString host = url.host().toLower();
  if (host != QUrl(InviteService::webSite()).host().toLower() && host != QUrl(InviteService::publicPagesSite()).host().toLower())
    return std::nullopt;
  static const QRegularExpression payPath(u"^/pay/([A-Za-z0-9_-]{1,128})/?$"_s);
  const QRegularExpressionMatch m = payPath.match(url.path());
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

std::optional<double> dialogAmount(const QString &text) {
  static const QRegularExpression number(u"^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"_s);
  const QString t = text.trimmed();
  if (!number.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);
  // "1e999" fits the pattern but overflows, so the conversion result is tested too. ".5" also fits
  // and is then refused for being under 1.
  if (!ok || !std::isfinite(value) || value < 1) return std::nullopt;
  return value;
}

}  // namespace wallet_code

QrCodeView::QrCodeView(const QString &text, int sideIn, QWidget *parent, bool sturdy)
    : QWidget(parent), content(text), side(sideIn) {
  setObjectName(u"walletQr"_s);
  setFixedSize(side, side);
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets libqrencode pick the smallest symbol that holds the text. Sturdy asks for the
  // highest error correction, which survives more damage or covering but needs more modules for
  // the same text. A null result means the text could not be encoded.
  if (QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, sturdy ? QR_ECLEVEL_H : QR_ECLEVEL_M)) {
    count = code->width;
    // A deep copy, one byte for each module, because the library's buffer is gone after
    // QRcode_free.
    modules = QByteArray(reinterpret_cast<const char *>(code->data), qsizetype(code->width) * code->width);
    QRcode_free(code);
  }
  setAccessibleName(u"Wallet payment QR code"_s);
}

// Modules lie row by row: with a count of 21, x 3 and y 2 read byte 45. Only the lowest bit tells
// dark from light, as libqrencode keeps other marks in the higher bits. Positions outside the code
// count as light.
bool QrCodeView::isDark(int x, int y) const {
  if (x < 0 || y < 0 || x >= count || y >= count) return false;
  return (modules.at(qsizetype(y) * count + x) & 1) != 0;
}

void QrCodeView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // White in both themes: readers need dark modules on a light ground.
  p.fillRect(rect(), Qt::white);
  if (count <= 0) return;
  const int cells = count + 2 * quietZone;
  // The quiet zone is counted in, so code and margin together fill the shorter side: 29 modules
  // make 37 cells, and a 220 pixel widget gives each about 5.95 pixels. The size stays fractional,
  // so the code is not shrunk to whole pixels.
  const double cell = double(std::min(width(), height())) / cells;
  const double origin = (std::min(width(), height()) - cell * cells) / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  if (!round) {
    // Each square is drawn half a pixel too large so that neighbours overlap. With fractional
    // cells, thin white seams could otherwise show between dark modules.
    for (int y = 0; y < count; ++y)
      for (int x = 0; x < count; ++x)
        if (isDark(x, y))
          p.drawRect(QRectF(origin + (x + quietZone) * cell, origin + (y + quietZone) * cell, cell + 0.5, cell + 0.5));
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  // Maps module coordinates to pixels, quiet zone included. Fractions are allowed, which the inset
  // dots below rely on.
  const auto at = [&](double x, double y, double span) {
    return QRectF(origin + (x + quietZone) * cell, origin + (y + quietZone) * cell, span * cell, span * cell);
  };
  // The three finder patterns keep their 1:1:3:1:1 rings, drawn with round corners.
  const auto inFinder = [this](int x, int y) {
    // The bottom right corner is left out because a QR code has no finder pattern there; its
    // modules are drawn as dots like the rest. With 29 modules, right and bottom begin at 22.
    const bool left = x < 7, top = y < 7, right = x >= count - 7, bottom = y >= count - 7;
    return (left && top) || (right && top) || (left && bottom);
  };
  for (const QPoint corner : {QPoint(0, 0), QPoint(count - 7, 0), QPoint(0, count - 7)}) {
    // A 7 module square with a 5 module hole leaves a ring one module thick, and the 3 module
    // centre sits two modules in. The radii shrink with the squares, 2.4, 1.6 and 1.1 modules, so
    // the curves stay roughly parallel.
    QPainterPath ring;
    ring.addRoundedRect(at(corner.x(), corner.y(), 7), 2.4 * cell, 2.4 * cell);
    QPainterPath hole;
    hole.addRoundedRect(at(corner.x() + 1, corner.y() + 1, 5), 1.6 * cell, 1.6 * cell);
    p.drawPath(ring.subtracted(hole));
    p.drawRoundedRect(at(corner.x() + 2, corner.y() + 2, 3), 1.1 * cell, 1.1 * cell);
  }
  // Dots are 0.88 of a module wide with 0.06 free on each side, so neighbours do not touch yet
  // stay centred where a reader samples. Finder areas are skipped because they are already drawn
  // whole.
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < count; ++x)
      if (isDark(x, y) && !inFinder(x, y)) p.drawEllipse(at(x + 0.06, y + 0.06, 0.88));
}

// Changes only the drawing; the encoded modules stay the same, so a repaint is enough.
void QrCodeView::setRound(bool on) {
  if (round == on) return;
  round = on;
  update();
}

// Title and action are taken by value because the coroutine may resume after the caller's
// temporaries are gone. The builder below copies them again for its own use.
kit::Task<std::optional<double>> showWalletAmountDialog(QWidget *context, QString title, QString action, bool allowEmpty) {
  kit::DialogOptions options;
  options.maxWidth = 420;
  options.name = u"walletAmountDialog"_s;
  auto asking = kit::showDialog(
      context,
      [title, action, allowEmpty] {
        auto *box = new QWidget;
        box->setObjectName(u"walletAmountDialog"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(20, 20, 20, 16);
        column->addWidget(codeDialogTitle(title));
        auto *label = new QLabel(allowEmpty ? u"Amount (optional)"_s : u"Amount"_s);
        column->addWidget(label);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(u"NGN "_s));
        auto *field = new QLineEdit;
        field->setObjectName(u"amountField"_s);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        label->setBuddy(field);
        row->addWidget(field, 1);
        column->addLayout(row);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(u"Cancel"_s);
        kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
        auto *go = new QPushButton(action);
        go->setObjectName(u"amountAction"_s);
        kit::setButtonVariant(go, kit::ButtonVariant::Filled);
        buttons->addWidget(cancel);
        buttons->addWidget(go);
        column->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeRouteOf(box, {}); });
        // Shared by the button and the Return key. An empty field closes the dialog only where
        // allowEmpty is set; text that dialogAmount refuses leaves it open with the text in place.
        auto take = [box, field, allowEmpty] {
          const QString text = field->text().trimmed();
          if (text.isEmpty() && allowEmpty) return closeRouteOf(box, {});
          if (const auto value = wallet_code::dialogAmount(text)) closeRouteOf(box, kit::Value(*value));
        };
        QObject::connect(go, &QPushButton::clicked, box, take);
        QObject::connect(field, &QLineEdit::returnPressed, box, take);
        // Queued, so it runs after this builder has returned and not while the box is still being
        // put together.
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        return box;
      },
      options);
  const kit::Value answer = co_await asking;
  // Cancel and a permitted empty field both answer with an empty value, so the caller gets no
  // amount in either case.
  if (!answer.isNumber()) co_return std::nullopt;
  co_return answer.asDouble();
}

kit::Task<void> showReceiveQr(QWidget *context, QString uid) {
  if (uid.isEmpty()) co_return;
  // The context may be destroyed while the dialog is open. The pointer then turns null, and the
  // coroutine ends before using it again.
  QPointer<QWidget> alive(context);
  auto asking = showWalletAmountDialog(context, u"Receive with QR"_s, u"Create QR"_s, true);
  const std::optional<double> amount = co_await asking;
  if (!alive) co_return;
  // The QR code and the copy button use this same string, so scanning and pasting carry the same
  // payment details.
  const QString payload = wallet_code::payloadOf(uid, amount);
  const QString caption = amount ? u"Scan to pay "_s + naira::moneyText(*amount) : u"Scan to pay this wallet"_s;
  kit::DialogOptions options;
  options.name = u"receivePayment"_s;
  options.maxWidth = 420;
  auto showing = kit::showDialog(
      context,
      [payload, caption] {
        auto *box = new QWidget;
        box->setObjectName(u"receivePayment"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(20, 20, 20, 16);
        column->addWidget(codeDialogTitle(u"Receive payment"_s));
        column->addWidget(new QrCodeView(payload, 220), 0, Qt::AlignHCenter);
        auto *scan = new QLabel(caption);
        scan->setObjectName(u"qrCaption"_s);
        scan->setAlignment(Qt::AlignCenter);
        column->addWidget(scan);
        auto *buttons = new QHBoxLayout;
        auto *copy = new QPushButton(u"Copy code"_s);
        copy->setObjectName(u"copyCode"_s);
        kit::setButtonVariant(copy, kit::ButtonVariant::Outlined);
        QObject::connect(copy, &QPushButton::clicked, box, [box, payload] {
          if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(payload);
          ErrorHandler::success(box, u"Payment code copied."_s);
        });
        auto *close = new QPushButton(u"Close"_s);
        kit::setButtonVariant(close, kit::ButtonVariant::Text);
        QObject::connect(close, &QPushButton::clicked, box, [box] { closeRouteOf(box, {}); });
        buttons->addWidget(copy);
        buttons->addStretch(1);
        buttons->addWidget(close);
        column->addLayout(buttons);
        return box;
      },
      options);
  co_await showing;
}

namespace {

// What the field holds, in words, or a problem: a pasted code is never shown back as its raw text.
struct CodeReading {
  // With both fields at their defaults the text was empty, which is neither usable nor described.
  // The dialog supplies its own words for that case.
  bool usable = false;
  QString line;
};

CodeReading readCode(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // The business id is looked at before the amount because payFromWalletCodeText does the same: it
  // opens the business's page and passes no amount on. Announcing an amount here would promise
  // something that does not happen.
  if (const auto code = wallet_code::parsePayload(t))
    return {true, !code->businessId.isEmpty() ? u"A business's pay code. You choose the amount next."_s
                  : code->amount ? u"A wallet payment code for "_s + naira::moneyText(*code->amount) + u"."_s
                               : u"A wallet payment code. You choose the amount next."_s};
  if (wallet_code::parseInvoicePayload(t)) return {true, u"An invoice's payment code."_s};
  if (wallet_code::parseBusinessPayAddress(t)) return {true, u"A business's pay code. You choose the amount next."_s};
  // Recognised only to give a more helpful refusal. "inv-1234-ab12" matches in either case, but a
  // number alone carries no merchant or invoice id to pay with.
  static const QRegularExpression invoiceNumber(u"^(INV|QUO)-\\d{4}-[A-Z0-9]{4,}$"_s, QRegularExpression::CaseInsensitiveOption);
  if (invoiceNumber.match(t).hasMatch())
    return {false, u"That is an invoice number, not its payment code. Pay the invoice from its card in your chat with the "
                   "business, or ask them for its payment code."_s};
  return {false, u"That is not a Talvik payment code. Copy it from Receive QR payment, or from an invoice's payment code."_s};
}

// The code pasted into the pay dialog (a wallet's or an invoice's), or none when it is cancelled.
kit::Task<std::optional<QString>> askForWalletCode(QWidget *context) {
  kit::DialogOptions options;
  options.name = u"payWalletCode"_s;
  options.maxWidth = 460;
  auto asking = kit::showDialog(
      context,
      [] {
        auto *box = new QWidget;
        box->setObjectName(u"payWalletCode"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(20, 20, 20, 16);
        column->addWidget(codeDialogTitle(u"Pay a Talvik wallet"_s));
        auto *hint = new QLabel(u"Paste the payment code of the wallet or invoice you are paying. A wallet's owner copies "
                                "it from Receive QR payment."_s);
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto *field = new QLineEdit;
        field->setObjectName(u"codeField"_s);
        field->setPlaceholderText(u"Payment code"_s);
        field->setAccessibleName(u"Payment code"_s);
        column->addWidget(field);
        auto *reading = new QLabel;
        reading->setObjectName(u"codeReading"_s);
        reading->setWordWrap(true);
        // The lines under the field keep their room while hidden: a dialog is sized once, as it opens.
        const auto keepRoom = [](QLabel *label, int lines) {
          QSizePolicy policy = label->sizePolicy();
          policy.setRetainSizeWhenHidden(true);
          label->setSizePolicy(policy);
          // Room is reserved for one line of reading and three of problem text, the refusals being
          // the longer ones.
          label->setMinimumHeight(lines * label->fontMetrics().lineSpacing());
          label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        };
        keepRoom(reading, 1);
        reading->hide();
        column->addWidget(reading);
        auto *problem = new QLabel;
        problem->setObjectName(u"codeProblem"_s);
        problem->setWordWrap(true);
        kit::setThemedColor(problem, &kit::ColorScheme::error);
        keepRoom(problem, 3);
        problem->hide();
        column->addWidget(problem);
        // While typing, only a usable code is described. Problems wait until Continue, so a
        // half-typed code is not called wrong, and any edit clears the last problem.
        const auto describe = [reading, problem](const QString &text) {
          const CodeReading r = readCode(text);
          problem->hide();
          reading->setText(r.line);
          reading->setVisible(r.usable);
        };
        // Connected before the clipboard is read, so that filling in the field below also runs
        // describe and shows what the code is.
        QObject::connect(field, &QLineEdit::textChanged, box, describe);
        // The clipboard fills the field only when it holds a usable code; other copied text is not
        // put on screen.
        if (auto clipboard = AppCloud::platform().clipboard)
          if (readCode(clipboard->text()).usable) field->setText(clipboard->text().trimmed());
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(u"Cancel"_s);
        kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
        auto *go = new QPushButton(u"Continue"_s);
        go->setObjectName(u"codeContinue"_s);
        kit::setButtonVariant(go, kit::ButtonVariant::Filled);
        buttons->addWidget(cancel);
        buttons->addWidget(go);
        column->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeRouteOf(box, {}); });
        auto take = [box, field, reading, problem] {
          const CodeReading r = readCode(field->text());
          if (!r.usable) {
            reading->hide();
            problem->setText(r.line.isEmpty() ? u"Paste a payment code first."_s : r.line);
            problem->show();
            return;
          }
          // Hands back the trimmed text and not the parsed code, so payFromWalletCodeText parses
          // it again and stays the one place that picks the branch.
          closeRouteOf(box, kit::Value(field->text().trimmed()));
        };
        QObject::connect(go, &QPushButton::clicked, box, take);
        QObject::connect(field, &QLineEdit::returnPressed, box, take);
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        return box;
      },
      options);
  const kit::Value answer = co_await asking;
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.asString();
}

// By now the payment has been made, so something must be said even without a receipt or a
// navigator: the fallback sentence is shown instead. The page is pushed detached, so the payment
// coroutine ends without waiting for it to close.
void openReceipt(QWidget *context, const kit::Map &receipt, const QString &fallback) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (receipt.isEmpty() || !nav) {
    ErrorHandler::success(context, fallback);
    return;
  }
  kit::detach(nav->push(Destinations::route(destination::paymentReceipt, destination::PaymentReceiptPage{receipt},
                                            u"WalletPaymentReceiptScreen"_s)),
              "payFromWalletCode.receipt");
}

// An invoice's code: the server says whose invoice it is and what it comes to before anything is asked
// for; it then charges that total, once, behind the payment PIN.
kit::Task<void> payInvoiceCode(QWidget *context, std::shared_ptr<PaymentService> payments, BusinessInvoiceCode code) {
  QPointer<QWidget> alive(context);
  try {
    auto quoting = quoteBusinessInvoice(code.invoiceId, code.merchantUid);
    const kit::Map quote = co_await quoting;
    if (!alive) co_return;
    const QString number = quote.value(u"invoiceNumber"_s).asString();
    PaymentConfirmation c;
    c.payeeName = quote.value(u"businessName"_s).asString();
    c.payeeLine = number.isEmpty() ? u"Invoice"_s : u"Invoice "_s + number;
    // The amount comes from the server's quote and not from the pasted code, which holds only the
    // two ids.
    c.amountKobo = quote.value(u"amountKobo"_s).asInt();
    c.note = u"No fee for you: the business pays its own."_s;
    auto confirming = confirmWalletPayment(context, c);
    // The answer is awaited before alive is read, so the test sees whether the screen survived the
    // confirmation. Declining, a refused PIN or a closed screen each end the flow before the
    // charge.
    if (!co_await confirming || !alive) co_return;
    auto gate = requirePaymentPin(context);
    const bool allowed = co_await gate;
    if (!allowed || !alive) co_return;
    auto paying = payments->payBusinessInvoice(code.invoiceId, code.merchantUid);
    const kit::Map answer = co_await paying;
    const kit::Map receipt = answer.value(u"receipt"_s).asMap();
    // The charge is already done here; a closed screen only means that no receipt is shown. If the
    // receipt names no amount, the sentence falls back to the quoted one.
    if (alive)
      openReceipt(context, receipt,
                  (number.isEmpty() ? u"Invoice"_s : number) + u" paid: "_s +
                      naira::koboText(receipt.value(u"amountKobo"_s).asInt(c.amountKobo)) + u"."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(context, std::current_exception());
  }
}

// A business card's code: the business as its verified profile names it, paid from Pay a business.
kit::Task<void> payBusinessOfCard(QWidget *context, QString businessId) {
  QPointer<QWidget> alive(context);
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(u"Sign in again to continue."_s);
    auto reading = db->doc(u"businessProfiles/"_s + businessId).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    if (!alive) co_return;
    // A missing profile and an unverified one give the same message, so the payer is not told
    // which it was.
    if (!doc.exists() || doc.data().value(u"status"_s).asString() != u"verified"_s)
      throw kit::UserError(u"We could not find that business."_s);
    if (businessId == AppCloud::currentUid()) throw kit::UserError(u"You cannot send money to yourself."_s);
    kit::Navigator *nav = kit::Navigator::of(context);
    if (!nav) co_return;
    // Nothing is charged here. The page gets the business built from the profile just read, not
    // from anything else in the pasted code.
    const PayableBusiness business = PayableBusiness::fromDoc(businessId, doc.data());
    kit::detach(nav->push(Destinations::route(destination::payBusiness, business, u"PayBusinessScreen"_s)), "payFromWalletCode.business");
  } catch (...) {
    if (alive) ErrorHandler::show(context, std::current_exception());
  }
}

// The payee as the server's records name them; none when there is no such person.
kit::Task<std::optional<std::pair<QString, QString>>> payeeNamed(QString uid) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return std::nullopt;
  auto reading = db->doc(u"users/"_s + uid).get();
  const cloud::DocumentSnapshot doc = co_await reading;
  if (!doc.exists()) co_return std::nullopt;
  const kit::Map d = doc.data();
  const QString username = d.value(u"username"_s).asString().trimmed();
  co_return std::pair{safeDisplayNameOrFallback(d.value(u"displayName"_s).optString()),
                      username.isEmpty() ? QString() : u"@"_s + username};
}

}  // namespace

// Only asks for the text; payFromWalletCodeText does the rest and can also be called with text
// that is already at hand.
kit::Task<void> payFromWalletCode(QWidget *context, std::shared_ptr<PaymentService> payments) {
  QPointer<QWidget> alive(context);
  auto reading = askForWalletCode(context);
  const std::optional<QString> pasted = co_await reading;
  if (!pasted || !alive) co_return;
  auto paying = payFromWalletCodeText(context, std::move(payments), *pasted);
  co_await paying;
}

kit::Task<void> payFromWalletCodeText(QWidget *context, std::shared_ptr<PaymentService> payments, QString text) {
  QPointer<QWidget> alive(context);
  const std::optional<QString> pasted = text;
  if (const std::optional<BusinessInvoiceCode> invoice = wallet_code::parseInvoicePayload(*pasted)) {
    auto paying = payInvoiceCode(context, payments, *invoice);
    co_await paying;
    co_return;
  }
  if (const std::optional<QString> business = wallet_code::parseBusinessPayAddress(*pasted)) {
    auto paying = payBusinessOfCard(context, *business);
    co_await paying;
    co_return;
  }
  const std::optional<WalletPaymentCode> code = wallet_code::parsePayload(*pasted);
  // Text that none of the parsers accept ends here without a message. The paste dialog has already
  // refused such text, so a caller that skips the dialog must tell the user itself.
  if (!code) co_return;
  if (!code->businessId.isEmpty()) {
    auto paying = payBusinessOfCard(context, code->businessId);
    co_await paying;
    co_return;
  }
  const QString recipient = code->recipientUid;
  try {
    // Who is paid is settled before any amount or PIN is asked for.
    if (recipient == AppCloud::currentUid()) throw kit::UserError(u"You cannot send money to yourself."_s);
    auto naming = payeeNamed(recipient);
    const auto payee = co_await naming;
    if (!payee) throw kit::UserError(u"We could not find that person."_s);
    if (!alive) co_return;
    // An amount in the code skips the question. Otherwise the dialog runs with allowEmpty off, so
    // no value can only mean that it was dismissed.
    std::optional<double> amount = code->amount;
    if (!amount) {
      auto asking = showWalletAmountDialog(context, u"Pay "_s + payee->first, u"Continue"_s, false);
      amount = co_await asking;
      if (!amount || !alive) co_return;
    }
    // Fetched before the confirmation so that the payer sees the fee before agreeing. A failure
    // here lands in the catch with no money moved.
    auto fees = payments->fetchWalletFees();
    const WalletFeeSchedule schedule = co_await fees;
    if (!alive) co_return;
    PaymentConfirmation c;
    c.payeeName = payee->first;
    c.payeeLine = payee->second;
    // Rounded and not cut off, because binary fractions can fall just short: 19.99 times 100 comes
    // to 1998.999..., which must count as 1999 kobo.
    c.amountKobo = qRound64(*amount * 100.0);
    c.feeKobo = schedule.transferFeeKobo;
    auto confirming = confirmWalletPayment(context, c);
    if (!co_await confirming || !alive) co_return;
    auto gate = requirePaymentPin(context);
    const bool allowed = co_await gate;
    if (!allowed || !alive) co_return;
    // This local shares its name with the naira namespace. naira::moneyText below still compiles
    // because a name before "::" is looked up only among namespaces and types. The transfer takes
    // naira, while the confirmation above counts kobo.
    const double naira = *amount;
    auto paying = payments->transferWalletFunds(recipient, naira);
    const kit::Map answer = co_await paying;
    if (alive) openReceipt(context, answer.value(u"receipt"_s).asMap(), naira::moneyText(naira) + u" sent."_s);
  } catch (...) {
    // Errors thrown above, such as paying oneself or an unknown payee, are shown here, and dropped
    // quietly if the screen has gone.
    if (alive) ErrorHandler::show(context, std::current_exception());
  }
}
