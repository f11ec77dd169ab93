#pragma once
// What the wallet screen does as soon as it opens, for the shortcuts that open it on one action.

enum class WalletAction { receiveQr, scanAndPay, payBusiness, addMoney };
