#include "cloud/local/store/rules.h"

namespace cloud::local {

std::optional<QHash<QString, QString>> matchPattern(const QString &pattern, const QString &path) {
  const QStringList p = pattern.split(u'/'), s = path.split(u'/');
  if (p.size() != s.size()) return std::nullopt;
  QHash<QString, QString> params;
  for (qsizetype i = 0; i < p.size(); ++i) {
    if (p[i].startsWith(u'{') && p[i].endsWith(u'}'))
      params.insert(p[i].mid(1, p[i].size() - 2), s[i]);
    else if (p[i] != s[i])
      return std::nullopt;
  }
  return params;
}

void AccessRules::allow(const QString &pattern, AccessHook rule) {
  int literals = 0;
  for (const QString &seg : pattern.split(u'/'))
    if (!seg.startsWith(u'{')) ++literals;
  list.push_back({pattern, literals, std::move(rule)});
}

bool AccessRules::check(const AccessRequest &request) const {
  if (request.server) return true;
  int best = -1;
  bool allowed = false;
  for (const Rule &r : list) {
    auto params = matchPattern(r.pattern, request.path);
    if (!params) continue;
    if (r.literals < best) continue;
    if (r.literals > best) {
      best = r.literals;
      allowed = false;
    }
    if (!allowed) {
      AccessRequest withParams = request;
      withParams.params = *params;
      allowed = r.fn(withParams);
    }
  }
  return best < 0 ? baseline(request) : allowed;
}

}  // namespace cloud::local
