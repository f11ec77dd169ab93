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
// What the hook gives for `error` (an empty page when there is none); for any view built in place of another.
QWidget *contentForFailedBuild(std::exception_ptr error, const QString &routeName);

}  // namespace kit
