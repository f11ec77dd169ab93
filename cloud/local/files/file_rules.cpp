/*
 * Decides whether a caller may touch a stored object by matching its path, segment by segment,
 * against the registered patterns. Server callers pass before any pattern is tried; a signed-in
 * client needs one matching pattern whose hook agrees.
 */
#include "cloud/local/files/file_rules.h"

#include <QStringList>

#include <optional>

namespace cloud::local {

namespace {

std::optional<QHash<QString, QString>> matchFilePattern(const QString &pattern, const QString &path) {
  const QStringList want = pattern.split(QLatin1Char('/'));
  const QStringList have = path.split(QLatin1Char('/'));
  QHash<QString, QString> params;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (want[i] == QLatin1String("**")) return i == want.size() - 1 && have.size() > i ? std::optional(params) : std::nullopt;
    if (i >= have.size() || have[i].isEmpty()) return std::nullopt;
    if (want[i].startsWith(QLatin1Char('{')) && want[i].endsWith(QLatin1Char('}')))
      params.insert(want[i].mid(1, want[i].size() - 2), have[i]);
    else if (want[i] != have[i])
      return std::nullopt;
  }
  // Without this, "a/{x}" would also accept "a/b/c".
  if (have.size() != want.size()) return std::nullopt;
  return params;
}

}  // namespace

void FileRules::allow(const QString &pattern, FileAccessHook rule) { list.push_back({pattern, std::move(rule)}); }

void FileRules::open(const QString &root) {
  allow(root + QStringLiteral("/**"), [](const FileAccessRequest &r) { return !r.caller.uid.isEmpty(); });
}

bool FileRules::check(const FileAccessRequest &request) const {
  if (request.caller.server) return true;
  if (request.caller.uid.isEmpty()) return false;
  // Rules can only add access: a hook that says no leaves later matches to decide.
  for (const Rule &rule : list) {
    const auto params = matchFilePattern(rule.pattern, request.path);
    if (!params) continue;
    FileAccessRequest matched = request;
    matched.params = *params;
    if (rule.fn(matched)) return true;
  }
  return false;
}

}  // namespace cloud::local
