#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The 36 states and the Federal Capital Territory, in the one order and spelling the whole app uses.
const QStringList &nigerianStates();

// The state a free text names ("lagos", "Lagos State", "federal capital territory"), if any.
std::optional<QString> matchNigerianState(const std::optional<QString> &text);

// The state whose centroid lies nearest to a position inside Nigeria's bounding box.
std::optional<QString> nearestNigerianState(double latitude, double longitude);
