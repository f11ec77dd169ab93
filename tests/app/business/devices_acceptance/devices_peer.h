#pragma once
// One member of a business at the app in a process of their own, doing the terminal request's steps
// through "Get a POS" and issuing a business receipt through the receipt sheet. Each command line does
// one step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace devices_acceptance {

int devicesMain();

}  // namespace devices_acceptance
