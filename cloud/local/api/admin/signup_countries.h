#pragma once
// Where a person signed up from, as far as their profile tells: the stored country, else the country
// code, the phone number's international prefix or the e-mail address's ending, else "Not collected".

#include <QString>

#include "kit/value.h"

namespace cloud::local::admin {

QString signupCountryOf(const kit::Map &user);
// The English short name of an ISO 3166-1 alpha-2 code (upper case); empty for others.
QString countryNameFromIsoCode(const QString &code);
QString countryFromPhoneNumber(const QString &phone);
QString countryFromEmailTld(const QString &lowerCaseEmail);

}  // namespace cloud::local::admin
