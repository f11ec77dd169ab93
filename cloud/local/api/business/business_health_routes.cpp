// A business's health as the server computes it from the ledger: GET /api/business/{businessId}/health
// and POST /api/business/{businessId}/report (the figures, the markdown, the spoken summary and the
// PDF) for the owner and managers; GET /api/admin/businesses/scores, the graded portfolio, for staff.

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/common/business_health.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/assistant/export.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_health_routes {

const QString notYourBooks = u"Only the owner and managers of this business can see its figures."_s;

// The owner's and managers' figures; an error reply for anyone else.
std::optional<Response> refuseOutsider(Store &store, const QString &businessId, const QString &uid) {
  // The form of the id is tested first, so a malformed one never reaches roleOf. A bad id, a
  // stranger and a member without the right to manage all get the same reply, which does not tell
  // the caller which it was. An empty result means the handler may go on.
  if (!business::isWellFormedId(businessId) || !business::manages(business::roleOf(store, businessId, uid)))
    return wallet::refusal(403, notYourBooks, u"FORBIDDEN"_s);
  return std::nullopt;
}

// Null says the figure could not be worked out, which a client must not show as 0: a runway of 0
// days is a very different message from an unknown one.
kit::Value optionalInt(const std::optional<qint64> &v) { return v ? kit::Value(*v) : kit::Value(); }

// Shared by health and report, so both replies give a score in the same shape. A missing score, or
// a factor without a value or percent, is sent as null and not left out.
kit::Map scoreMap(const BusinessScore &s) {
  kit::List factors;
  for (const auto &f : s.factors)
    factors.push_back(kit::Map{{"factor", scoreFactorName(f.factor)},
                            {"weight", qint64(scoreFactorWeight(f.factor))},
                            {"value", f.value ? kit::Value(*f.value) : kit::Value()},
                            {"percent", f.percent() ? kit::Value(qint64(*f.percent())) : kit::Value()}});
  kit::List advice;
  for (const QString &a : s.advice) advice.push_back(a);
  return kit::Map{{"score", s.score ? kit::Value(qint64(*s.score)) : kit::Value()},
                  {"grade", businessGradeCode(s.grade())},
                  {"band", s.band()},
                  {"summary", s.plainSummary()},
                  {"entryCount", s.entryCount},
                  {"historyDays", s.historyDays},
                  {"factors", factors},
                  {"advice", advice}};
}

Response health(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (auto refused = refuseOutsider(store, businessId, r.uid)) return *refused;
  // One moment is used for the window, the profitability and the score, so all three agree even
  // when the request crosses midnight.
  const QDateTime now = kit::Clock::now();
  // The 92 days of entries are read once and feed both evaluations. report reads only 32, so the
  // two routes can give different scores for the same business.
  const QList<LedgerFigure> entries = business_health::figuresOf(store, businessId, now, 92);
  const ProfitabilityReport p =
      BusinessProfitabilityService::evaluate(entries, business_health::balanceOf(store, businessId), now);
  kit::List days;
  // The days carry no date, only their place in the list, so the order of p.days has to be kept.
  for (const auto &d : p.days) days.push_back(kit::Map{{"moneyInKobo", d.moneyInKobo}, {"moneyOutKobo", d.moneyOutKobo}});
  // Indexed by the number of the confidence value, so these words must stay in the order of that
  // enum, and a new value there needs a word here or the lookup runs past the end.
  static const char *confidence[] = {"none", "low", "medium", "high"};
  // Amounts are whole kobo, 100 to the naira, so 12500 is 125 naira. The margin is in thousandths:
  // 250 means 25 percent.
  const kit::Map profit{{"netKobo", p.netKobo},
                        {"moneyInKobo", p.moneyInKobo},
                        {"moneyOutKobo", p.moneyOutKobo},
                        {"marginPerMille", optionalInt(p.marginPerMille)},
                        {"runwayDays", optionalInt(p.runwayDays)},
                        {"projectedNetKobo", p.projectedNetKobo},
                        {"confidence", QString::fromLatin1(confidence[int(p.confidence)])},
                        {"days", days}};
  return Response::ofJson(kit::Map{{"status", true},
                                   {"score", scoreMap(BusinessCreditScoreService::evaluate(entries, now))},
                                   {"profitability", profit}});
}

// The figures, markdown and speech all come from one BusinessReport, so they cannot disagree. The
// request is held by value because the task suspends while the PDF is made; store and files must
// outlive it.
kit::Task<Response> report(Store *store, Files *files, Request r) {
  const QString businessId = r.param(u"businessId"_s);
  if (auto refused = refuseOutsider(*store, businessId, r.uid)) co_return *refused;
  const auto period = reportPeriodFromCode(bodyText(r, "period").trimmed());
  // The period is checked before the ledger is read, so a wrong code costs no query.
  if (!period) co_return wallet::refusal(400, u"Choose a week or a month."_s);
  const QDateTime now = kit::Clock::now();
  // The reports screen's own window: the last 32 days, which both periods and the rating read.
  const QList<LedgerFigure> entries = business_health::figuresOf(*store, businessId, now, 32);
  const BusinessReport rep = BusinessReportService::build(entries, *period, now);
  const QString markdown = BusinessReportService::toMarkdown(rep);
  kit::List purposes;
  for (const auto &[purpose, kobo] : rep.byPurpose)
    purposes.push_back(kit::Map{{"purpose", outflowPurposeCode(purpose)}, {"kobo", kobo}});
  kit::Map reply{{"status", true},
                 {"report", kit::Map{{"period", reportPeriodCode(rep.period)},
                                     {"start", kit::isoLocal(rep.start)},
                                     {"end", kit::isoLocal(rep.end)},
                                     {"moneyInKobo", rep.moneyInKobo},
                                     {"moneyOutKobo", rep.moneyOutKobo},
                                     {"entryCount", rep.entryCount},
                                     {"byPurpose", purposes},
                                     {"unclassifiedKobo", rep.unclassifiedKobo},
                                     {"bestDay", rep.bestDay ? kit::Value(rep.bestDay->toString(Qt::ISODate)) : kit::Value()},
                                     {"bestDayKobo", rep.bestDayKobo},
                                     {"score", scoreMap(rep.score)}}},
                 {"markdown", markdown},
                 {"speech", BusinessReportService::toSpeech(rep)}};
  // The PDF is made from the same markdown that the reply carries, dressed in the business's own
  // brand.
  auto making = assistant::Export::pdf(markdown, brand_kit::documentBrandOf(*store, files, businessId));
  const assistant::ExportedFile file = co_await making;
  // The reply is all or nothing: if the PDF cannot be made, the figures already computed are not
  // sent either, only the exporter's own reason with a 422.
  if (!file.ok) co_return wallet::refusal(422, file.refusal);
  // The PDF travels inside the JSON as base64, about a third larger than the file, and this route
  // hands out no download address. Any period other than a week is named monthly.
  reply.insert(u"pdf"_s, kit::Map{{"base64", QString::fromLatin1(file.bytes.toBase64())},
                                  {"filename", u"talvik-"_s + (rep.period == ReportPeriod::week ? u"weekly"_s : u"monthly"_s) +
                                                   u"-report.pdf"_s}});
  co_return Response::ofJson(reply);
}

// A limit that is missing, not a number, too big for an int or below 1 becomes 100, and one above
// 500 is cut to 500. So "abc" and "-5" give 100, "250" stays 250 and "9000" gives 500.
Response scores(Store &store, const Request &r) {
  bool ok = false;
  int limit = r.queryValue(u"limit"_s, u"100"_s).toInt(&ok);
  if (!ok || limit < 1) limit = 100;
  limit = std::min(limit, 500);
  return Response::ofJson(
      kit::Map{{"status", true}, {"portfolio", business_health::portfolio(store, kit::Clock::now(), limit)}});
}

}  // namespace business_health_routes

void registerBusinessHealthRoutes(Router &router, ApiContext &context) {
  using namespace business_health_routes;
  Store *store = context.store;
  Files *files = context.files;
  router.add("GET", u"/api/business/{businessId}/health"_s, Access::SignedIn,
             [store](const Request &r) { return health(*store, r); });
  router.add("POST", u"/api/business/{businessId}/report"_s, Access::SignedIn,
             [store, files](Request r) { return report(store, files, std::move(r)); });
  // The handler makes no check of its own on who is asking, so Access::Staff here is what keeps
  // the whole portfolio from ordinary users. The two routes above are open to anyone signed in and
  // rely on refuseOutsider.
  router.add("GET", u"/api/admin/businesses/scores"_s, Access::Staff,
             [store](const Request &r) { return scores(*store, r); });
}

}  // namespace cloud::local
