/*
 * Asks the server to build one report and waits for it in a coroutine: sign-in is checked first,
 * then the reply is unpacked into a ServerReport or turned into a kit::UserError with a sentence
 * to show.
 */
#include "app/business/health/business_report_client.h"

#include <chrono>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

// Reads no member, so it may be called on a temporary that is gone before the reply arrives;
// businessId is taken by value and lives in the coroutine.
kit::Task<ServerReport> BusinessReportClient::fetch(QString businessId, ReportPeriod period) const {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  const kit::Map body{{"period", reportPeriodCode(period)}};
  auto asking = api->call("POST", u"/business/"_s + businessId + u"/report"_s, kit::Value(body), options);
  const cloud::ApiReply reply = co_await asking;
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  const kit::Map pdf = answer.value(u"pdf"_s).isMap() ? answer.value(u"pdf"_s).toMap() : kit::Map{};
  if (reply.status == 200 && answer.value(u"status"_s).optBool() == std::optional<bool>(true) && !pdf.isEmpty()) {
    ServerReport out;
    out.markdown = answer.value(u"markdown"_s).asString();
    out.speech = answer.value(u"speech"_s).asString();
    out.pdf = QByteArray::fromBase64(pdf.value(u"base64"_s).asString().toLatin1());
    out.fileName = pdf.value(u"filename"_s).asString();
    // fromBase64 skips characters outside its alphabet instead of failing, so this look at the
    // leading bytes is what catches text that did not decode to a PDF.
    if (!out.pdf.startsWith("%PDF")) throw kit::UserError(u"Could not build the PDF. Please try again."_s);
    co_return out;
  }
  const QString message = answer.value(u"message"_s).isString() ? answer.value(u"message"_s).toString().trimmed() : QString();
  throw kit::UserError(message.isEmpty() ? u"Could not build the PDF. Please try again."_s : message);
}
