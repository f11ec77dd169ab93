#pragma once
// Shared by the messaging data tests of this folder.

#include <QMetaType>

#include "kit/value.h"

Q_DECLARE_METATYPE(kit::Value)
