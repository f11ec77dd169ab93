#pragma once
// The network path of a call and its round-trip time, read from a media sender's WebRTC statistics.

#include <QList>
#include <QString>

#include <optional>

#include "kit/media_room.h"

struct CallConnectionPath {
  std::optional<int> rttMs;
  std::optional<QString> path;  // "udp/direct", "tcp/relay", ...
};

CallConnectionPath callConnectionPathFrom(const QList<kit::MediaStatsReport> &reports);
