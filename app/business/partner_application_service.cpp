/*
 * Posts one partner application and turns the outcome into a quiet return or a kit::UserError:
 * submit builds the fields with body, awaits the reply and lets refusal word whatever was not
 * accepted.
 */
#include "app/business/partner_application_service.h"

#include <chrono>
#include <cmath>

#include "app/accounts/account_api.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/value.h"

using namespace Qt::StringLiterals;

kit::Map PartnerApplicationService::body(const Application &a) {
  kit::Map out{{"name", a.name}, {"phone", a.phone}, {"type", a.type}, {"state", a.state}};
  if (!a.email.isEmpty()) out.insert(u"email"_s, a.email);
  if (!a.lga.isEmpty()) out.insert(u"lga"_s, a.lga);
  if (!a.about.isEmpty()) out.insert(u"about"_s, a.about);
  return out;
}

QString PartnerApplicationService::refusal(const kit::Map &reply) {
  // A wait of at least one second outranks the message. It is truncated: 1.9 reads as 1 second,
  // while 0.5 becomes 0 and falls through to the message.
  const kit::Value wait = reply.value(u"retryAfterSeconds"_s);
  if (wait.isNumber()) {
    const qint64 n = qint64(std::trunc(wait.asDouble()));
    if (n >= 1)
      return n == 1 ? u"Too many attempts. Try again in 1 second."_s : u"Too many attempts. Try again in %1 seconds."_s.arg(n);
  }
  const kit::Value message = reply.value(u"message"_s);
  return message.isNull() ? u"Could not submit your application."_s : message.asString();
}

kit::Task<void> PartnerApplicationService::submit(Application application) {
  cloud::ApiCallOptions options;
  options.withToken = false;
  options.timeout = std::chrono::seconds(30);
  auto posting = AccountApi::api().post(u"/partners/apply"_s, body(application), options);
  const cloud::ApiReply reply = co_await posting;
  // A blank body reads as an empty object; anything else must be one (an unreadable reply fails as such).
  const kit::Map answer = AccountApi::objectOf(reply.raw, true);
  // Success needs both the 200 and a real boolean true; a 200 whose status is false or missing
  // counts as a refusal.
  const kit::Value status = answer.value(u"status"_s);
  if (reply.status == 200 && status.isBool() && status.toBool()) co_return;
  throw kit::UserError(refusal(answer));
}
