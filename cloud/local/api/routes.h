#pragma once
// Each feature's routes live in cloud/local/api/<feature>/, named as the app's feature folders, behind
// one registration function declared here and called from registerAllRoutes (routes.cpp); helpers that
// several features use live at this root or in common/. An explicit list, not static self-registration:
// a static library drops object files nothing refers to.

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/router.h"

namespace cloud::local {

// File downloads: GET /v0/b/{bucket}/o/{path...}?alt=media&token=...
void registerFileRoutes(Router &router, ApiContext &context);

// Accounts and sign-in.
// GET /api/username/check?username=, GET /api/username/suggest?desired=, POST /api/username/check-and-reserve
void registerUsernameRoutes(Router &router, ApiContext &context);
// POST /api/auth/username-login, /api/auth/sync-provider-verification, /api/auth/record-signup-geo
void registerSignInRoutes(Router &router, ApiContext &context);
// /api/onboarding/otp/{send,status,verify}, /api/onboarding/complete, /api/auth/password-reset/{send,verify}
void registerOnboardingRoutes(Router &router, ApiContext &context);
// /api/account/delete, /api/devices/seen, /api/partners/referral/claim, /api/funnel/event, /api/kyc/bvn/*
void registerAccountRoutes(Router &router, ApiContext &context);
// GET /api/wallet/pin/status, POST /api/wallet/pin/verify, POST /api/wallet/pin/set
void registerWalletPinRoutes(Router &router, ApiContext &context);
// The rest of /api/wallet/...: fees, accounts, banks, withdrawals, transfers, funding; and the rails'
// stand-in pages under /rails/...
void registerWalletRoutes(Router &router, ApiContext &context);
// GET /api/wallet/bills/{billers,items}, POST /api/wallet/bills/{validate,purchase}
void registerBillRoutes(Router &router, ApiContext &context);
// GET /api/verify?reference=&chatId=&messageId= (a chat payment against the ledger)
void registerPaymentVerifyRoutes(Router &router, ApiContext &context);
// POST /api/admin/pool/withdraw/request (staff only)
void registerAdminPoolRoutes(Router &router, ApiContext &context);
// The money held at the payment providers, the card and payout switches, subaccount sweeps.
void registerProviderAdminRoutes(Router &router, ApiContext &context);
// Staff over group chats: GET /api/admin/groups/{groupId}/members, POST /api/admin/groups/{groupId} (one
// change with its reason), POST /api/admin/groups/{groupId}/invite/disable (with an admin note)
void registerGroupAdminRoutes(Router &router, ApiContext &context);
// POST /api/admin/monitor/views (a recorded viewing of other people's messages) and GET
// /api/admin/messaging/report?days=N (staff only)
void registerMonitorAdminRoutes(Router &router, ApiContext &context);
// People, for staff: GET /api/admin/users/search?q=, /users/{uid}/overview, /kesu (audited),
// /activity/summary, /activity/timeline; POST /users/{uid}/details, /delete, /security-reset,
// /verification (each decision audited in its own commit)
void registerUsersAdminRoutes(Router &router, ApiContext &context);
// The wallets' money for staff: GET /api/admin/funding/deposits?days=, GET /api/admin/bills/review, POST
// /api/admin/bills/{id}/resolve and /api/admin/wallet/withdrawals/{id}/resolve (each decision audited)
void registerWalletReviewAdminRoutes(Router &router, ApiContext &context);
// POST /api/admin/users/{uid}/status (staff), POST /api/admin/users/{uid}/admin (super administrators)
void registerAccountStatusAdminRoutes(Router &router, ApiContext &context);
// POST /api/admin/reports/{reportId}/action (staff)
void registerReportActionAdminRoutes(Router &router, ApiContext &context);
// The console's dashboard figures, counted by the server (staff only): GET /api/admin/dashboard/metrics,
// /api/admin/users/signup-insights, /api/admin/activation, /api/admin/users/platforms, /api/admin/devices,
// /api/admin/ai/consumption
void registerDashboardAdminRoutes(Router &router, ApiContext &context);
// Release announcements (staff): GET and POST /api/admin/releases, POST /api/admin/releases/{id}/push
void registerReleaseAdminRoutes(Router &router, ApiContext &context);
// Broadcast accounts (staff): GET and POST /api/admin/broadcast-accounts, DELETE .../{id}
void registerBroadcastAdminRoutes(Router &router, ApiContext &context);
// Growth (staff): GET /api/admin/insights/funnel, /api/admin/insights/chat, /api/admin/kesu/overview,
// /api/admin/analytics/overview; and the anonymous POST /api/funnel/event
void registerGrowthAdminRoutes(Router &router, ApiContext &context);
// Businesses for staff: GET /api/admin/businesses (every business with its badges and the counts), POST
// /api/admin/business/plan (a plan set by hand), POST /api/admin/business/profiles/{businessId}/review
void registerBusinessAdminRoutes(Router &router, ApiContext &context);
// GET /desktop-signin.html, POST /desktop-signin/{continue,verify}, POST /api/auth/desktop-google
void registerDesktopGoogleRoutes(Router &router, ApiContext &context);

// Messaging. GET /api/chats/search?q=
void registerChatRoutes(Router &router, ApiContext &context);
// GET /api/media/download?chatId=&messageId=&fileName= (needs the file store)
void registerMediaRoutes(Router &router, ApiContext &context);
// POST /api/translate
void registerTranslateRoutes(Router &router, ApiContext &context);
// POST /api/invites/whatsapp/bulk-send
void registerInviteRoutes(Router &router, ApiContext &context);

// Calls. POST /callsToken/calls/token and /api/calls/token (join tokens), POST /api/calls/moderate
void registerCallRoutes(Router &router, ApiContext &context);

// Flow. GET /api/flow/{videoId}/poster, GET /exploreDownload?videoId= (the file, its title drawn in)
void registerFlowRoutes(Router &router, ApiContext &context);

// Products. POST /api/orders/quick (one item at a verified business, priced by the server)
void registerOrderRoutes(Router &router, ApiContext &context);
// A business's list: GET/POST /api/business/{businessId}/categories, POST .../categories/reorder,
// DELETE .../categories/{categoryId}, POST and DELETE .../menu[/{itemId}], POST .../stock/settings,
// POST .../items/lookup
void registerBusinessProductRoutes(Router &router, ApiContext &context);
// Its shelf figures: POST /api/business/{businessId}/stock/{adjust,goods-in,count}
void registerBusinessStockRoutes(Router &router, ApiContext &context);

// Business teams. POST /api/business/team/{invite,role,remove,respond} (roster kept by the server)
void registerBusinessTeamRoutes(Router &router, ApiContext &context);
// Business verification. POST /api/business/verification/submit (the owner), POST
// /api/admin/business/verification/review (staff; never the owner of the business decided)
void registerBusinessVerificationRoutes(Router &router, ApiContext &context);
// Team plans. GET /api/business/plans, POST /api/business/plan/subscribe (paid from the owner's wallet)
void registerBusinessPlanRoutes(Router &router, ApiContext &context);
// Business chats. POST /api/business/chats/open (the customer, or the team naming a customer)
void registerBusinessChatRoutes(Router &router, ApiContext &context);
// The business wallet: /api/wallet/business/{businessId}/virtual-account and /ledger-entry.
void registerBusinessWalletRoutes(Router &router, ApiContext &context);
// A business's documents after creation: conversion, payment, answers, chat links and public PDFs.
void registerBusinessDocumentRoutes(Router &router, ApiContext &context);
// The brand kit. POST /api/ai/brand/default, /api/ai/brand/render, /api/ai/letter/compose (the owner and
// managers; documents drawn here and kept in the business's folder)
void registerBrandKitRoutes(Router &router, ApiContext &context);
// Money out of a business wallet. GET /api/business/{businessId}/spend-allowance, POST /api/business/spend
void registerBusinessSpendRoutes(Router &router, ApiContext &context);
// A business's health from its ledger: GET /api/business/{businessId}/health, POST .../report (owner
// and managers); GET /api/admin/businesses/scores (staff)
void registerBusinessHealthRoutes(Router &router, ApiContext &context);
// The payment link's page (/pay/{businessId}), served with the test rails.
void registerBusinessPayPage(Router &router, ApiContext &context);
// Card terminal requests. POST /api/pos/apply (the owner or a manager; one open request per business)
void registerPosApplicationRoutes(Router &router, ApiContext &context);
// The card-terminal desk's terminals, stock and applications: /api/admin/pos/overview, /terminals/...,
// /stock, /stock/import, /applications (full administrators and the desk's operators)
void registerPosTerminalAdminRoutes(Router &router, ApiContext &context);

// The assistant. POST /api/ai/chat, GET /api/ai/usage, POST /api/ai/tokens/purchase, GET /api/ai/profile,
// POST /api/ai/profile/clear
void registerAssistantChatRoutes(Router &router, ApiContext &context);
// The assistant's reading jobs and exports. POST /api/ai/files/jobs, GET /api/ai/files/jobs/{jobId},
// POST /api/ai/export/{pdf,word,slides} (needs the file store)
void registerAssistantFilesRoutes(Router &router, ApiContext &context);
// The assistant's voice and media. POST /api/voice/transcribe, POST /api/ai/image/generate,
// POST /api/ai/video/generate, GET /api/ai/video/{jobId}, GET /api/ai/media/allowance
void registerAssistantMediaRoutes(Router &router, ApiContext &context);

// Rides. GET /api/drive/areas, POST /api/drive/estimate, POST /api/drive/rides (holds the fare), GET
// /api/drive/rides[/{rideId}]; the ride's life (drive_life.h): POST /api/drive/driver/presence and
// /api/drive/rides/{rideId}/{respond,arrive,start,complete,cancel,rate}
void registerDriveRoutes(Router &router, ApiContext &context);
// Drivers and operators. POST /api/drive/driver/apply, /respond; /api/drive/operators/apply,
// GET /api/drive/operators/{businessId}, POST .../drivers, .../drivers/{uid}, .../share; staff's
// GET /api/admin/drive/overview and /drivers, POST /api/admin/drive/drivers/{uid} and /operators/{businessId}
void registerDriveOperatorRoutes(Router &router, ApiContext &context);
// Staff's service areas: GET and POST /api/admin/drive/areas (save, switch or remove, each audited)
void registerDriveAreaAdminRoutes(Router &router, ApiContext &context);
// Place search over the bundled list of places: POST /api/maps/places:{searchNearby,searchText,autocomplete},
// GET /api/maps/places/{placeId}
void registerMapsRoutes(Router &router, ApiContext &context);

// Installs the token check (through context.accounts) and every feature's routes.
// /api/learn/progress: the learner's own progress and certificates.
void registerLearningRoutes(Router &router, ApiContext &context);
// Partners: the public POST /api/partners/apply (limited per phone number and address) and the
// partner's own GET /api/partners/me with the figures counted by the server.
void registerPartnerRoutes(Router &router, ApiContext &context);
// Partners for staff: GET /api/admin/partners?limit=, GET /api/admin/partners/applications?status=pending,
// POST /api/admin/partners (create, audited), POST .../applications/{id}/decline, POST .../{id}/resend-welcome
void registerPartnerAdminRoutes(Router &router, ApiContext &context);
// Operational settings for staff: GET and POST /api/admin/config/{key} (secrets never returned)
void registerConfigAdminRoutes(Router &router, ApiContext &context);
// The platform's money and usage figures for staff: GET /api/admin/platform/insights?half=money|usage
void registerPlatformInsightsAdminRoutes(Router &router, ApiContext &context);

// Staff closing reports and reviewing deletion requests: POST /api/admin/reports/{reportId}/resolve,
// POST /api/admin/account-deletion-requests/{uid}/review
void registerReportAdminRoutes(Router &router, ApiContext &context);
// The learning centre for staff: GET /api/admin/learn/overview, POST /api/admin/learn/certificates/{number}
void registerLearningAdminRoutes(Router &router, ApiContext &context);

// The card processor's webhook (POST /api/pos/processor/notifications) and its stand-in page
// (/rails/pos), and the card-terminal desk's money and access: /api/admin/pos/operators, report,
// reconciliation, olive/settle, events
void registerPosMoneyRoutes(Router &router, ApiContext &context);

void registerAllRoutes(Router &router, ApiContext &context);

}  // namespace cloud::local
