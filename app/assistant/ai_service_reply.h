#pragma once
// How AiService's calls read the backend's replies, shared by the files its calls are written in.

#include <QString>

#include <chrono>

#include "cloud/api_client.h"
#include "kit/value.h"

namespace ai_service_detail {
// The reply body as an object: empty is the empty object; anything but an object fails.
kit::Map replyObject(const cloud::ApiReply &reply);
// HTTP 200 with "status" true.
bool succeeded(const cloud::ApiReply &reply, const kit::Map &body);
// The refusal of a call that knows the balance code.
[[noreturn]] void refuse(const kit::Map &body, const QString &fallback);
cloud::ApiClient &client();
cloud::ApiCallOptions within(std::chrono::milliseconds timeout);
}  // namespace ai_service_detail
