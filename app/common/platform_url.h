#pragma once

#include <QString>

// Opens a web address (http, https, mailto or tel) the desktop's default way; false when it did not
// open, when there is no launcher, or for any other kind of address.
bool openPlatformUrl(const QString &address);
