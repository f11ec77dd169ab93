#pragma once

#include "kit/task.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Width divided by height of the first frame of a picture; none when it cannot be decoded.
kit::Task<std::optional<double>> imageAspectOf(QByteArray bytes);

// The ratios of the pictures in order, each rounded to four decimals; empty as soon as one is not a
// picture.
kit::Task<QList<double>> imageAspectsOf(QList<QByteArray> pictures);
