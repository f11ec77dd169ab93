#pragma once
// A person at the app in a process of their own, for the business documents journey: a business
// owner who sends an invoice into a chat, or the customer who pays it there.

namespace documents_acceptance {

int documentsMain();

}  // namespace documents_acceptance
