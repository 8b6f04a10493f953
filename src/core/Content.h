// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records a snippet carries beside its text.
#include "AIRequest.h"
#include "FormField.h"
#include "SnippetScript.h"
