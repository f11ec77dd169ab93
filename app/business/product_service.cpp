#include "app/business/product_service.h"

#include <QLocale>
#include <QPointer>

#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

kit::Task<KesuOrder> ProductService::quickOrder(QString businessId, QString itemId) const {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(u"Talvik could not do that just now."_s);
  cloud::ApiCallOptions options;
  options.timeout = 25s;
  const kit::Map body{{u"businessId"_s, businessId}, {u"itemId"_s, itemId}, {u"quantity"_s, qint64(1)}};
  auto sending = api->call("POST", u"/orders/quick"_s, body, options);
  const cloud::ApiReply reply = co_await sending;
  const kit::Map answer = reply.body.isMap() ? reply.body.asMap() : kit::Map{};
  const kit::Value &status = answer.value(u"status"_s);
  if (reply.status != 200 || !status.isBool() || !status.asBool()) {
    const QString message = answer.value(u"message"_s).asString();
    throw kit::UserError(message.isEmpty() ? u"Talvik could not do that just now."_s : message);
  }
  const kit::Value &order = answer.value(u"order"_s);
  if (!order.isMap()) throw kit::UserError(u"Talvik could not write the order."_s);
  co_return KesuOrder::fromJson(order.asMap());
}

QString ProductService::formatNaira(qint64 kobo) {
  const QLocale locale(QLocale::English, QLocale::UnitedStates);
  const double naira = double(kobo) / 100.0;
  return u"₦"_s + locale.toString(naira, 'f', kobo % 100 == 0 ? 0 : 2);
}

kit::Task<bool> ProductService::buyNow(QWidget *context, QString businessId, QString businessName, QString itemId,
                                       QString name, qint64 priceKobo) {
  QPointer<QWidget> alive(context);
  const QString price = formatNaira(priceKobo);
  auto asking = kit::showConfirm(context, u"Buy "_s + name + u" for "_s + price + u"?"_s,
                                 price + u" goes to "_s + businessName +
                                     u" from your Talvik wallet, and your receipt arrives in Talvik Receipts. No fee is "
                                     u"added for you."_s,
                                 u"Pay "_s + price, u"Cancel"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return false;
  const ShowOptions failed{.message = u"Could not buy "_s + name + u" from "_s + businessName + u"."_s};
  try {
    auto verified = requireVerifiedAccount(alive);
    const bool verifiedOk = co_await verified;
    if (!verifiedOk || !alive) co_return false;
    auto pin = requirePaymentPin(alive);
    const bool pinOk = co_await pin;
    if (!pinOk || !alive) co_return false;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), failed);
    co_return false;
  }
  try {
    const ProductService products;
    auto ordering = products.quickOrder(businessId, itemId);
    const KesuOrder order = co_await ordering;
    // The server's total, not the price the dialog showed.
    PaymentService payments;
    auto paying = payments.transferWalletFunds(businessId, double(order.totalKobo) / 100.0, businessId,
                                                       order.narration, order.orderId);
    const kit::Map reply = co_await paying;
    if (!alive) co_return true;
    kit::Navigator *nav = kit::Navigator::of(alive);
    if (!nav) co_return true;
    const kit::Value receipt = reply.value(u"receipt"_s);
    auto page = Destinations::route(destination::paymentReceipt,
                                    destination::PaymentReceiptPage{receipt.isMap() ? receipt.asMap() : kit::Map{}},
                                    u"WalletPaymentReceiptScreen"_s);
    auto shown = nav->push(std::move(page));
    co_await shown;
    co_return true;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), failed);
    co_return false;
  }
}
