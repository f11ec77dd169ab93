#pragma once
// What a route shows in place of content whose building threw. The application installs its error panel
// (which also records the failure); until then the route shows an empty page and the error is printed.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace kit {

using RouteBuildErrorHook = std::function<QWidget *(std::exception_ptr error, const QString &routeName)>;
void setRouteBuildErrorHook(RouteBuildErrorHook hook);

}  // namespace kit
