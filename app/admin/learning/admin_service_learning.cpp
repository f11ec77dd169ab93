// The learning centre's staff calls.
#include "app/admin/admin_service.h"

#include "cloud/api_client.h"

using namespace Qt::StringLiterals;

kit::Task<kit::Map> AdminService::learnOverview() {
  return adminGet(u"/admin/learn/overview"_s, {}, u"Could not read the Learning Center."_s);
}

kit::Task<kit::Map> AdminService::learnCertificateAction(QString number, QString action, QString name, QString reason) {
  kit::Map body{{"action", action}, {"reason", reason}};
  // The name goes into the body only when one was given, so a request without a new name carries
  // no `name` key at all instead of an empty text the server might take as the name.
  if (!name.isEmpty()) body.insert(u"name"_s, name);
  return adminPost(cloud::ApiClient::path({u"admin"_s, u"learn"_s, u"certificates"_s, number}), std::move(body),
                   u"Could not change this certificate."_s);
}
