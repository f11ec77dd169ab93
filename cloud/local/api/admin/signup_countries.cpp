/*
 * Gives a user profile one country label by trying its fields in turn and stopping at the first
 * that yields a name. signupCountryOf runs the chain and the other lookups serve it: each answers
 * empty text when it cannot tell, which is the sign to try the next. They work on text alone and
 * read nothing from the store. Trimming and letter case are settled in signupCountryOf, so a
 * direct caller of the code or e-mail lookup must do that itself.
 */
#include "cloud/local/api/admin/signup_countries.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace cloud::local::admin {

namespace {

// Every code of ISO 3166-1 alpha-2 with its ordinary English short name.
const char *const isoNames =
    "AD=Andorra|AE=United Arab Emirates|AF=Afghanistan|AG=Antigua and Barbuda|AI=Anguilla|AL=Albania|AM=Armenia|"
    "AO=Angola|AQ=Antarctica|AR=Argentina|AS=American Samoa|AT=Austria|AU=Australia|AW=Aruba|AX=Åland Islands|"
    "AZ=Azerbaijan|BA=Bosnia and Herzegovina|BB=Barbados|BD=Bangladesh|BE=Belgium|BF=Burkina Faso|BG=Bulgaria|"
    "BH=Bahrain|BI=Burundi|BJ=Benin|BL=Saint Barthélemy|BM=Bermuda|BN=Brunei|BO=Bolivia|BQ=Bonaire|BR=Brazil|"
    "BS=Bahamas|BT=Bhutan|BV=Bouvet Island|BW=Botswana|BY=Belarus|BZ=Belize|CA=Canada|CC=Cocos (Keeling) Islands|"
    "CD=DR Congo|CF=Central African Republic|CG=Congo|CH=Switzerland|CI=Côte d'Ivoire|CK=Cook Islands|CL=Chile|"
    "CM=Cameroon|CN=China|CO=Colombia|CR=Costa Rica|CU=Cuba|CV=Cabo Verde|CW=Curaçao|CX=Christmas Island|"
    "CY=Cyprus|CZ=Czechia|DE=Germany|DJ=Djibouti|DK=Denmark|DM=Dominica|DO=Dominican Republic|DZ=Algeria|"
    "EC=Ecuador|EE=Estonia|EG=Egypt|EH=Western Sahara|ER=Eritrea|ES=Spain|ET=Ethiopia|FI=Finland|FJ=Fiji|"
    "FK=Falkland Islands|FM=Micronesia|FO=Faroe Islands|FR=France|GA=Gabon|GB=United Kingdom|GD=Grenada|"
    "GE=Georgia|GF=French Guiana|GG=Guernsey|GH=Ghana|GI=Gibraltar|GL=Greenland|GM=Gambia|GN=Guinea|"
    "GP=Guadeloupe|GQ=Equatorial Guinea|GR=Greece|GS=South Georgia|GT=Guatemala|GU=Guam|GW=Guinea-Bissau|"
    "GY=Guyana|HK=Hong Kong|HM=Heard Island and McDonald Islands|HN=Honduras|HR=Croatia|HT=Haiti|HU=Hungary|"
    "ID=Indonesia|IE=Ireland|IL=Israel|IM=Isle of Man|IN=India|IO=British Indian Ocean Territory|IQ=Iraq|IR=Iran|"
    "IS=Iceland|IT=Italy|JE=Jersey|JM=Jamaica|JO=Jordan|JP=Japan|KE=Kenya|KG=Kyrgyzstan|KH=Cambodia|KI=Kiribati|"
    "KM=Comoros|KN=Saint Kitts and Nevis|KP=North Korea|KR=South Korea|KW=Kuwait|KY=Cayman Islands|KZ=Kazakhstan|"
    "LA=Laos|LB=Lebanon|LC=Saint Lucia|LI=Liechtenstein|LK=Sri Lanka|LR=Liberia|LS=Lesotho|LT=Lithuania|"
    "LU=Luxembourg|LV=Latvia|LY=Libya|MA=Morocco|MC=Monaco|MD=Moldova|ME=Montenegro|MF=Saint Martin|MG=Madagascar|"
    "MH=Marshall Islands|MK=North Macedonia|ML=Mali|MM=Myanmar|MN=Mongolia|MO=Macao|MP=Northern Mariana Islands|"
    "MQ=Martinique|MR=Mauritania|MS=Montserrat|MT=Malta|MU=Mauritius|MV=Maldives|MW=Malawi|MX=Mexico|MY=Malaysia|"
    "MZ=Mozambique|NA=Namibia|NC=New Caledonia|NE=Niger|NF=Norfolk Island|NG=Nigeria|NI=Nicaragua|NL=Netherlands|"
    "NO=Norway|NP=Nepal|NR=Nauru|NU=Niue|NZ=New Zealand|OM=Oman|PA=Panama|PE=Peru|PF=French Polynesia|"
    "PG=Papua New Guinea|PH=Philippines|PK=Pakistan|PL=Poland|PM=Saint Pierre and Miquelon|PN=Pitcairn Islands|"
    "PR=Puerto Rico|PS=Palestine|PT=Portugal|PW=Palau|PY=Paraguay|QA=Qatar|RE=Réunion|RO=Romania|RS=Serbia|"
    "RU=Russia|RW=Rwanda|SA=Saudi Arabia|SB=Solomon Islands|SC=Seychelles|SD=Sudan|SE=Sweden|SG=Singapore|"
    "SH=Saint Helena|SI=Slovenia|SJ=Svalbard and Jan Mayen|SK=Slovakia|SL=Sierra Leone|SM=San Marino|SN=Senegal|"
    "SO=Somalia|SR=Suriname|SS=South Sudan|ST=São Tomé and Príncipe|SV=El Salvador|SX=Sint Maarten|SY=Syria|"
    "SZ=Eswatini|TC=Turks and Caicos Islands|TD=Chad|TF=French Southern Territories|TG=Togo|TH=Thailand|"
    "TJ=Tajikistan|TK=Tokelau|TL=Timor-Leste|TM=Turkmenistan|TN=Tunisia|TO=Tonga|TR=Turkey|TT=Trinidad and Tobago|"
    "TV=Tuvalu|TW=Taiwan|TZ=Tanzania|UA=Ukraine|UG=Uganda|UM=U.S. Minor Outlying Islands|US=United States|"
    "UY=Uruguay|UZ=Uzbekistan|VA=Vatican City|VC=Saint Vincent and the Grenadines|VE=Venezuela|"
    "VG=British Virgin Islands|VI=U.S. Virgin Islands|VN=Vietnam|VU=Vanuatu|WF=Wallis and Futuna|WS=Samoa|"
    "YE=Yemen|YT=Mayotte|ZA=South Africa|ZM=Zambia|ZW=Zimbabwe";

// Profiles may hold a code or phone number as a number instead of text, so each stored kind is
// turned into text before it is trimmed and matched.
QString textOf(const kit::Map &user, const char *key) {
  const kit::Value &v = user.value(QString::fromLatin1(key));
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  // Fifteen significant digits keep a phone number stored as a double in plain form:
  // 2348012345678.0 becomes "2348012345678". The default of six would give an exponent, and the
  // prefix match would read the wrong digits.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

}  // namespace

QString countryNameFromIsoCode(const QString &code) {
  // Built on the first call and kept for later ones; C++ guarantees that concurrent first calls
  // build it once.
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> out;
    // The cut is by position: "CI=Côte d'Ivoire" gives the key "CI" and, past the equals sign, the
    // name. A new row needs a two-letter code and no bar in its name. The accents depend on
    // reading the table as UTF-8.
    for (const QString &row : QString::fromUtf8(isoNames).split(u'|')) out.insert(row.left(2), row.mid(3));
    return out;
  }();
  return names.value(code);
}

// Works on the bare digits: "+234 801-234" becomes "234801234", which starts with 234 and gives
// Nigeria. A number without a plus is matched the same way, from its first digit.
QString countryFromPhoneNumber(const QString &phone) {
  QString digits;
  for (QChar c : phone)
    if (c.isDigit() || c == u'+') digits += c;
  if (digits.startsWith(u'+')) digits.remove(0, 1);
  if (digits.isEmpty()) return {};
  // The first match wins. No prefix here begins another, so the present order does not matter, but
  // a longer one starting with 1 would have to stand before "1". Apart from the shared "United
  // States/Canada", the names are spelled as in the ISO table, so both sources give the same
  // label.
  static const std::pair<const char *, const char *> prefixes[] = {
      {"971", "United Arab Emirates"}, {"966", "Saudi Arabia"}, {"353", "Ireland"}, {"260", "Zambia"},
      {"263", "Zimbabwe"}, {"254", "Kenya"}, {"255", "Tanzania"}, {"256", "Uganda"}, {"250", "Rwanda"},
      {"251", "Ethiopia"}, {"234", "Nigeria"}, {"233", "Ghana"}, {"237", "Cameroon"}, {"225", "Côte d'Ivoire"},
      {"221", "Senegal"}, {"216", "Tunisia"}, {"213", "Algeria"}, {"212", "Morocco"}, {"91", "India"},
      {"61", "Australia"}, {"49", "Germany"}, {"44", "United Kingdom"}, {"33", "France"}, {"31", "Netherlands"},
      {"27", "South Africa"}, {"20", "Egypt"}, {"1", "United States/Canada"}};
  for (const auto &[prefix, country] : prefixes)
    if (digits.startsWith(QLatin1String(prefix))) return QString::fromUtf8(country);
  return {};
}

QString countryFromEmailTld(const QString &email) {
  const qsizetype at = email.lastIndexOf(u'@');
  // Without an @, or with nothing after it, there is no domain to judge.
  if (at < 0 || at == email.size() - 1) return {};
  const QString domain = email.mid(at + 1);
  // The leading dot ties the match to a whole last label: "mail.co.uk" gives United Kingdom, while
  // a domain ending in ".berlin" does not count as ".in". General endings such as ".com" tell no
  // country and give empty text.
  static const std::pair<const char *, const char *> endings[] = {
      {".ng", "Nigeria"}, {".gh", "Ghana"}, {".ke", "Kenya"}, {".ug", "Uganda"}, {".tz", "Tanzania"},
      {".za", "South Africa"}, {".rw", "Rwanda"}, {".zm", "Zambia"}, {".zw", "Zimbabwe"}, {".cm", "Cameroon"},
      {".sn", "Senegal"}, {".et", "Ethiopia"}, {".eg", "Egypt"}, {".ma", "Morocco"}, {".dz", "Algeria"},
      {".tn", "Tunisia"}, {".ae", "United Arab Emirates"}, {".sa", "Saudi Arabia"}, {".au", "Australia"},
      {".de", "Germany"}, {".fr", "France"}, {".nl", "Netherlands"}, {".ie", "Ireland"}, {".uk", "United Kingdom"},
      {".in", "India"}};
  for (const auto &[ending, country] : endings)
    if (domain.endsWith(QLatin1String(ending))) return QString::fromUtf8(country);
  return {};
}

QString signupCountryOf(const kit::Map &user) {
  // A stored name is returned as written, apart from outer blanks, and is not checked against the
  // ISO table.
  for (const char *key : {"signupCountry", "country", "countryName"}) {
    const QString named = textOf(user, key).trimmed();
    if (!named.isEmpty()) return named;
  }
  // The presence of signupCountryCode decides, not whether it is known. With an unknown "ZZ"
  // there, countryCode is not tried and the search moves on to the phone number.
  const bool hasSignupCode = !user.value(u"signupCountryCode"_s).isNull();
  const QString code = textOf(user, hasSignupCode ? "signupCountryCode" : "countryCode").trimmed().toUpper();
  if (const QString byCode = countryNameFromIsoCode(code); !byCode.isEmpty()) return byCode;
  if (const QString byPhone = countryFromPhoneNumber(textOf(user, "phoneNumber").trimmed()); !byPhone.isEmpty()) return byPhone;
  if (const QString byEmail = countryFromEmailTld(textOf(user, "email").trimmed().toLower()); !byEmail.isEmpty()) return byEmail;
  return u"Not collected"_s;
}

}  // namespace cloud::local::admin
