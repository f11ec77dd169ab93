/*
 * Chooses the address on file and accepts either of two proofs for it, the profile's mark or the
 * account's flag, provided the proof belongs to that address.
 */
#include "app/accounts/email_standing.h"

#include "app/people/user_model.h"

using namespace Qt::StringLiterals;

namespace {

QString usable(const QString &address) {
  const QString trimmed = address.trimmed();
  return trimmed.isEmpty() || isSyntheticPhoneEmail(trimmed) ? QString() : trimmed;
}

bool same(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

}  // namespace

EmailStanding emailStandingOf(const kit::Map &user, const std::optional<cloud::User> &account) {
  EmailStanding out;
  // The profile's address when it holds one (even a blank one); the account's only before it does.
  out.address = usable(user.contains(u"email"_s) ? user.value(u"email"_s).asString() : account ? account->email : QString());
  if (out.address.isEmpty()) return out;
  const QString proven = user.value(u"emailVerifiedAddress"_s).asString();
  // A blank proven address lets the profile's flag stand alone; one that differs from the address
  // on file, ignoring case, voids it. The account's flag is compared with the account's address in
  // the same way.
  const bool profileSays = user.value(u"emailVerified"_s).optBool() == std::optional<bool>(true) &&
                           (proven.trimmed().isEmpty() || same(proven, out.address));
  const bool accountSays = account && account->emailVerified && same(account->email, out.address);
  out.verified = profileSays || accountSays;
  return out;
}
