/*
 * Turns the backend's portfolio reply into plain structs, checking value types on the way.
 * BusinessPortfolio::fromMap walks the list and hands each map in it to
 * PortfolioBusiness::fromMap. Both read through two helpers that throw the same kit::UserError for
 * a value of the wrong type, so a single bad number or text rejects the whole portfolio.
 */
#include "app/business/health/business_portfolio.h"

#include <cmath>

#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void portfolioMalformed() { throw kit::UserError(u"The portfolio could not be loaded."_s); }

// A number truncated toward zero; none for absent or null; a malformed reply otherwise.
std::optional<qint64> portfolioNumber(const kit::Value &v) {
  if (v.isNull()) return std::nullopt;
  if (v.isInt()) return v.toInt();
  // The bound sits just under 2^63, about 9.22e18, so the cast to qint64 cannot overflow. -2.9
  // becomes -2, while NaN and infinity count as malformed.
  if (v.isDouble() && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 9.0e18)
    return qint64(std::trunc(v.toDouble()));
  portfolioMalformed();
}

QString portfolioText(const kit::Value &v) {
  if (v.isNull()) return {};
  if (!v.isString()) portfolioMalformed();
  return v.toString();
}

}  // namespace

PortfolioBusiness PortfolioBusiness::fromMap(const kit::Map &d) {
  PortfolioBusiness b;
  b.businessId = portfolioText(d.value(u"businessId"_s));
  b.businessName = portfolioText(d.value(u"businessName"_s)).trimmed();
  b.score = portfolioNumber(d.value(u"score"_s));
  b.entries = portfolioNumber(d.value(u"entries"_s)).value_or(0);
  b.days = portfolioNumber(d.value(u"days"_s)).value_or(0);
  const kit::Value &grade = d.value(u"grade"_s);
  b.grade = businessGradeFromCode(grade.isNull() ? std::nullopt : std::optional<QString>(portfolioText(grade)));
  // The balance is read for its type alone: the result is dropped, yet a text here still fails the
  // load.
  portfolioNumber(d.value(u"balanceKobo"_s));
  const kit::Value &factors = d.value(u"factors"_s);
  if (factors.isMap())
    for (const auto &f : factors.toMap()) portfolioNumber(f.value);
  const kit::Value &facility = d.value(u"hasCreditFacility"_s);
  b.hasCreditFacility = facility.isBool() && facility.toBool();
  return b;
}

QString PortfolioBusiness::displayName() const { return businessName.isEmpty() ? businessId.left(8) : businessName; }

BusinessPortfolio BusinessPortfolio::fromMap(const kit::Map &d) {
  BusinessPortfolio p;
  const kit::Value &list = d.value(u"businesses"_s);
  if (list.isList()) {
    // An item that is not a map is skipped, whereas a businesses value that is neither a list nor
    // null fails the load.
    for (const kit::Value &item : list.toList())
      if (item.isMap()) p.businesses << PortfolioBusiness::fromMap(item.toMap());
  } else if (!list.isNull()) {
    portfolioMalformed();
  }
  const kit::Value &distribution = d.value(u"distribution"_s);
  if (distribution.isMap())
    for (const auto &e : distribution.toMap())
      p.distribution[businessGradeFromCode(e.key)] = portfolioNumber(e.value).value_or(0);
  p.averageScore = portfolioNumber(d.value(u"averageScore"_s));
  p.scored = portfolioNumber(d.value(u"scored"_s)).value_or(0);
  return p;
}
