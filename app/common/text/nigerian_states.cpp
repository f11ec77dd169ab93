/*
 * Keeps one table of state names and centroids and answers from it which states exist, which one a
 * free text means and which one lies nearest to a position. The name list is built from the table,
 * so a changed row reaches both lookups. A lookup that finds nothing returns an empty optional.
 */
#include "app/common/text/nigerian_states.h"

#include <cmath>

namespace {

struct Centroid {
  const char *state;
  double lat;
  double lng;
};

// Same order as the state list, so ties resolve to the earlier state.
constexpr Centroid kCentroids[] = {
    {"Abia", 5.53, 7.49},       {"Adamawa", 9.2, 12.48},     {"Akwa Ibom", 5.03, 7.92},
    {"Anambra", 6.21, 7.07},    {"Bauchi", 10.31, 9.84},     {"Bayelsa", 4.92, 6.26},
    {"Benue", 7.73, 8.52},      {"Borno", 11.83, 13.15},     {"Cross River", 4.95, 8.32},
    {"Delta", 6.2, 6.73},       {"Ebonyi", 6.32, 8.11},      {"Edo", 6.34, 5.63},
    {"Ekiti", 7.62, 5.22},      {"Enugu", 6.45, 7.51},       {"FCT (Abuja)", 9.07, 7.4},
    {"Gombe", 10.29, 11.17},    {"Imo", 5.48, 7.03},         {"Jigawa", 11.7, 9.34},
    {"Kaduna", 10.52, 7.44},    {"Kano", 12.0, 8.52},        {"Katsina", 12.99, 7.6},
    {"Kebbi", 12.45, 4.2},      {"Kogi", 7.8, 6.74},         {"Kwara", 8.5, 4.55},
    {"Lagos", 6.52, 3.38},      {"Nasarawa", 8.49, 8.52},    {"Niger", 9.61, 6.56},
    {"Ogun", 7.15, 3.35},       {"Ondo", 7.25, 5.19},        {"Osun", 7.77, 4.56},
    {"Oyo", 7.38, 3.95},        {"Plateau", 9.9, 8.86},      {"Rivers", 4.82, 7.03},
    {"Sokoto", 13.06, 5.24},    {"Taraba", 8.89, 11.37},     {"Yobe", 11.75, 11.96},
    {"Zamfara", 12.17, 6.66},
};

}  // namespace

const QStringList &nigerianStates() {
  static const QStringList states = [] {
    QStringList out;
    for (const auto &c : kCentroids) out << QString::fromLatin1(c.state);
    return out;
  }();
  return states;
}

// Whole names are tried first, then other names of the capital, then substrings in either
// direction: "Lagos State" contains "lagos", and "zam" is part of "zamfara". When several states
// fit, as with "ka", table order decides and Kaduna wins.
std::optional<QString> matchNigerianState(const std::optional<QString> &text) {
  const QString t = text.value_or(QString()).trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  const QStringList &states = nigerianStates();
  for (const QString &s : states)
    if (s.toLower() == t) return s;
  // Must stay spelled as in the table, since callers compare state names exactly.
  static const QString fct = QStringLiteral("FCT (Abuja)");
  if (t.contains(QLatin1String("federal capital")) || t.contains(QLatin1String("abuja"))) return fct;
  for (const QString &s : states) {
    QString key = s;
    // Leaves "fct" as the key, so "FCT" alone is found too.
    key.remove(QLatin1String(" (Abuja)"));
    key = key.toLower();
    if (t.contains(key) || key.contains(t)) return s;
  }
  return std::nullopt;
}

std::optional<QString> nearestNigerianState(double latitude, double longitude) {
  // NaN fails every comparison, so it falls out here as "outside".
  if (!(latitude >= 4.0 && latitude <= 14.1 && longitude >= 2.6 && longitude <= 14.8)) return std::nullopt;
  const Centroid *best = nullptr;
  double bestDistance = 0;
  for (const auto &c : kCentroids) {
    const double dLat = latitude - c.lat;
    const double dLng = longitude - c.lng;
    // Squared degrees are enough to rank distances, so no root is taken.
    const double d = dLat * dLat + dLng * dLng;
    if (!best || d < bestDistance) {
      best = &c;
      bestDistance = d;
    }
  }
  return QString::fromLatin1(best->state);
}
