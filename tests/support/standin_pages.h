#pragma once
// Pages that show only their name: the window's frame without any page's own work.
#include "ui/page_api/views.h"

namespace parlune::test {

ui::page_api::PageFactory standin_pages();

}  // namespace parlune::test
