// SPDX-License-Identifier: MIT
// Kept for the includes of the tool: the table lives in the instrument service below it.
#pragma once

#include "remote/state_document.h"
