#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QtCore>
#include <qcoro/qcorotask.h>
#endif
