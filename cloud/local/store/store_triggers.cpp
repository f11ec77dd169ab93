// A store's triggers: those it runs in and after each commit, and the runs it owes as records.

#include "cloud/local/store/store.h"

#include <QDebug>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/trigger_fires.h"

namespace cloud::local {

void Store::onCreate(const QString &pattern, TriggerFn fn) { addTrigger({TriggerKind::Create, pattern, std::move(fn)}); }
void Store::onUpdate(const QString &pattern, TriggerFn fn) { addTrigger({TriggerKind::Update, pattern, std::move(fn)}); }
void Store::onWrite(const QString &pattern, TriggerFn fn) { addTrigger({TriggerKind::Write, pattern, std::move(fn)}); }
void Store::onDelete(const QString &pattern, TriggerFn fn) { addTrigger({TriggerKind::Delete, pattern, std::move(fn)}); }
void Store::onCommitted(TriggerKind kind, const QString &pattern, TriggerFn fn, TriggerWhen when) {
  Trigger t{kind, pattern, std::move(fn), true};
  t.when = std::move(when);
  addTrigger(std::move(t));
}

void Store::onCommitting(TriggerKind kind, const QString &pattern, CommitReaction fn) {
  Trigger t{kind, pattern, nullptr};
  t.inCommit = std::move(fn);
  addTrigger(std::move(t));
}

void Store::addTrigger(Trigger trigger) {
  forward([trigger](Store &s) { s.addTrigger(trigger); });
  // Runs left by a node that went are looked for now and again, and once soon after start.
  if (trigger.afterCommit && engine->keepsTriggerRuns() && !takeOverTimer.isActive()) {
    takeOverTimer.start(std::clamp(triggerLeaseMs / 3, 100, 10000));
    later([this] { takeOverTriggerRuns(); });
  }
  triggers.push_back(std::move(trigger));
}

void Store::setTriggerLease(int ms) {
  forward([ms](Store &s) { s.setTriggerLease(ms); });
  triggerLeaseMs = std::max(ms, 1);
  if (takeOverTimer.isActive()) takeOverTimer.start(std::clamp(triggerLeaseMs / 3, 100, 10000));
}

void Store::afterCommit(std::function<void()> fn) {
  if (grouped()) groupNews.afterwards.push_back(std::move(fn));
  else fn();
}

std::optional<QByteArray> Store::triggerRunOf(const std::vector<Change> &changes) const {
  kit::List owed;
  for (const Change &c : changes) {
    const SplitPath split(c.path);
    const bool fires = std::any_of(triggers.begin(), triggers.end(), [&](const Trigger &t) {
      return t.afterCommit && storeTriggerFires(t.kind, c.before.has_value(), c.after.has_value()) && t.compiled.fits(split) &&
             t.owes(c.before, c.after);
    });
    if (!fires) continue;
    kit::Map change{{"path", c.path}};
    if (c.before) change.insert(QStringLiteral("before"), *c.before);
    if (c.after) change.insert(QStringLiteral("after"), *c.after);
    owed.push_back(std::move(change));
  }
  if (owed.empty()) return std::nullopt;
  return encodeMap(kit::Map{{"changes", owed}});
}

// A run and the end of its record commit together, again from the start when they lose to another
// transaction; a run that fails otherwise stays recorded and runs again once its lease has passed.
// Inside a group (a StoreWorker's batch) the group's owner runs it all again; a batch that has no
// group yet opens it here, rather than the run taking a transaction of its own.
void Store::runTriggerRun(qint64 id) {
  if (batching && !grouped()) {
    try {
      beginGroup();
    } catch (const std::exception &e) {
      qWarning() << "cloud store: trigger run" << id << "failed; it runs again later:" << e.what();
      return;
    }
  }
  if (grouped()) {
    try {
      performTriggerRun(id);
    } catch (const StoreEngine::Conflict &) {
      // The group is lost: it runs again, this with it.
    } catch (const std::exception &e) {
      qWarning() << "cloud store: trigger run" << id << "failed; it runs again later:" << e.what();
    }
    return;
  }
  QElapsedTimer trying;
  trying.start();
  for (int attempt = 1;; ++attempt) {
    try {
      beginGroup();
      performTriggerRun(id);
      endGroup();
      return;
    } catch (const StoreEngine::Conflict &) {
      if (grouped()) abandonGroup();
      if (trying.elapsed() > conflictPatienceMs) {
        qWarning() << "cloud store: trigger run" << id << "kept losing to other transactions; it runs again later";
        return;
      }
      const int ceilingMs = std::min(2 << std::min(attempt, 6), 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, ceilingMs + 1)));
    } catch (const std::exception &e) {
      if (grouped()) abandonGroup();
      qWarning() << "cloud store: trigger run" << id << "failed; it runs again later:" << e.what();
      return;
    }
  }
}

void Store::performTriggerRun(qint64 id) {
  const std::optional<StoreEngine::TriggerRun> run = engine->takeTriggerRun(id, runOwner, triggerLeaseMs);
  if (!run) return;  // done, or another node's now
  const std::vector<Trigger> snapshot = triggers;
  for (const kit::Value &entry : decodeMap(run->run).value(QStringLiteral("changes")).asList()) {
    const kit::Map change = entry.asMap();
    TriggerEvent event;
    event.path = change.value(QStringLiteral("path")).asString();
    if (change.contains(QStringLiteral("before"))) event.before = change.value(QStringLiteral("before")).asMap();
    if (change.contains(QStringLiteral("after"))) event.after = change.value(QStringLiteral("after")).asMap();
    event.commitTime = run->commitTime;
    event.store = this;
    const SplitPath split(event.path);
    for (const Trigger &t : snapshot) {
      if (!t.afterCommit || !storeTriggerFires(t.kind, event.before.has_value(), event.after.has_value())) continue;
      auto params = t.compiled.match(split);
      if (!params || !t.owes(event.before, event.after)) continue;
      event.params = *params;
      try {
        t.fn(event);
      } catch (const StoreEngine::Conflict &) {
        throw;
      } catch (const std::exception &e) {
        qWarning() << "cloud store: trigger on" << t.pattern << "failed:" << e.what();
      }
    }
  }
  engine->finishTriggerRun(id);
}

void Store::takeOverTriggerRuns() {
  if (grouped()) return;
  try {
    for (const qint64 id : engine->takeOverTriggerRuns(runOwner, triggerLeaseMs, 32)) later([this, id] { runTriggerRun(id); });
  } catch (const std::exception &e) {
    qWarning() << "cloud store: looking for trigger runs to take over failed:" << e.what();
  }
}

void Store::runTriggers(std::vector<Change> changes, kit::Timestamp commitTime) {
  if (triggers.empty()) return;
  if (triggerDepth >= maxTriggerDepth) {
    qWarning() << "cloud store: triggers nested too deep; not running them for" << changes.size() << "changes";
    return;
  }
  ++triggerDepth;
  // The triggers there are now, and only they, as a trigger may add more: by index, since adding moves
  // them, and without copying them all for every commit.
  const size_t count = triggers.size();
  const bool recorded = engine->keepsTriggerRuns();
  using Deferred = std::pair<TriggerFn, QHash<QString, QString>>;
  for (Change &c : changes) {
    const SplitPath split(c.path);
    std::vector<Deferred> deferred;
    for (size_t i = 0; i < count && i < triggers.size(); ++i) {
      const Trigger &listed = triggers[i];
      if ((listed.afterCommit && recorded) || listed.inCommit) continue;  // in the commit's trigger run, or in the commit
      if (!storeTriggerFires(listed.kind, c.before.has_value(), c.after.has_value())) continue;
      auto params = listed.compiled.match(split);
      if (!params || (listed.afterCommit && !listed.owes(c.before, c.after))) continue;
      // Kept apart from the list: a trigger may add triggers, which moves them.
      const TriggerFn fn = listed.fn;
      if (listed.afterCommit) {
        deferred.emplace_back(fn, std::move(*params));
        continue;
      }
      const QString pattern = listed.pattern;
      try {
        fn({c.path, c.before, c.after, *params, commitTime, this});
      } catch (const std::exception &e) {
        qWarning() << "cloud store: trigger on" << pattern << "failed:" << e.what();
      }
    }
    if (deferred.empty()) continue;
    // The change's deferred triggers run in one go, in their order, over one event that takes the
    // change's data rather than a copy of it for each; each fails on its own.
    TriggerEvent event{c.path, std::move(c.before), std::move(c.after), {}, commitTime, nullptr};
    later([this, event = std::move(event), deferred = std::move(deferred)]() mutable {
      event.store = this;
      for (const auto &[fn, params] : deferred) {
        event.params = params;  // (a batch that runs again runs this again)
        try {
          fn(event);
        } catch (const std::exception &e) {
          qWarning() << "cloud store: trigger on" << event.path << "failed:" << e.what();
        }
      }
    });
  }
  --triggerDepth;
}

}  // namespace cloud::local
