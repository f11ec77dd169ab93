#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The local government areas of a state named exactly as in nigerianStates() (after trimming);
// empty for anything else.
const QStringList &lgasForState(const std::optional<QString> &state);
