#pragma once
// Whether a post's text reads like a request to be paid outside the app: an account-like run of ten or
// more digits together with a payment cue, anywhere in the text. Links to the product's own site and
// learning certificate numbers do not count as account numbers.

#include <QString>

class FeedMoneySafety {
 public:
  FeedMoneySafety() = delete;
  static bool looksLikeOffPlatformPayment(const QString &text);
};
