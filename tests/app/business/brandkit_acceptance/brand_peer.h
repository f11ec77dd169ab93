#pragma once
// The owner of a business at the app in a process of their own, keeping its brand: the colour and
// logo in the business's details, the saved letterhead design in "Letterhead & cards", and a letter
// written in the composer. Each command line does one step and waits in the app until its outcome shows.

namespace brand_acceptance {

int brandMain();

}  // namespace brand_acceptance
