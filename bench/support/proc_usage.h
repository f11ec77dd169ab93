#pragma once
// A process's and the machine's use of the processors, from /proc: CPU time, context switches, and the
// host's busy and stolen share, so that each figure can say how loaded the machine was beside it.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace talvik::bench {

// User and system time of `pid` (all its threads), in seconds.
inline double cpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QString text = QString::fromLatin1(f.readAll());
  const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the command.
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Voluntary and involuntary context switches of every thread of `pid`, the ones that ended included
// only while they lived: the process's wake-ups.
// One thread's context switches.
inline qint64 contextSwitches(qint64 pid, const QString &tid) {
  QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  qint64 n = 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
      n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
  return n;
}

inline qint64 contextSwitches(qint64 pid) {
  qint64 n = 0;
  for (const QString &tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    n += contextSwitches(pid, tid);
  return n;
}

inline int threadCount(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The machine's processor ticks from the first line of /proc/stat.
struct HostTicks {
  double total = 0, idle = 0, stolen = 0;
  static HostTicks now() {
    HostTicks t;
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QList<QByteArray> cpu = f.readLine().simplified().split(' ');
    // cpu user nice system idle iowait irq softirq steal guest guest_nice
    for (int i = 1; i < cpu.size() && i <= 8; ++i) t.total += cpu[i].toDouble();
    t.idle = cpu.value(4).toDouble() + cpu.value(5).toDouble();
    t.stolen = cpu.value(8).toDouble();
    return t;
  }
};

// The host between two readings: its busy share of all cores and the share stolen by the hypervisor.
struct HostLoad {
  double busyPct = 0, stealPct = 0;
  static HostLoad between(const HostTicks &a, const HostTicks &b) {
    const double ticks = b.total - a.total;
    if (ticks <= 0) return {};
    return {100.0 * (ticks - (b.idle - a.idle) - (b.stolen - a.stolen)) / ticks, 100.0 * (b.stolen - a.stolen) / ticks};
  }
};

}  // namespace talvik::bench
