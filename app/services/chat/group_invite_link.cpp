/*
 * Finds the first group invite link in a text, web or app scheme, and returns its eight-character
 * code in upper case, or an empty string without a match.
 */
#include "app/services/chat/group_invite_link.h"

#include <QRegularExpression>
#include <QUrl>

QString groupInviteCodeFromUrl(const QString &text) {
  static const QRegularExpression link = [] {
    // Escaped so that dots in the host match only dots.
    const QString host = QRegularExpression::escape(QUrl(QStringLiteral(TALVIK_WEB_SITE)).host());
    return QRegularExpression(QStringLiteral("(?:%1/join/|talvik://group-invite/)([a-z2-9]{8})\\b").arg(host),
                              QRegularExpression::CaseInsensitiveOption);
  }();
  const auto match = link.match(text);
  return match.hasMatch() ? match.captured(1).toUpper() : QString();
}
