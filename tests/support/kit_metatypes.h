#pragma once
// The kit's values as Qt Test columns and signal arguments: declared once for every test that needs them.
#include <QMetaType>

#include "kit/value.h"

Q_DECLARE_METATYPE(kit::Value)
Q_DECLARE_METATYPE(kit::Map)
