/*
 * Builds the store addresses from the site compiled in as TALVIK_WEB_SITE and joins them into the
 * invite and caption texts, which both take their links from stores().
 */
#include "app/common/invite_service.h"

#include <QUrl>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"

#ifndef TALVIK_WEB_SITE
#define TALVIK_WEB_SITE "https://talvik.app"
#endif

using namespace Qt::StringLiterals;

QString InviteService::webSite() { return QStringLiteral(TALVIK_WEB_SITE); }

QString InviteService::publicPagesSite() {
  if (cloud::ApiClient *api = AppCloud::api()) {
    const QUrl base(api->baseUrl());
    // Only this literal host counts as local, so "localhost" does not. Path and query go while
    // scheme and port stay: a base on port 8080 ending in /v1 keeps its 8080 and loses the /v1.
    if (base.host() == u"127.0.0.1"_s) return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
  }
  return webSite();
}

QString InviteService::androidStoreUrl() { return QStringLiteral(TALVIK_WEB_SITE) + u"/get/android"_s; }

QString InviteService::iphoneStoreUrl() { return QStringLiteral(TALVIK_WEB_SITE) + u"/get/iphone"_s; }

QString InviteService::stores() { return u"Android "_s + androidStoreUrl() + u" · iPhone "_s + iphoneStoreUrl(); }

QString InviteService::message() {
  return u"Join me on Talvik - chat, call, and pay securely in one app. Get it: "_s + stores();
}

QString InviteService::mediaShareCaption() {
  return u"Shared via Talvik - chat, call, and pay securely in one app. "_s + stores();
}
