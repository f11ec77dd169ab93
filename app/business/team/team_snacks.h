#pragma once
// What the team, plans and invitation views say after a request: the failure's own text (the service's
// sentence, the server's message, a time-out's words) in a snack bar, without its first "Exception: ".

#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>

QString teamFailureText(const std::exception_ptr &error);
// Nothing is shown once `context` is gone or has no navigator.
void showTeamSnack(QWidget *context, const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
