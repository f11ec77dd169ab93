#pragma once
// The home pages' bell: opens the notifications page, and once it closes has the bell count again, as
// reading there moves the seen times.

#include <QString>

class HomeNotificationsAction;
class QWidget;

void openNotificationsFromBell(QWidget *context, HomeNotificationsAction *bell, QString where);
