/*
 * Turns a failure into readable text and shows short messages in the snack bar found from a
 * widget.
 */
#include "app/business/team/team_snacks.h"

#include "app/common/errors/error_handler.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;

QString teamFailureText(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const qsizetype at = text.indexOf(u"Exception: "_s);
  // 11 is the length of the marker, so "Exception: Timed out" becomes "Timed out".
  if (at >= 0) text.remove(at, 11);
  return text;
}

void showTeamSnack(QWidget *context, const QString &text, std::chrono::milliseconds duration) {
  if (!context) return;
  kit::SnackBars *bars = kit::SnackBars::of(context);
  if (!bars) return;
  kit::SnackBarData data;
  data.text = text;
  data.duration = duration;
  bars->show(data);
}
