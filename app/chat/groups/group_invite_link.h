#pragma once
// Group invite links as people paste them into texts: the web site's /join/{code} page or the app's own
// talvik://group-invite/{code} link; and the flow that asks to join from one.

#include <QString>

#include "kit/task.h"

class QWidget;

// The 8-character code of the first invite link in `text`, upper-cased; empty when there is none.
QString groupInviteCodeFromUrl(const QString &text);

// Checks the invite, asks whether to ask to join and files the request, with its own messages shown over
// `context`. Never fails; an empty code does nothing.
kit::Task<void> openGroupInvite(QWidget *context, QString code);
