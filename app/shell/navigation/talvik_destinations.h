#pragma once
// The destination paths other features open ("/chats", "/wallet", ...) and how they open.

#include <QHash>
#include <QString>

#include <functional>

#include "kit/task.h"
#include "kit/value.h"

class QWidget;

struct TalvikDestination {
  QString path;
  std::function<QWidget *()> build;
};

const QHash<QString, TalvikDestination> &talvikDestinations();

// A home tab path while the home shell is shown selects that tab (popping the pages above the home);
// any other known path pushes its page and gives its result; an unknown path does nothing.
kit::Task<kit::Value> openDestination(QWidget *context, QString path);
