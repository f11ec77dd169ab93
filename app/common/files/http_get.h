#pragma once
// A plain HTTP GET of a full address for the file functions and network pictures: no token, no JSON.

#include <QByteArray>
#include <QUrl>

#include <chrono>

#include "kit/task.h"

struct HttpGetResult {
  int status = 0;  // 0: no HTTP reply at all (refused, unreachable, bad address)
  QByteArray body;
};

// Throws kit::TimeoutError when no complete reply came within `timeout` (kit time, so tests may use the
// fake clock); every reply, whatever its status, is a result.
kit::Task<HttpGetResult> httpGet(QUrl url, std::chrono::milliseconds timeout);
