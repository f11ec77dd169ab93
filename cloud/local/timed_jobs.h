#pragma once
// Jobs that run on an interval (sweeps, expiries, settlements) on one node of a cloud at a time. Over
// PostgreSQL a node runs a job only while it holds that job's advisory lock, on a connection of its own:
// the lock goes with the connection of a node that dies, and another node takes it at its next tick.
// A cloud of its own (SQLite) just runs them.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "kit/clock.h"

namespace cloud::local {

namespace pg {
class Connection;
}

class TimedJobs : public QObject {
 public:
  // `database`: the PostgreSQL address the nodes share; empty for a cloud of its own.
  explicit TimedJobs(QString database, QObject *parent = nullptr);
  ~TimedJobs() override;

  // Runs `job` every `interval` from now on while this node holds the job's lock; what it throws is
  // logged. Several jobs may share a name (and its lock).
  void add(const QString &name, std::chrono::milliseconds interval, std::function<void()> job);
  // Whether this node holds (or has just taken) the lock of `name`: for work that runs at times of its
  // own choosing and must still run on one node.
  bool holds(const QString &name);

 private:
  struct Job;
  void tick(Job &job);
  bool connected();
  void dropConnection();

  QString address;
  std::unique_ptr<pg::Connection> conn;
  std::map<QString, bool> locks;  // names whose lock this node holds
  std::vector<std::unique_ptr<Job>> jobs;
};

}  // namespace cloud::local
