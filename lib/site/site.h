// The site layer in one include: configuration, navigation pages, downloads,
// mail, banners, members, the same-site check, the shared-storage check
// and the text utilities.
#pragma once

#include "banner.h"
#include "download.h"
#include "escape.h"
#include "mail.h"
#include "menu.h"
#include "navigation.h"
#include "option_file.h"
#include "options.h"
#include "same_site.h"
#include "site_name.h"
#include "storage_check.h"
#include "table_repair.h"
#include "text_util.h"
#include "user.h"
