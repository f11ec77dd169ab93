#pragma once
// The core precompiled header: the standard and Qt Core headers that most files of the tree include.
// Only widely used ones belong here (an umbrella such as <QtCore> costs more than it saves), and no
// header of the tree itself, so that editing one never rebuilds the header.
#ifdef __cplusplus
#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>
#endif
