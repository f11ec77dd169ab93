#pragma once
// What every bench reports besides its own figures: memory from /proc and one line per goal.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

#include <cstdio>

namespace talvik::bench {

// One "VmRSS:"-style line of /proc/<pid>/status, in MB; -1 when the process or the line is gone.
inline double statusMb(qint64 pid, const char *key) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() >= 2 && parts[0] == key) return parts[1].toDouble() / 1024.0;
  }
  return -1;
}

inline double rssMb(qint64 pid = getpid()) { return statusMb(pid, "VmRSS:"); }
inline double peakRssMb(qint64 pid = getpid()) { return statusMb(pid, "VmHWM:"); }

inline void goal(const char *what, bool met) { std::printf("goal[%s]: %s\n", what, met ? "met" : "missed"); }

}  // namespace talvik::bench
