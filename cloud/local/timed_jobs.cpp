#include "cloud/local/timed_jobs.h"

#include <QDebug>

#include "cloud/local/pg/pg_connection.h"

namespace cloud::local {

namespace {
// The first key of every job lock, so that they meet no other advisory lock of the database.
constexpr int timedJobLockSpace = 0x74616c76;
}  // namespace

struct TimedJobs::Job {
  QString name;
  std::function<void()> run;
  kit::Timer timer;
};

TimedJobs::TimedJobs(QString database, QObject *parent) : QObject(parent), address(std::move(database)) {}

TimedJobs::~TimedJobs() = default;

void TimedJobs::add(const QString &name, std::chrono::milliseconds interval, std::function<void()> job) {
  auto j = std::make_unique<Job>();
  j->name = name;
  j->run = std::move(job);
  Job *raw = j.get();
  QObject::connect(&j->timer, &kit::Timer::timeout, this, [this, raw] { tick(*raw); });
  j->timer.start(interval, true);
  jobs.push_back(std::move(j));
}

void TimedJobs::tick(Job &job) {
  if (!holds(job.name)) return;
  try {
    job.run();
  } catch (const std::exception &e) {
    qWarning() << "cloud: timed job" << job.name << "failed:" << e.what();
  }
}

bool TimedJobs::connected() {
  if (conn && conn->ok()) return true;
  dropConnection();
  try {
    conn = pg::Connection::open(address);
  } catch (const std::exception &e) {
    qWarning() << "cloud: timed jobs cannot reach the database:" << e.what();
    conn.reset();
  }
  return conn != nullptr;
}

void TimedJobs::dropConnection() {
  conn.reset();
  locks.clear();  // they went with the connection
}

bool TimedJobs::holds(const QString &name) {
  if (address.isEmpty()) return true;
  if (!connected()) return false;
  try {
    if (locks[name]) {
      // A lock is only as good as the connection that holds it.
      conn->exec("SELECT 1");
      return true;
    }
    const bool taken = conn->exec("SELECT pg_try_advisory_lock($1, hashtext($2))", {timedJobLockSpace, name}).text(0, 0) == u"t";
    locks[name] = taken;
    return taken;
  } catch (const std::exception &e) {
    qWarning() << "cloud: timed job lock of" << name << "lost:" << e.what();
    dropConnection();
    return false;
  }
}

}  // namespace cloud::local
