// The whole xBase engine interface in one include.
#pragma once

#include "c4conv.h"
#include "code4.h"
#include "d4check.h"
#include "d4data.h"
#include "date4.h"
#include "e4error.h"
#include "f4field.h"
#include "file4.h"
#include "i4index.h"
#include "l4list.h"
#include "m4memo.h"
#include "mem4.h"
#include "signal4.h"
#include "u4util.h"
