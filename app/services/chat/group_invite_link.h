#pragma once
// Group invite links as people paste them into texts: the web site's /join/{code} page or the app's own
// talvik://group-invite/{code} link.

#include <QString>

// The 8-character code of the first invite link in `text`, upper-cased; empty when there is none.
QString groupInviteCodeFromUrl(const QString &text);
