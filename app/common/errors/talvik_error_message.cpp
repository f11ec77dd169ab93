/*
 * Gives each failed operation its fixed headline; the general case breaks out of the switch to
 * share the closing return, which also answers a value outside the listed cases.
 */
#include "app/common/errors/talvik_error_message.h"

QString TalvikErrorMessage::contextTitle(TalvikErrorContext context) {
  switch (context) {
    case TalvikErrorContext::signIn:
      return QStringLiteral("Talvik could not sign you in");
    case TalvikErrorContext::signUp:
      return QStringLiteral("Talvik could not create your account");
    case TalvikErrorContext::passwordReset:
      return QStringLiteral("Talvik could not send the reset link");
    case TalvikErrorContext::general:
      break;
  }
  return QStringLiteral("Talvik could not finish that");
}
