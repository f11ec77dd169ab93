#pragma once
// Closing the page that holds a view, and opening a person's profile from a user id.

#include <QString>

#include "kit/task.h"

class QWidget;

// Closes the page that contains `context`, whatever lies above it: pop-ups over it are closed first; an
// ordinary page covering it stays and the page is taken out from under it.
void closeRouteOf(QWidget *context);

// Loads the user and pushes their profile on the navigator of `context`; true once that page has been
// closed again, false when there was nothing to open (it says why through ErrorHandler::show).
kit::Task<bool> openUserProfile(QWidget *context, QString uid);
