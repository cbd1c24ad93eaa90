#pragma once
// When no browser opens a link or a pay button's page, the person gets the
// address in a dialog with a button that copies it.
#include <string>

#include "runtime/task.h"

namespace quorvel {

class PageStack;

Task<void> offerAddress(PageStack& pages, std::string url);

}  // namespace quorvel
