#pragma once
// How the cloud's work runs the programs it reads, writes, hears and films with (pdftotext, tesseract,
// pocketsphinx, pandoc, ffmpeg, ffprobe): with an argument list and never a shell, a time limit, and a
// bound on what it may print, so no file and no prompt can make it run long or fill the memory.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "kit/task.h"

namespace cloud::local {

struct ProgramResult {
  bool ok = false;        // started, ended by itself in time, exit code 0, output within the bound
  bool started = false;   // false: not installed or not startable
  bool timedOut = false;  // killed at the time limit
  bool tooLarge = false;  // killed when its output passed the bound
  QByteArray output;      // standard output
};

// Runs `program` with `arguments` in `workingDir` (none: the current one), with the process's
// environment and `environment` ("NAME=value") on top, and waits at most `timeoutMs`.
kit::Task<ProgramResult> runProgram(QString program, QStringList arguments, int timeoutMs, qint64 maxOutputBytes,
                                    QString workingDir = {}, QStringList environment = {});

// Whether `program` is on the PATH.
bool programInstalled(const QString &program);

}  // namespace cloud::local
