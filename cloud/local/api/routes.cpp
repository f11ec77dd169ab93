/*
 * Fills a router with the token check, the staff check and the routes that the given context can
 * serve. What gets installed depends on which of accounts, store and files are set: each check
 * needs one of them, file downloads need files, and the long block of features needs both store
 * and accounts. The router takes the first route that fits, so the order of this list decides
 * between overlapping patterns.
 */
#include "cloud/local/api/routes.h"

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/counter_sales.h"

namespace cloud::local {

void registerAllRoutes(Router &router, ApiContext &context) {
  if (context.accounts) {
    Accounts *accounts = context.accounts;
    // The lambda holds a copy of the pointer and does not own the object, so accounts must live as
    // long as the router can dispatch.
    router.setTokenVerifier([accounts](const QString &token) { return accounts->verifyIdToken(token).uid; });
  }
  if (context.store) {
    Store *store = context.store;
    // The store is held by plain pointer too and must live just as long.
    router.setStaffCheck([store](Access access, const Request &r) { return admin::refuseUnlessAllowed(*store, access, r); });
  }
  if (context.files) registerFileRoutes(router, context);
  // With either one missing, this whole block is skipped and its paths answer 404 unless another
  // route matches them.
  if (context.store && context.accounts) {
    registerUsernameRoutes(router, context);
    registerSignInRoutes(router, context);
    registerOnboardingRoutes(router, context);
    registerAccountRoutes(router, context);
    registerWalletPinRoutes(router, context);
    registerWalletRoutes(router, context);
    registerBillRoutes(router, context);
    registerPaymentVerifyRoutes(router, context);
    // A console route added without a staff access level throws std::logic_error. Nothing here
    // catches it, so the features listed after it would stay unregistered.
    registerAdminPoolRoutes(router, context);
    registerProviderAdminRoutes(router, context);
    registerGroupAdminRoutes(router, context);
    registerMonitorAdminRoutes(router, context);
    registerUsersAdminRoutes(router, context);
    registerAccountStatusAdminRoutes(router, context);
    registerWalletReviewAdminRoutes(router, context);
    registerReportActionAdminRoutes(router, context);
    registerDashboardAdminRoutes(router, context);
    registerReleaseAdminRoutes(router, context);
    registerBroadcastAdminRoutes(router, context);
    registerBusinessAdminRoutes(router, context);
    registerDesktopGoogleRoutes(router, context);
    registerChatRoutes(router, context);
    // Nested in the outer check, so these routes need all three services.
    if (context.files) registerMediaRoutes(router, context);
    registerTranslateRoutes(router, context);
    registerCallRoutes(router, context);
    registerInviteRoutes(router, context);
    registerOrderRoutes(router, context);
    registerBusinessProductRoutes(router, context);
    registerBusinessStockRoutes(router, context);
    registerBusinessTeamRoutes(router, context);
    registerBusinessVerificationRoutes(router, context);
    registerBusinessPlanRoutes(router, context);
    registerBusinessChatRoutes(router, context);
    counter::registerCounterRoutes(router, context);
    registerBusinessWalletRoutes(router, context);
    registerBusinessDocumentRoutes(router, context);
    registerBrandKitRoutes(router, context);
    registerBusinessSpendRoutes(router, context);
    registerBusinessHealthRoutes(router, context);
    registerFlowRoutes(router, context);
    registerAssistantChatRoutes(router, context);
    if (context.files) registerAssistantFilesRoutes(router, context);
    registerAssistantMediaRoutes(router, context);
    registerLearningRoutes(router, context);
    registerPartnerRoutes(router, context);
    registerPartnerAdminRoutes(router, context);
    registerConfigAdminRoutes(router, context);
    registerPlatformInsightsAdminRoutes(router, context);
    registerDriveRoutes(router, context);
    registerDriveOperatorRoutes(router, context);
    registerDriveAreaAdminRoutes(router, context);
    registerMapsRoutes(router, context);
    registerPosApplicationRoutes(router, context);
    registerPosTerminalAdminRoutes(router, context);
    registerReportAdminRoutes(router, context);
    registerLearningAdminRoutes(router, context);
    registerGrowthAdminRoutes(router, context);
    // Being last, these routes give way to any earlier one that matches the same method and path.
    registerPosMoneyRoutes(router, context);
  }
}

}  // namespace cloud::local
