#include "app/wallet/wallet_payment_code.h"

#include <qrencode.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int quietZone = 4;  // modules of white around the code, as readers expect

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

QString payloadOf(const QString &recipientUid, std::optional<double> amount) {
  kit::Map payload{{"type", payloadType}, {"recipientUid", recipientUid}};
  if (amount) payload.insert(u"amount"_s, kit::Value(double(*amount)));
  return kit::json::encodeToString(kit::Value(payload));
}

std::optional<BusinessInvoiceCode> parseInvoicePayload(const QString &text) {
  kit::Value decoded;
  try {
    decoded = kit::json::decode(text.trimmed());
  } catch (...) {
    return std::nullopt;
  }
  if (!decoded.isMap()) return std::nullopt;
  const kit::Map map = decoded.asMap();
  static const QRegularExpression idShape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  const kit::Value type = map.value(u"type"_s), merchant = map.value(u"merchantUid"_s), invoice = map.value(u"invoiceId"_s);
  if (!type.isString() || type.asString() != u"talvik_business_invoice"_s || !merchant.isString() || !invoice.isString())
    return std::nullopt;
  if (!idShape.match(merchant.asString()).hasMatch() || !idShape.match(invoice.asString()).hasMatch()) return std::nullopt;
  return BusinessInvoiceCode{merchant.asString(), invoice.asString()};
}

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
  static const QRegularExpression uidShape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  WalletPaymentCode code;
  code.recipientUid = recipient.asString();
  if (!uidShape.match(code.recipientUid).hasMatch()) return std::nullopt;
  const kit::Value amount = map.value(u"amount"_s);
  if (!amount.isNull()) {
    if (!amount.isNumber()) return std::nullopt;
    const double value = amount.asDouble();
    if (!std::isfinite(value) || value < 1) return std::nullopt;
    code.amount = value;
  }
  return code;
}

std::optional<double> dialogAmount(const QString &text) {
  static const QRegularExpression number(u"^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"_s);
  const QString t = text.trimmed();
  if (!number.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 1) return std::nullopt;
  return value;
}

}  // namespace wallet_code

QrCodeView::QrCodeView(const QString &text, int sideIn, QWidget *parent) : QWidget(parent), content(text), side(sideIn) {
  setObjectName(u"walletQr"_s);
  setFixedSize(side, side);
  const QByteArray utf8 = text.toUtf8();
  if (QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
    count = code->width;
    modules = QByteArray(reinterpret_cast<const char *>(code->data), qsizetype(code->width) * code->width);
    QRcode_free(code);
  }
  setAccessibleName(u"Wallet payment QR code"_s);
}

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
  const double cell = double(std::min(width(), height())) / cells;
  const double origin = (std::min(width(), height()) - cell * cells) / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < count; ++x)
      if (isDark(x, y))
        p.drawRect(QRectF(origin + (x + quietZone) * cell, origin + (y + quietZone) * cell, cell + 0.5, cell + 0.5));
}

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
        auto take = [box, field, allowEmpty] {
          const QString text = field->text().trimmed();
          if (text.isEmpty() && allowEmpty) return closeRouteOf(box, {});
          if (const auto value = wallet_code::dialogAmount(text)) closeRouteOf(box, kit::Value(*value));
        };
        QObject::connect(go, &QPushButton::clicked, box, take);
        QObject::connect(field, &QLineEdit::returnPressed, box, take);
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        return box;
      },
      options);
  const kit::Value answer = co_await asking;
  if (!answer.isNumber()) co_return std::nullopt;
  co_return answer.asDouble();
}

kit::Task<void> showReceiveQr(QWidget *context, QString uid) {
  if (uid.isEmpty()) co_return;
  QPointer<QWidget> alive(context);
  auto asking = showWalletAmountDialog(context, u"Receive with QR"_s, u"Create QR"_s, true);
  const std::optional<double> amount = co_await asking;
  if (!alive) co_return;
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
        auto *hint = new QLabel(u"Paste the payment code of the wallet you are paying. Its owner copies it from "
                                "Receive QR payment."_s);
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto *field = new QLineEdit;
        field->setObjectName(u"codeField"_s);
        field->setPlaceholderText(u"Payment code"_s);
        if (auto clipboard = AppCloud::platform().clipboard)
          if (wallet_code::parsePayload(clipboard->text()) || wallet_code::parseInvoicePayload(clipboard->text()))
            field->setText(clipboard->text().trimmed());
        column->addWidget(field);
        auto *problem = new QLabel;
        problem->setObjectName(u"codeProblem"_s);
        kit::setThemedColor(problem, &kit::ColorScheme::error);
        problem->hide();
        column->addWidget(problem);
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
        auto take = [box, field, problem] {
          if (!wallet_code::parsePayload(field->text()) && !wallet_code::parseInvoicePayload(field->text())) {
            problem->setText(u"That is not a Talvik wallet payment code."_s);
            problem->show();
            return;
          }
          closeRouteOf(box, kit::Value(field->text().trimmed()));
        };
        QObject::connect(go, &QPushButton::clicked, box, take);
        QObject::connect(field, &QLineEdit::returnPressed, box, take);
        return box;
      },
      options);
  const kit::Value answer = co_await asking;
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.asString();
}

// An invoice's QR: the server charges what the invoice's lines come to, once, behind the payment PIN.
kit::Task<void> payInvoiceCode(QWidget *context, std::shared_ptr<PaymentService> payments, BusinessInvoiceCode code) {
  QPointer<QWidget> alive(context);
  auto gate = requirePaymentPin(context);
  const bool allowed = co_await gate;
  if (!allowed || !alive) co_return;
  try {
    auto paying = payments->payBusinessInvoice(code.invoiceId, code.merchantUid);
    const kit::Map answer = co_await paying;
    const kit::Map receipt = answer.value(u"receipt"_s).asMap();
    const QString number = receipt.value(u"invoiceNumber"_s).asString();
    const qint64 kobo = receipt.value(u"amountKobo"_s).asInt();
    if (alive)
      ErrorHandler::success(context, (number.isEmpty() ? u"Invoice"_s : number) + u" paid: "_s + naira::moneyText(double(kobo) / 100.0) +
                                         u"."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(context, std::current_exception());
  }
}

}  // namespace

kit::Task<void> payFromWalletCode(QWidget *context, std::shared_ptr<PaymentService> payments) {
  QPointer<QWidget> alive(context);
  auto reading = askForWalletCode(context);
  const std::optional<QString> pasted = co_await reading;
  if (!pasted || !alive) co_return;
  if (const std::optional<BusinessInvoiceCode> invoice = wallet_code::parseInvoicePayload(*pasted)) {
    auto paying = payInvoiceCode(context, payments, *invoice);
    co_await paying;
    co_return;
  }
  const std::optional<WalletPaymentCode> code = wallet_code::parsePayload(*pasted);
  if (!code) co_return;
  std::optional<double> amount = code->amount;
  if (!amount) {
    auto asking = showWalletAmountDialog(context, u"Pay wallet"_s, u"Continue"_s, false);
    amount = co_await asking;
    if (!amount || !alive) co_return;
  }
  auto gate = requirePaymentPin(context);
  const bool allowed = co_await gate;
  if (!allowed || !alive) co_return;
  const QString recipient = code->recipientUid;
  const double naira = *amount;
  try {
    auto paying = payments->transferWalletFunds(recipient, naira);
    co_await paying;
    if (alive) ErrorHandler::success(context, naira::moneyText(naira) + u" sent."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(context, std::current_exception());
  }
}
