#pragma once
// One member of a business at the app in a process of their own, doing the shelf's steps through its
// screens: opening the shelf, receiving goods (and saving the goods-in note), counting stock, printing
// labels, and reading what the shelf shows of a product. Each command line does one step and waits in
// the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace shelf_acceptance {

int shelfMain();

}  // namespace shelf_acceptance
