#pragma once
// When a call's timer starts counting, and how call times are read.

#include <QDateTime>

#include <optional>

#include "kit/value.h"

// A timestamp, or ISO-8601 text; none for anything else or unreadable text. Always in local time.
std::optional<QDateTime> parseCallTime(const kit::Value &value);

// The moment the call's duration counts from: none before a direct call is answered. A moment more than
// 5 seconds ahead of the device's clock gives `shown` (the start already on screen) or `now`.
std::optional<QDateTime> callDurationStartFrom(const std::optional<kit::Map> &data, const QDateTime &now,
                                               const std::optional<QDateTime> &shown);
