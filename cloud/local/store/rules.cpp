/*
 * Decides who may read, write, list or query which paths, by matching slash-separated paths
 * against patterns whose `{name}` segments take any one segment. Registration calls fill lists of
 * patterns with callbacks, and each first hands the same call to `relay` when one is set. The
 * checks then walk those lists: for a document the matching rules with the most literal segments
 * decide, while every matching field filter and query gate applies. Requests marked `server` skip
 * the document rules and the redaction.
 */
#include "cloud/local/store/rules.h"

namespace cloud::local {

namespace {
// Segment by segment without splitting: most patterns are tried against paths they do not match, so
// the parameters are made only once the path fits (`params` null: just whether it does).
bool fits(QStringView p, QStringView s, QHash<QString, QString> *params) {
  qsizetype pi = 0, si = 0;
  for (;;) {
    qsizetype pe = p.indexOf(u'/', pi), se = s.indexOf(u'/', si);
    // One side has a further slash and the other has not, so the segment counts differ: `a/{x}`
    // fails here against `a/b/c` in the second round.
    if ((pe < 0) != (se < 0)) return false;
    if (pe < 0) pe = p.size();
    if (se < 0) se = s.size();
    const QStringView ps = p.mid(pi, pe - pi), ss = s.mid(si, se - si);
    if (ps.startsWith(u'{') && ps.endsWith(u'}')) {
      if (params) params->insert(ps.mid(1, ps.size() - 2).toString(), ss.toString());
    } else if (ps != ss) {
      return false;
    }
    // The check above makes both sides reach their last segment in the same round, so testing the
    // pattern's end is enough.
    if (pe == p.size()) return true;
    pi = pe + 1;
    si = se + 1;
  }
}
}  // namespace

std::optional<QHash<QString, QString>> matchPattern(const QString &pattern, const QString &path) {
  if (!fits(pattern, path, nullptr)) return std::nullopt;
  QHash<QString, QString> params;
  fits(pattern, path, &params);
  return params;
}

// Segments are views into `path`, so the string must outlive this object. Empty segments are kept:
// `a//b` gives three, and an empty path gives one.
SplitPath::SplitPath(const QString &path) {
  const QStringView p(path);
  qsizetype from = 0;
  for (;;) {
    const qsizetype end = p.indexOf(u'/', from);
    if (end < 0) {
      segments.push_back(p.mid(from));
      return;
    }
    segments.push_back(p.mid(from, end - from));
    from = end + 1;
  }
}

PathPattern::PathPattern(const QString &text) : pattern(text) {
  const SplitPath split(pattern);
  for (qsizetype i = 0; i < split.size(); ++i) {
    const QStringView seg = split[i];
    if (seg.startsWith(u'{') && seg.endsWith(u'}')) {
      segments.push_back({seg.mid(1, seg.size() - 2).toString(), true});
    } else {
      segments.push_back({seg.toString(), false});
      ++literalCount;
    }
  }
}

bool PathPattern::fits(const SplitPath &path) const {
  if (path.size() != qsizetype(segments.size())) return false;
  for (size_t i = 0; i < segments.size(); ++i)
    if (!segments[i].wildcard && path[qsizetype(i)] != segments[i].text) return false;
  return true;
}

// Indexes `path` without a size check, so call it only once fits() has returned true.
QHash<QString, QString> PathPattern::params(const SplitPath &path) const {
  QHash<QString, QString> out;
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].wildcard) out.insert(segments[i].text, path[qsizetype(i)].toString());
  return out;
}

void AccessRules::allow(const QString &pattern, AccessHook rule) {
  // The relayed call copies `rule`, so it has to be made before the move below empties it.
  if (relay) relay([pattern, rule](AccessRules &other) { other.allow(pattern, rule); });
  list.push_back({PathPattern(pattern), std::move(rule)});
}

void AccessRules::serverOnly(const QString &pattern) {
  if (relay) relay([pattern](AccessRules &other) { other.serverOnly(pattern); });
  // The rule refuses everyone, since check() lets server requests through before it runs any rule.
  // The flag lets listable() see this without calling the rule.
  list.push_back({PathPattern(pattern), [](const AccessRequest &) { return false; }, true});
}

bool AccessRules::listable(const QString &collection, bool group, const QString &uid) const {
  if (uid.isEmpty()) return false;
  if (group) {
    for (const Rule &r : list) {
      // A group has no single path to probe, so one open pattern ending in the collection and a
      // wildcard is enough, however many literals other patterns have.
      const QStringList segs = r.pattern.text().split(u'/');
      if (segs.size() >= 2 && segs[segs.size() - 2] == collection && segs.last().startsWith(u'{') && !r.serverOnly)
        return true;
    }
    return false;
  }
  // A document id no pattern spells out: the rules that any document of the collection falls under.
  const QString probe = collection + QStringLiteral("/{}");
  const SplitPath split(probe);
  int best = -1;
  bool open = false;
  for (const Rule &r : list) {
    if (!r.pattern.fits(split)) continue;
    if (r.pattern.literals() < best) continue;
    if (r.pattern.literals() > best) {
      best = r.pattern.literals();
      open = false;
    }
    open = open || !r.serverOnly;
  }
  return open;
}

void AccessRules::hideFields(const QString &pattern, const QStringList &fields, FieldFilter filter) {
  if (relay) relay([pattern, fields, filter](AccessRules &other) { other.hideFields(pattern, fields, filter); });
  hidden.push_back({PathPattern(pattern), std::move(filter)});
  for (const QString &f : fields) hideable.insert(f);
}

void AccessRules::redact(const AccessRequest &request, kit::Map &data) const {
  if (request.server || hidden.empty()) return;
  const SplitPath split(request.path);
  for (const Hidden &h : hidden) {
    // Filters add up, whatever their literal counts. `before` is taken from `data` anew each time,
    // so a later filter no longer sees fields an earlier one removed.
    auto params = h.pattern.match(split);
    if (!params) continue;
    AccessRequest withParams = request;
    withParams.params = *params;
    withParams.before = data;
    for (const QString &f : h.fn(withParams)) data.remove(f);
  }
}

void AccessRules::gateQueries(const QString &collectionPattern, QueryGate gate) {
  if (relay) relay([collectionPattern, gate](AccessRules &other) { other.gateQueries(collectionPattern, gate); });
  gates.push_back({collectionPattern, std::move(gate)});
}

bool AccessRules::queryAllowed(const cloud::QuerySpec &query, const QString &uid) const {
  for (const Gate &g : gates) {
    // A group query has no one parent path, so only the pattern's last segment counts:
    // `chats/{c}/messages` gates every group query on `messages`.
    const bool applies = query.allDescendants ? g.pattern.section(u'/', -1) == query.collectionId
                                              : matchPattern(g.pattern, query.collectionPath).has_value();
    if (applies && !g.fn(query, uid)) return false;
  }
  return true;
}

bool AccessRules::check(const AccessRequest &request) const {
  if (request.server) return true;
  int best = -1;
  bool allowed = false;
  const SplitPath split(request.path);
  for (const Rule &r : list) {
    if (r.pattern.literals() < best || !r.pattern.fits(split)) continue;
    // A more specific match discards what broader ones allowed: for `chats/7`, `chats/{id}` (one
    // literal) overrides `{a}/{b}` (none), in whichever order they were added. Among equals, one
    // that allows is enough.
    if (r.pattern.literals() > best) {
      best = r.pattern.literals();
      allowed = false;
    }
    if (!allowed) {
      request.params = r.pattern.params(split);
      allowed = r.fn(request);
    }
  }
  // `best` is still -1 when no pattern matched, so a path without a rule is refused.
  return best >= 0 && allowed;
}

}  // namespace cloud::local
